// The archive file: the reader against files that lie, the XML rules, the rows model and the hand-over
// to the verification results.
#include "device/archive.h"
#include "device/archivemodel.h"
#include "platform/cp1251.h"
#include "simulator/archive.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace device;

namespace {

QStringList L(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

QByteArray Xml(const char* records)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Archive><Records>") + records +
           "</Records></Archive>";
}

QByteArray OneRecord()
{
    return Xml("<Record><Mode>Поверка</Mode><DateTime>2015-03-04T12:30:45.000</DateTime><Points>"
               "<Point><Name>Измеренное значение</Name><Value>100.5</Value><Unit>°C</Unit></Point>"
               "</Points></Record>");
}

class Files : public ::testing::Test {
protected:
    QString Zip(const std::vector<sim::ZipMember>& members)
    {
        const QString path = dir.filePath(QStringLiteral("a%1.zip").arg(++n));
        QString error;
        EXPECT_TRUE(sim::WriteZip(path, members, &error)) << error.toStdString();
        return path;
    }
    QString Member(const QByteArray& name, const QByteArray& data) { return Zip({{name, data}}); }
    QString Raw(const QByteArray& data, int method, std::uint64_t declared, std::uint32_t crc, int flags = 0)
    {
        sim::ZipMember m{"arc.xml", data, true, method, declared, crc, flags};
        return Zip({m});
    }
    QString Bytes(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("b%1.zip").arg(++n));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    int n = 0;
};

} // namespace

// Each row pairs one malformed or hostile archive with the error the reader must report. Whatever
// the error, a refused file must also leave records empty and give a non-empty reason.
TEST_F(Files, EveryHostileFileIsRefusedWithItsReason)
{
    const QByteArray good = OneRecord();
    // A 50-record archive is written and read back as bytes. Its first half becomes the truncated
    // file, and the whole is read again from memory at the end.
    QFile whole(Member("arc.xml", sim::ArchiveXml(50)));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray zip = whole.readAll();
    // 4 << 20 is 4 MiB of zeros, which deflates to very little. The row that declares only 64 KiB
    // (64 << 10) for it expects CrcError, not a full inflation.
    const QByteArray bomb(4 << 20, '\0');
    // Nested entity definitions: y expands to ten copies of x, and x is ten characters, so &y; is
    // 100 characters. The row expects a DTD to be refused with Dtd rather than expanded.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\">"
                              "<!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]><a><b>&y;</b></a>";
    // The rows show several rules. The member name must be exactly arc.xml, with no case change
    // and no folder. A nine-byte member is BadSize. A declared size above kMaxMemberSize is
    // BadSize, even at 4 GiB. A set flag bit 1 is Encrypted, and method 99 is BadMethod.
    struct Row {
        const char* what;
        QString path;
        ArchiveError error;
    } rows[] = {
        {"not a ZIP", Bytes("this is not a zip file at all, just text"), ArchiveError::NotZip},
        {"truncated", Bytes(zip.left(zip.size() / 2)), ArchiveError::NotZip},
        {"no arc.xml", Member("data.xml", good), ArchiveError::NoMember},
        {"ARC.XML", Member("ARC.XML", good), ArchiveError::NoMember},
        {"x/arc.xml", Member("x/arc.xml", good), ArchiveError::NoMember},
        {"9 bytes", Member("arc.xml", "<a></a>  "), ArchiveError::BadSize},
        {"over 16 MiB declared", Raw(sim::RawDeflate(good), 8, kMaxMemberSize + 1, 0), ArchiveError::BadSize},
        {"4 GiB declared", Raw(sim::RawDeflate(good), 8, 4ull << 30, 0), ArchiveError::BadSize},
        {"declares more than it holds", Raw(good, 0, good.size() + 100, sim::Crc32(good)),
         ArchiveError::ReadFailed},
        {"bomb declaring less", Raw(sim::RawDeflate(bomb), 8, 64 << 10, sim::Crc32(bomb)),
         ArchiveError::CrcError},
        {"CRC error", Raw(good, 0, good.size(), sim::Crc32(good) ^ 1), ArchiveError::CrcError},
        {"garbage deflate", Raw(QByteArray(64, '\xFF'), 8, good.size(), sim::Crc32(good)),
         ArchiveError::ReadFailed},
        {"encrypted", Raw(good, 0, good.size(), sim::Crc32(good), 1), ArchiveError::Encrypted},
        {"unknown method", Raw(good, 99, good.size(), sim::Crc32(good)), ArchiveError::BadMethod},
        {"cp1251 bytes declared UTF-8",
         Member("arc.xml", Xml("<Record><Mode>") + platform::ToCp1251(u"Поверка") + "</Mode></Record>"),
         ArchiveError::NotXml},
        {"unknown encoding", Member("arc.xml", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><a><b/></a>"),
         ArchiveError::NotXml},
        {"billion laughs", Member("arc.xml", laughs), ArchiveError::Dtd},
        {"not well-formed", Member("arc.xml", Xml("<Record><Mode>x</Record>")), ArchiveError::NotXml},
        {"no container", Member("arc.xml", "<Archive>only text here</Archive>"), ArchiveError::NoContainer},
    };
    // Every row goes through the same path-based reader, so the file-level checks and the XML
    // checks are tested together.
    for (const Row& r : rows) {
        const ArchiveLoad load = ReadArchiveFile(r.path);
        EXPECT_EQ(load.error, r.error) << r.what << ": " << load.reason.toStdString();
        EXPECT_TRUE(load.records.empty()) << r.what;
        EXPECT_FALSE(load.reason.isEmpty()) << r.what;
    }
    // A path that does not exist gives Unreadable, which is kept apart from the NotZip reported
    // for files that exist but are not archives.
    EXPECT_EQ(ReadArchiveFile(dir.filePath(QStringLiteral("missing.zip"))).error, ArchiveError::Unreadable);
    // the same member read whole when it tells the truth, from a file or from memory
    const ArchiveLoad fine = ReadArchiveFile(Raw(good, 0, good.size(), sim::Crc32(good)));
    ASSERT_TRUE(fine.Ok()) << fine.reason.toStdString();
    // The device overload reads the same ZIP bytes from a QBuffer, which has to be opened
    // read-only first, and gives back all 50 records.
    QBuffer buffer;
    buffer.setData(zip);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadArchive(buffer).records.size(), 50u);
}

