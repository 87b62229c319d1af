// Number files: GBK text, one entry per line, lines ended by CR LF, LF or CR.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavrino::send {

// The file's text with every line break as LF; throws IoError with the system's text.
QString readNumberFile(const QString& path);

// The open dialog's default extension: a name without one that names no file gets ".txt".
QString withDefaultExtension(const QString& path);

// GBK bytes as text with every line break as LF.
QString numberText(const QByteArray& gbkBytes);

} // namespace tavrino::send
