/*
 * Fills mobileno.t_mobileseg_china from one of two sources: a gzip-compressed CSV read line by
 * line with zlib, or the compiled-in table of 48 segments. Both paths prepare the same INSERT OR
 * REPLACE statement once and reuse it for every row with bind, run and reset inside one
 * SqliteTransaction. A mobile_no that is already present is overwritten rather than duplicated.
 */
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

// Every province and every carrier and virtual operator, as the full table gives them.
const std::array<Segment, 48> builtinSegments = {{
    {"1300000", "中国联通", "山东", "济南"},
    {"1300008", "中国联通", "湖北", "武汉"},
    {"1300020", "中国联通", "上海", "上海"},
    {"1301234", "中国联通", "重庆", "重庆"},
    {"1330571", "中国电信", "浙江", "杭州"},
    {"1350030", "中国移动", "重庆", "重庆"},
    {"1350040", "中国移动", "辽宁", "铁岭"},
    {"1350050", "中国移动", "安徽", "合肥"},
    {"1350060", "中国移动", "内蒙古", "呼伦贝尔"},
    {"1350080", "中国移动", "吉林", "长春"},
    {"1350200", "中国移动", "天津", "天津"},
    {"1350310", "中国移动", "河北", "邯郸"},
    {"1350340", "中国移动", "河南", "商丘"},
    {"1350350", "中国移动", "山西", "太原"},
    {"1350360", "中国移动", "黑龙江", "哈尔滨"},
    {"1350500", "中国移动", "福建", "泉州"},
    {"1350700", "中国移动", "江西", "南昌"},
    {"1350730", "中国移动", "湖南", "岳阳"},
    {"1350770", "中国移动", "广西", "防城港"},
    {"1350850", "中国移动", "贵州", "黔南"},
    {"1350870", "中国移动", "云南", "昭通"},
    {"1351800", "中国移动", "海南", "海口"},
    {"1351890", "中国移动", "西藏", "拉萨"},
    {"1351900", "中国移动", "甘肃", "临夏"},
    {"1351920", "中国移动", "宁夏", "银川"},
    {"1351970", "中国移动", "青海", "西宁"},
    {"1351990", "中国移动", "新疆", "克拉玛依"},
    {"1352000", "中国移动", "北京", "北京"},
    {"1380210", "中国移动", "天津", "天津"},
    {"1390100", "中国移动", "北京", "北京"},
    {"1390101", "中国移动", "北京", "北京"},
    {"1390109", "中国移动", "北京", "北京"},
    {"1502500", "中国移动", "云南", "保山"},
    {"1530800", "中国电信", "四川", "成都"},
    {"1550370", "中国联通", "河南", "商丘"},
    {"1592000", "中国移动", "广东", "深圳"},
    {"1622445", "移动虚拟", "浙江", "台州"},
    {"1671945", "联通虚拟", "广东", "广州"},
    {"1708000", "联通虚拟", "北京", "北京"},
    {"1709002", "电信虚拟", "北京", "北京"},
    {"1770190", "中国电信", "广东", "广州"},
    {"1860240", "中国联通", "辽宁", "沈阳"},
    {"1860571", "中国联通", "浙江", "杭州"},
    {"1880290", "中国移动", "陕西", "西安"},
    {"1891234", "中国电信", "江苏", "常州"},
    {"1920000", "中国广电", "广东", "佛山"},
    {"1920570", "中国广电", "浙江", "衢州"},
    {"1990270", "中国电信", "广东", "揭阳"},
}};
// The positional parameters ?1 to ?4 follow the order of the Segment fields and of the CSV
// columns.
const char* const insertSegment =
    "INSERT OR REPLACE INTO mobileno.t_mobileseg_china (mobile_no, type, province, city) VALUES (?1, ?2, ?3, ?4)";

// Deleter for the unique_ptr, so the gz handle is closed on every return path, including the error
// exits.
struct GzCloser
{
    void operator()(gzFile_s* f) const { gzclose(f); }
};

// Splits "a,b,c,d\n" into four fields; false for any other shape.
bool splitLine(const char* line, std::array<QString, 4>* fields)
{
    // Trimming removes the trailing newline that gzgets keeps. A line such as "1300000,a,b" splits
    // into three parts and is rejected.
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
    // A 128 KiB (1 << 17) zlib buffer cuts the number of reads from the file.
    gzbuffer(file.get(), 1 << 17);
    SqliteTransaction transaction(db);
    SqliteStatement insert = db.prepare(QString::fromLatin1(insertSegment));
    // Each gzgets call reads at most 1023 bytes plus the terminating zero into this buffer.
    std::array<char, 1024> line{};
    std::array<QString, 4> fields;
    bool header = true;
    while (gzgets(file.get(), line.data(), int(line.size()))) {
        // std::exchange returns true only on the first pass, so exactly the first line, the
        // header, is skipped.
        if (std::exchange(header, false))
            continue;
        if (!splitLine(line.data(), &fields))
            continue;
        insert.bind({fields[0], fields[1], fields[2], fields[3]});
        insert.run();
        // reset lets the same prepared statement be bound again for the next row.
        insert.reset();
    }
    int gzError = Z_OK;
    const char* gzMessage = gzerror(file.get(), &gzError);
    // gzgets returns null both at end of file and on error, so gzerror tells the two apart.
    // Z_STREAM_END counts as a normal finish; on any other code the function returns before
    // commit.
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

} // namespace devserver
