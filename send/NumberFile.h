// Number files: GBK text, one entry per line, lines ended by CR LF, LF or CR.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavrino::send {

// The file's text with every line break as LF; throws IoError with the system's text.
QString readNumberFile(const QString& path);

// Writes the entries as a number file (GBK, one per line, CR LF); throws IoError.
void writeNumberFile(const QString& path, const QStringList& entries);

// The open dialog's default extension: a name without one that names no file gets ".txt".
QString withDefaultExtension(const QString& path);

// GBK bytes as text with every line break as LF.
QString numberText(const QByteArray& gbkBytes);

// The LF text of a number list as the list box holds it: within a paragraph of up to
// linesPerParagraph lines each break is a Unicode line separator, which the box shows
// as a line break and gives back as LF. A million lines then make a few ten thousand
// paragraphs instead of a million, which the box fills in a fraction of the time.
QString listDocumentText(const QString& lfText, int linesPerParagraph = 32);

} // namespace tavrino::send
