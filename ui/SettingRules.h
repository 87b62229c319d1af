// The text forms of settings in the settings window: how a value is shown, and how typed
// text becomes a value or is refused with the reason.
#pragma once

#include "Settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrino {

// A typed value, or the reason it is refused (a sentence that does not name the field).
template <typename T>
struct Parsed
{
    std::optional<T> value;
    QString error;
};

template <typename T>
struct TextForm
{
    std::function<QString(const T&)> show;
    std::function<Parsed<T>(const QString&)> parse;
};

// Words separated by commas (either width), 、, semicolons or blanks, each trimmed; the
// same word in another case counts once. At least one word, none over maxLength characters.
TextForm<QStringList> wordListForm(int maxLength = 10);

// "08:00-21:00": hours and minutes (either width of colon), joined by -, ~ or 至; the
// start before the end.
TextForm<TimeRange> timeRangeForm();

// A signature without its 【】 (typing them is fine); empty for none. Text a message can
// carry: no control characters, only characters GBK holds, at most maxLength characters.
TextForm<QString> signatureForm(int maxLength = 20);

// A whole number from min to max.
TextForm<int> wholeNumberForm(int min, int max);

// The path of a readable PEM certificate file (blanks at either end dropped); empty for none.
TextForm<QString> certificateFileForm();

} // namespace tavrino
