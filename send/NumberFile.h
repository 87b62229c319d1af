// Number files: text, one entry per line, lines ended by CR LF, LF or CR; GBK, UTF-8 with
// or without BOM, or UTF-16 LE or BE with BOM.
#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace tavrino::send {

inline constexpr qint64 kMaxNumberFileEntries = 2000000;
inline constexpr qint64 kMaxNumberFileBytes = qint64(128) << 20;

// A file that is no number file, or one over the limits: the text says why and what to do.
class NumberFileRefused : public IoError
{
public:
    using IoError::IoError;
};

struct NumberFileLimits
{
    qint64 maxEntries = kMaxNumberFileEntries;
    qint64 maxBytes = kMaxNumberFileBytes;
    qint64 chunkBytes = qint64(1) << 20; // read at a time
};

struct NumberList
{
    QString text; // every line break as LF
    qint64 entries = 0;
};

// Reads a number file as a stream, a chunk at a time, holding little beyond the list: a
// BOM names the encoding; without one the text is UTF-8 when it is valid UTF-8, else GBK.
// Refuses (NumberFileRefused, naming `shownName`) an empty file, one over the limits, one
// with control characters (a program, a spreadsheet) and one that decodes in none of the
// encodings; nothing is returned then. Throws IoError with the system's text when the
// device cannot be read.
NumberList readNumberList(QIODevice& file, const QString& shownName, const NumberFileLimits& limits = {});
// The file at path, shown by its full path in a refusal.
NumberList readNumberFile(const QString& path);

// Writes the entries as a number file (GBK, one per line, CR LF); throws IoError.
void writeNumberFile(const QString& path, const QStringList& entries);

// The open dialog's default extension: a name without one that names no file gets ".txt".
QString withDefaultExtension(const QString& path);

// The LF text of a number list as the list box holds it: within a paragraph of up to
// linesPerParagraph lines each break is a Unicode line separator, which the box shows
// as a line break and gives back as LF. A million lines then make a few ten thousand
// paragraphs instead of a million, which the box fills in a fraction of the time.
QString listDocumentText(QString lfText, int linesPerParagraph = 32);

} // namespace tavrino::send