// The simulator writes the same four records in UTF-8, windows-1251 and UTF-16. The cells made by
// RecordCells must be identical across the three, so the encoding never shows in the table.
TEST_F(Files, EveryEncodingGivesTheSameCells)
{
    std::vector<std::vector<QStringList>> tables;
    for (const char* e : {"UTF-8", "windows-1251", "UTF-16"}) {
        const QString path = dir.filePath(QString::fromLatin1(e) + QStringLiteral(".zip"));
        ASSERT_TRUE(sim::WriteArchive(path, 4, QString::fromLatin1(e)));
        const ArchiveLoad load = ReadArchiveFile(path);
        ASSERT_TRUE(load.Ok()) << e << ": " << load.reason.toStdString();
        std::vector<QStringList> cells;
        for (const ArchiveRecord& r : load.records)
            cells.push_back(RecordCells(r));
        tables.push_back(cells);
    }
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[0], tables[2]);
    // The first record fills all sixteen cells in column order, and the last cell is empty. Its
    // result text starts with a Latin C, as the instrument writes it.
    const QStringList first = tables[0][0], second = tables[0][1];
    EXPECT_EQ(first, L({"1", "Поверка МПД", "2025-03-04", "13:07:45", "1001", "0.1", "0 кПа", "1000 кПа",
                        "700.000 кПа", "15.2000 мА", "700.000 кПа", "0.1 %", "0.00 %", "Cоответствует",
                        "разомкнут", ""}));
    // The second record is a temperature sensor: each end of its range is the value, a space and
    // "°C".
    EXPECT_EQ(second[ColRangeLow], QStringLiteral("0 °C"));
    EXPECT_EQ(second[ColRangeHigh], QStringLiteral("600 °C"));
    EXPECT_EQ(second[ColReference].right(2), QStringLiteral("°C")); // "Эталон"
}

