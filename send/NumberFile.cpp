#include "NumberFile.h"

#include "DbError.h"
#include "Gbk.h"

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>

namespace tavrino::send {

// One pass: CR LF and a lone CR become LF.
QString numberText(const QByteArray& gbkBytes)
{
    const QString decoded = gbk::decode(gbkBytes);
    QString text(decoded.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded.at(i);
        if (c == QLatin1Char('\r') && i + 1 < decoded.size() && decoded.at(i + 1) == QLatin1Char('\n'))
            continue;
        *out++ = c == QLatin1Char('\r') ? QLatin1Char('\n') : c;
    }
    text.truncate(out - text.constData());
    return text;
}

QString listDocumentText(const QString& lfText, int linesPerParagraph)
{
    QString text = lfText;
    int line = 0;
    for (QChar& c : text) {
        if (c != QLatin1Char('\n'))
            continue;
        if (++line % linesPerParagraph != 0)
            c = QChar(QChar::LineSeparator);
    }
    return text;
}

QString withDefaultExtension(const QString& path)
{
    const QFileInfo file(path);
    if (file.exists() || !file.suffix().isEmpty())
        return path;
    return path + QStringLiteral(".txt");
}

QString readNumberFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(file.errorString());
    return numberText(bytes);
}

void writeNumberFile(const QString& path, const QStringList& entries)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw IoError(file.errorString());
    for (const QString& entry : entries)
        file.write(gbk::encode(entry) + "\r\n");
    if (!file.commit())
        throw IoError(file.errorString());
}

} // namespace tavrino::send
