/*
 * Stores each typed Setting in QSettings through a pair of conversions per type: storedForm turns
 * a value into what QSettings writes, and fromStored reads it back, giving nothing when the stored
 * form does not fit the type. Setting<T>::value and setValue open a fresh store on every call
 * through open(), which picks the INI file given to useFile or else the user's Tavrino store. The
 * template bodies live here, so only the five types instantiated below can be used.
 */
#include "Settings.h"

#include <QSettings>

#include <optional>

namespace tavrino {

namespace settings {

namespace {

QString& iniFile()
{
    // Empty until useFile is called, and empty makes open() pick the user's store.
    static QString path;
    return path;
}

const char* const kTimeFormat = "HH:mm";

template <typename T>
QVariant storedForm(const T& value);
// The value a stored form holds; nothing when it holds none of this type.
template <typename T>
std::optional<T> fromStored(const QVariant& stored);

template <>
QVariant storedForm(const bool& value)
{
    return value;
}

template <>
std::optional<bool> fromStored(const QVariant& stored)
{
    // Reading through text accepts both a stored bool and the "true"/"false" an INI file holds;
    // any other text, such as "1" or "yes", is refused.
    const QString text = stored.toString();
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    return std::nullopt;
}

template <>
QVariant storedForm(const int& value)
{
    return value;
}

template <>
std::optional<int> fromStored(const QVariant& stored)
{
    bool ok = false;
    // Reading through text lets an INI file's "24" read as 24, while text such as "24h" or an
    // empty value fails and reads as the default.
    const int value = stored.toString().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

template <>
QVariant storedForm(const QString& value)
{
    return value;
}

template <>
std::optional<QString> fromStored(const QVariant& stored)
{
    // Only a stored string counts; a value of another type under a text key is refused rather than
    // converted.
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

template <>
QVariant storedForm(const QStringList& value)
{
    return value;
}

// A list of one stored item comes back as a plain text.
template <>
std::optional<QStringList> fromStored(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QString)
        return QStringList{stored.toString()};
    if (stored.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return stored.toStringList();
}

// "HH:mm-HH:mm".
template <>
QVariant storedForm(const TimeRange& value)
{
    return value.start.toString(QLatin1String(kTimeFormat)) + QLatin1Char('-')
         + value.end.toString(QLatin1String(kTimeFormat));
}

template <>
std::optional<TimeRange> fromStored(const QVariant& stored)
{
    // A text without exactly one '-' is refused before any time is parsed.
    const QStringList parts = stored.toString().split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    const TimeRange range{QTime::fromString(parts.at(0), QLatin1String(kTimeFormat)),
                          QTime::fromString(parts.at(1), QLatin1String(kTimeFormat))};
    // A range whose end is not after its start, such as "21:00-08:00", is refused, so a stored
    // value always keeps the rule TimeRange states.
    if (!range.start.isValid() || !range.end.isValid() || range.start >= range.end)
        return std::nullopt;
    return range;
}

} // namespace

std::unique_ptr<QSettings> open()
{
    // Checked on every open, so a later useFile changes every store opened after it.
    if (!iniFile().isEmpty())
        return std::make_unique<QSettings>(iniFile(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("Tavrino"), QStringLiteral("Tavrino"));
}

void useFile(const QString& iniPath)
{
    iniFile() = iniPath;
}

} // namespace settings

template <typename T>
T Setting<T>::value() const
{
    const QVariant stored = settings::open()->value(m_key);
    // An absent key gives an invalid QVariant and reads as the default without any conversion.
    if (!stored.isValid())
        return m_default;
    // A stored value that fromStored refuses, such as "abc" under an int key, reads as the
    // default.
    return settings::fromStored<T>(stored).value_or(m_default);
}

template <typename T>
void Setting<T>::setValue(const T& value) const
{
    settings::open()->setValue(m_key, settings::storedForm(value));
}

// The member bodies exist only in this file, so other files link against these instantiations
// alone; a Setting of any other type would fail to link.
template class Setting<bool>;
template class Setting<int>;
template class Setting<QString>;
template class Setting<QStringList>;
template class Setting<TimeRange>;

namespace settings {

const Setting<QStringList> optOutWords("send/optOutWords",
                                       {QStringLiteral("TD"), QStringLiteral("T"), QStringLiteral("N"),
                                        QStringLiteral("退订"), QStringLiteral("取消")});
const Setting<TimeRange> sendingHours("send/sendingHours", {QTime(8, 0), QTime(21, 0)});
const Setting<QString> signature("send/signature", QString());
const Setting<bool> textWarnings("send/textWarnings", true);
const Setting<bool> encryptionRequired("connection/encryptionRequired", false);
const Setting<QString> caFile("connection/caFile", QString());
const Setting<bool> repeatGuard("send/repeatGuard", true);
const Setting<int> repeatHours("send/repeatHours", 24);

const Setting<int> lowBalance("account/lowBalance", 1000);

} // namespace settings

} // namespace tavrino