TEST(ArcXml, RecordsFieldsAndPointsByPosition)
{
    // names of the container, records and points are not examined; texts are trimmed; the
    // container is the first child element, whatever comes before it
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<root> text <!-- c --><list>"
                           "<r><Mode> Поверка </Mode><DateTime>2015-03-04T12:30:45.000</DateTime>"
                           "<Other>ignored</Other><Points>"
                           "<p><a>Измеренное (эл.) значение</a><b>4.5</b><c>мА</c></p>"
                           "<p><a>Измеренное значение</a><b> 12 </b></p>"
                           "<p><a>Рабочий диапазон</a><b>0 ... 100</b><c>°C</c></p>"
                           "<p><a>Результат</a><b></b><c>x</c></p>"
                           "<p><a>Изм. ОПП</a></p>"
                           "<p><a>Совсем другое</a><b>7</b></p>"
                           "</Points></r>"
                           "<r><DateTime>04.03.2015</DateTime><Points>"
                           "<p><n>Рабочий диапазон</n><v>-50</v><u>°C</u></p></Points></r>"
                           "</list><second><r><Mode>not a record</Mode></r></second></root>";
    // The point tags are never looked at by name: the first child is the point name, the second
    // its value and the third its unit. The records use a/b/c and then n/v/u, and both work.
    const ArchiveLoad load = ParseArcXml(xml);
    ASSERT_TRUE(load.Ok()) << load.reason.toStdString();
    // Only the two records inside the first container are counted; the record under <second> is
    // ignored.
    ASSERT_EQ(load.records.size(), 2u);
    const ArchiveRecord& a = load.records[0];
    // Numbers are given from 1 in document order, since the file has none.
    EXPECT_EQ(a.cells[ColNumber], QStringLiteral("1"));
    EXPECT_EQ(a.cells[ColMode], QStringLiteral("Поверка"));
    EXPECT_EQ(a.cells[ColDate], QStringLiteral("2015-03-04"));
    EXPECT_EQ(a.cells[ColTime], QStringLiteral("12:30:45"));
    // A value and its unit are joined with a space ("4.5" and "мА"). The measured point has no
    // unit element, so it gives just the trimmed value "12".
    EXPECT_EQ(a.cells[ColMeasuredSignal], QStringLiteral("4.5 мА"));
    EXPECT_EQ(a.cells[ColMeasured], QStringLiteral("12"));
    // "0 ... 100" is split at "..." into a low end and a high end, and each end gets the unit.
    EXPECT_EQ(a.cells[ColRangeLow], QStringLiteral("0 °C"));
    EXPECT_EQ(a.cells[ColRangeHigh], QStringLiteral("100 °C"));
    EXPECT_EQ(a.cells[ColResult], QString()); // an empty value leaves its cell empty
    // "Изм. ОПП" has no value element, so the error column stays empty. "Совсем другое" matches no
    // rule and fills nothing.
    EXPECT_EQ(a.cells[ColError], QString());
    const ArchiveRecord& b = load.records[1];
    EXPECT_EQ(b.cells[ColNumber], QStringLiteral("2"));
    EXPECT_EQ(b.cells[ColDate], QStringLiteral("04.03.2015")); // no 'T': all of it is the date
    EXPECT_EQ(b.cells[ColTime], QString());
    EXPECT_EQ(b.cells[ColRangeLow], QStringLiteral("-50 °C")); // no "...": the low end only
    EXPECT_EQ(b.cells[ColRangeHigh], QString());

    // An empty container is a success with no records. A missing container is NoContainer instead.
    const ArchiveLoad empty = ParseArcXml("<Archive><Records/></Archive>");
    EXPECT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.records.empty());
}

// Each name is listed with the column PointColumn must give it, or -1 when no rule applies
// ("Класс" alone, "Давление"). A name holding words of two rules, such as "Измеренное значение:
// Результат", takes the column of the later rule.
TEST(ArcXml, NameRulesLaterMatchesWin)
{
    struct Row {
        const char* name;
        int column;
    } rows[] = {
        {"Датчик, серийный №", ColSerial},
        {"класс точности", ColClass},
        {"Класс", -1},
        {"Диапазон мин.", ColRangeLow},
        {"Диапазон макс.", ColRangeHigh},
        {"Измеренное значение", ColMeasured},
        {"Измеренное (эл.)", ColMeasuredSignal},
        {"Эталонное значение", ColReference},
        {"Эталон", ColReference},
        {"Эмулируемое", ColReference},
        {"Доп. погрешность", ColTolerance},
        {"Доп. ОПП", ColTolerance},
        {"Изм. погрешность", ColError},
        {"Изм. ОПП", ColError},
        {"Результат", ColResult},
        {"Реле 1", ColRelay1},
        {"Реле 2", ColRelay2},
        {"Давление", -1},
        {"Измеренное значение: Результат", ColResult},
        {"Эталон класс", ColReference},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PointColumn(QString::fromUtf8(r.name)), r.column) << r.name;
}

