#include "mobile_segments.h"

#include <zlib.h>

#include <array>
#include <memory>

namespace devserver {

namespace {

struct Segment
{
    const char* mobileNo;
    const char* type;
    const char* province;
    const char* city;
};

const std::array<Segment, 16> builtinSegments = {{
    {"1300000", "中国联通", "山东", "济南"},
    {"1301234", "中国联通", "山东", "青岛"},
    {"1330571", "中国电信", "浙江", "杭州"},
    {"1352000", "中国移动", "广东", "深圳"},
    {"1380210", "中国移动", "上海", "上海"},
    {"1390100", "中国移动", "北京", "北京"},
    {"1390101", "中国移动", "北京", "北京"},
    {"1390109", "中国移动", "北京", "北京"},
    {"1502500", "中国移动", "江苏", "南京"},
    {"1592000", "中国移动", "广东", "广州"},
    {"1708000", "联通虚拟", "四川", "成都"},
    {"1860571", "中国联通", "浙江", "杭州"},
    {"1880290", "中国移动", "陕西", "西安"},
    {"1891234", "中国电信", "江苏", "常州"},
    {"1920000", "中国广电", "广东", "佛山"},
    {"1990270", "中国电信", "湖北", "武汉"},
}};

const char* const insertSegment =
    "INSERT OR REPLACE INTO mobileno.t_mobileseg_china (mobile_no, type, province, city) VALUES (?1, ?2, ?3, ?4)";

struct GzCloser
{
    void operator()(gzFile_s* f) const { gzclose(f); }
};

// Splits "a,b,c,d\n" into four fields; false for any other shape.
bool splitLine(const char* line, std::array<QString, 4>* fields)
{
    const QStringList parts = QString::fromUtf8(line).trimmed().split(u',');
    if (parts.size() != 4)
        return false;
    std::copy(parts.cbegin(), parts.cend(), fields->begin());
    return true;
}

} // namespace

bool loadMobileSegments(SqliteDb& db, const QString& gzipCsvFile, QString* error)
{
    std::unique_ptr<gzFile_s, GzCloser> file(gzopen(gzipCsvFile.toLocal8Bit().constData(), "rb"));
    if (!file) {
        if (error)
            *error = QStringLiteral("cannot open %1").arg(gzipCsvFile);
        return false;
    }
    gzbuffer(file.get(), 1 << 17);
    SqliteTransaction transaction(db);
    SqliteStatement insert = db.prepare(QString::fromLatin1(insertSegment));
    std::array<char, 1024> line{};
    std::array<QString, 4> fields;
    bool header = true;
    while (gzgets(file.get(), line.data(), int(line.size()))) {
        if (std::exchange(header, false))
            continue;
        if (!splitLine(line.data(), &fields))
            continue;
        insert.bind({fields[0], fields[1], fields[2], fields[3]});
        insert.run();
        insert.reset();
    }
    int gzError = Z_OK;
    const char* gzMessage = gzerror(file.get(), &gzError);
    if (gzError != Z_OK && gzError != Z_STREAM_END) {
        if (error)
            *error = QString::fromUtf8(gzMessage);
        return false;
    }
    return transaction.commit();
}

void loadBuiltinSegments(SqliteDb& db)
{
    SqliteTransaction transaction(db);
    SqliteStatement insert = db.prepare(QString::fromLatin1(insertSegment));
    for (const Segment& s : builtinSegments) {
        insert.bind({QString::fromUtf8(s.mobileNo), QString::fromUtf8(s.type), QString::fromUtf8(s.province),
                     QString::fromUtf8(s.city)});
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

QStringList builtinSegmentPrefixes()
{
    QStringList prefixes;
    for (const Segment& s : builtinSegments)
        prefixes << QString::fromLatin1(s.mobileNo);
    return prefixes;
}

} // namespace devserver
