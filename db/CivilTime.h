// Wall-clock date-times (no time zone) as whole seconds counted from 1970-01-01 00:00:00:
// eight bytes a value in a long listing, shown as "yyyy-mm-dd hh:mm:ss" without QDateTime.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tavrino::db {

qint64 civilSeconds(int year, int month, int day, int hour, int minute, int second);

// "yyyy-mm-dd hh:mm:ss" (19 characters), the form the server's date-times show in.
QString civilText(qint64 seconds);
void writeCivilText(qint64 seconds, char16_t* out);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or "yyyy-mm-dd hh:mm:ss.fff" (fractions dropped).
std::optional<qint64> parseCivil(QStringView text);

} // namespace tavrino::db