TEST(ArchiveRows, SortIsAscendingStableCaseInsensitiveAndTicksFollow)
{
    // Twelve records with modes that differ only in case, so both the text comparison and the
    // stability of the sort can be checked.
    std::vector<ArchiveRecord> records(12);
    const char* modes[12] = {"b", "A", "a", "B", "c", "a", "b", "C", "a", "x", "y", "z"};
    for (int i = 0; i < 12; ++i) {
        records[size_t(i)].cells[ColNumber] = QString::number(i + 1);
        records[size_t(i)].cells[ColMode] = QString::fromLatin1(modes[i]);
    }
    ArchiveModel model;
    // checkedCountChanged carries the new count as its first argument; the spy collects one entry
    // per emission.
    QSignalSpy counts(&model, &ArchiveModel::checkedCountChanged);
    model.SetRecords(records);
    // Ticking goes through setData with CheckStateRole on column 0, the same way a view would do
    // it.
    model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole); // record 3 ("a")
    model.setData(model.index(9, 0), Qt::Checked, Qt::CheckStateRole); // record 10
    // Setting a row that is already checked changes nothing and must not emit. So three emissions
    // are expected: the reset from SetRecords and two real ticks.
    model.setData(model.index(9, 0), Qt::Checked, Qt::CheckStateRole); // no change, no signal
    EXPECT_EQ(model.CheckedCount(), 2);
    ASSERT_EQ(counts.size(), 3); // the reset, then two ticks
    EXPECT_EQ(counts.last().first().toInt(), 2);

    // The order argument has no effect and numbers compare as text, so "10" to "12" land between
    // "1" and "2".
    model.sort(ColNumber, Qt::DescendingOrder); // always ascending, as text
    QStringList numbers;
    for (int i = 0; i < 12; ++i)
        numbers << model.Record(i).cells[ColNumber];
    EXPECT_EQ(numbers, L({"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Ticks stay with their records, not their rows: record 10 is now at row 1 and record 3 at row
    // 5.
    EXPECT_TRUE(model.Checked(1)); // record 10
    EXPECT_TRUE(model.Checked(5)); // record 3
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Traced from the number order 1,10,11,12,2,…,9, the modes read b,x,y,z,A,a,B,c,a,b,C,a. A
    // case-insensitive stable sort keeps 2,3,6,9 for "a", then 1,4,7 for "b", 5,8 for "c", and
    // 10,11,12 last.
    model.sort(ColMode);
    QStringList order;
    for (int i = 0; i < 12; ++i)
        order << model.Record(i).cells[ColNumber];
    // equal texts keep the order they had: after the number sort, "10", "3", "6", "9" ... stay in it
    EXPECT_EQ(order, L({"2", "3", "6", "9", "1", "4", "7", "5", "8", "10", "11", "12"}));
    // CheckedRecords follows the current row order, so record 3 (row 1) comes before record 10
    // (row 9).
    const std::vector<const ArchiveRecord*> ticked = model.CheckedRecords();
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0]->cells[ColNumber], QStringLiteral("3"));
    EXPECT_EQ(ticked[1]->cells[ColNumber], QStringLiteral("10"));
    EXPECT_EQ(model.headerData(ColError, Qt::Horizontal).toString(), QStringLiteral("ОПП, %"));
}

TEST(ArchiveRows, TransferInListOrderEachRowFromZero)
{
    // The builder fills only the cells the transfer reads. Every record gets the same error cell,
    // "0.05 %".
    auto record = [](const char* n, const char* date, const char* serial, const char* result, const char* low,
                     const char* high, const char* measured, const char* tolerance) {
        ArchiveRecord r;
        r.cells[ColNumber] = QString::fromUtf8(n);
        r.cells[ColDate] = QString::fromUtf8(date);
        r.cells[ColSerial] = QString::fromUtf8(serial);
        r.cells[ColResult] = QString::fromUtf8(result);
        r.cells[ColRangeLow] = QString::fromUtf8(low);
        r.cells[ColRangeHigh] = QString::fromUtf8(high);
        r.cells[ColMeasured] = QString::fromUtf8(measured);
        r.cells[ColTolerance] = QString::fromUtf8(tolerance);
        r.cells[ColError] = QStringLiteral("0.05 %");
        return r;
    };
    // ticked rows 3 and 1, in list order 1 then 3
    const ArchiveRecord one =
        record("1", "2025-03-04", "1001", "Cоответствует", "0 кПа", "1000 кПа", "700.5 кПа", "0.1 %");
    const ArchiveRecord three =
        record("3", "2025-03-05", "1003", "Соответствует", "-50 °C", "600 °C", "", "0.25 %");
    // The list already holds one row {1, 2, 3}. Because the transfer leaves a count of 2, it
    // starts filling again from row zero instead of appending.
    verification::ResultList results;
    verification::AppendRow(results, verification::ResultRow{1, 2, 3});
    reports::ProtocolData protocol;
    // Records are taken in the order given. The outcome's date and serial come from the first
    // record.
    const TransferOutcome out = TransferArchiveRows({&one, &three}, results, protocol);
    EXPECT_EQ(out.taken, 2);
    EXPECT_EQ(out.date, QStringLiteral("2025-03-04"));
    EXPECT_EQ(out.serial, QStringLiteral("1001"));
    ASSERT_EQ(results.count, 2);
    // Each number is read from the start of its cell, without the unit: "700.5 кПа" gives 700.5,
    // "1000 кПа" gives 1000 and "0.05 %" gives 0.05.
    EXPECT_EQ(results.rows[0].measured, 700.5f);
    EXPECT_EQ(results.rows[0].rangeHigh, 1000.0f);
    EXPECT_EQ(results.rows[0].error, 0.05f);
    EXPECT_EQ(results.rows[1].measured, 0.0f); // an empty cell is 0, not the previous row's value
    EXPECT_EQ(results.rows[0].pass, 1);        // the instrument's Latin "C"
    EXPECT_EQ(results.rows[1].pass, 1);        // and the Cyrillic one
    // The record has no reference cell, so reference stays 0. Only uncertainty and referenceSignal
    // are set to NaN.
    EXPECT_EQ(results.rows[0].reference, 0.0f);
    // the archive keeps no uncertainty and no reference signal: unknown, so a protocol prints "—",
    // never "0.000"
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::isnan(results.rows[i].uncertainty)) << i;
        EXPECT_TRUE(std::isnan(results.rows[i].referenceSignal)) << i;
    }
    // judged by the instrument, in % of the range whatever the sensor (the °C record too)
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(verification::IsArchiveRow(results.rows[i])) << i;
        EXPECT_EQ(verification::RowErrorUnit(results.rows[i]), verification::ErrorUnit::Percent) << i;
    }
    EXPECT_EQ(protocol.device.rangeLow, -50.0f); // the range of the last row
    EXPECT_EQ(protocol.device.rangeHigh, 600.0f);
    EXPECT_EQ(platform::GetText(protocol.device.units), QStringLiteral("°C"));
    // The protocol's permissible error comes from the last row's tolerance cell, "0.25 %". The
    // date and serial come from the first row.
    EXPECT_EQ(protocol.device.permissibleError, 0.25f);
    EXPECT_EQ(platform::GetText(protocol.protocolDate), QStringLiteral("2025-03-04"));
    EXPECT_EQ(platform::GetText(protocol.device.serial), QStringLiteral("1001"));

    ArchiveRecord failed = one;
    failed.cells[ColResult] = QStringLiteral("Не соответствует");
    // "Не соответствует" contains "соответствует" but still gives pass 0, so the negation is
    // recognised.
    EXPECT_EQ(ArchiveResultRow(failed).pass, 0);

    // more than the list holds: 200 are taken, and the outcome says how many were offered
    std::vector<const ArchiveRecord*> many(201, &one);
    const TransferOutcome full = TransferArchiveRows(many, results, protocol);
    // The outcome tells apart the number taken (200) and the number offered (201), so the caller
    // can report the surplus.
    EXPECT_EQ(full.taken, 200);
    EXPECT_EQ(full.offered, 201);
    EXPECT_EQ(results.count, 200);
}

TEST(ArchiveRows, TextTableQuotesWhatNeedsIt)
{
    // A cell holding the separator, a quote or a newline is wrapped in quotes, and a quote inside
    // it is doubled. Empty cells stay bare between the separators.
    EXPECT_EQ(TableLine(L({"a", "b;c", "d\"e", "", "f\ng"}), QLatin1Char(';')),
              QStringLiteral("a;\"b;c\";\"d\"\"e\";;\"f\ng\""));
    // With a tab separator a semicolon needs no quoting, which shows the quoting follows the
    // separator in use.
    EXPECT_EQ(TableLine(L({"a;b", "c\td"}), QLatin1Char('\t')), QStringLiteral("a;b\t\"c\td\""));
    EXPECT_EQ(ArchiveHeader().first(), QStringLiteral("№"));
    // The header starts with "№" and has one entry per column, kArchiveColumns in all.
    EXPECT_EQ(ArchiveHeader().size(), kArchiveColumns);
}
