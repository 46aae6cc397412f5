// The replacement job, the protocol data and the protocol maker against a real headless
// LibreOffice with a private profile.
#include "office/desktop.h"
#include "office/office.h"
#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "platform/messageservice.h"
#include "platform/process.h"
#include "reports/oocalcauto.h"
#include "reports/protocolmaker.h"
#include "verification/protocolmodule.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_disk.h"
#include "tests/verification/scoped_english.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <limits>

using namespace reports;

// Failure messages show texts as texts.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The folder of the shipped templates under the build's binary directory; the six names below are
// files in it, three for verification and three for calibration.
const QString kTemplates = QStringLiteral(LORIK_BIN_DIR "/template_xml");
const QString kPressure = QStringLiteral("Протокол поверки датчика давления.xls");
const QString kTemperature = QStringLiteral("Протокол поверки датчика температуры.xls");
const QString kSecondary = QStringLiteral("Протокол поверки вторичного прибора.xls");
const QString kPressureCalibration = QStringLiteral("Протокол калибровки датчика давления.xls");
const QString kTemperatureCalibration = QStringLiteral("Протокол калибровки датчика температуры.xls");
const QString kSecondaryCalibration = QStringLiteral("Протокол калибровки вторичного прибора.xls");

// The cell whose whole text is `text` (a search would also find cells that merely contain it).
bool FindExact(const office::Document& doc, int sheet, const QString& text, int* column, int* row)
{
    // Rows are scanned in order, and the first row with a cell equal to text gives the answer; the
    // column is that cell's index in the row's list. With no such cell the outputs are left
    // untouched and false is returned.
    const std::vector<QStringList> area = doc.UsedArea(sheet);
    for (size_t r = 0; r < area.size(); ++r) {
        const qsizetype c = area[r].indexOf(text);
        if (c >= 0) {
            *column = int(c);
            *row = int(r);
            return true;
        }
    }
    return false;
}

// Cells are joined with '|' and rows with newlines, so a whole sheet can be searched with
// contains() and printed in a failure message.
QString Joined(const std::vector<QStringList>& area)
{
    QStringList lines;
    for (const QStringList& r : area)
        lines << r.join(QLatin1Char('|'));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// An empty template name is refused with -1. A free output name is kept, and a taken one gets
// "(n)" right before the extension with no space added. So "№1 .xls" becomes "№1 (1).xls" and then
// "№1 (2).xls", and "%2 %1.xls" becomes "%2 %1(1).xls".
TEST(ReplaceJob, FreeOutputNameAndLimits)
{
    QTemporaryDir dir;
    ReplaceJob job;
    const QString out = dir.filePath(QStringLiteral("Протокол поверки №1 .xls"));
    EXPECT_EQ(job.SetFiles(QString(), out), -1);
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), out), 0);
    EXPECT_EQ(job.OutputPath(), out);
    // The temporary QFile creates an empty file and closes it when it is destroyed at the end of
    // the statement, which is enough to make the name taken.
    QFile(out).open(QIODevice::WriteOnly);
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), out), 0);
    EXPECT_EQ(job.OutputPath(), dir.filePath(QStringLiteral("Протокол поверки №1 (1).xls")));
    QFile(job.OutputPath()).open(QIODevice::WriteOnly);
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), out), 0);
    EXPECT_EQ(job.OutputPath(), dir.filePath(QStringLiteral("Протокол поверки №1 (2).xls")));
    // the PDF beside a protocol counts: an archived PDF is never overwritten
    QFile(dir.filePath(QStringLiteral("Протокол поверки №2 .pdf"))).open(QIODevice::WriteOnly);
    // The third argument lists companion extensions. A file named like the protocol but with any
    // of them also makes the name taken.
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), dir.filePath(QStringLiteral("Протокол поверки №2 .xls")),
                           {QStringLiteral("pdf")}),
              0);
    EXPECT_EQ(job.OutputPath(), dir.filePath(QStringLiteral("Протокол поверки №2 (1).xls")));
    // so does a certificate's signature left without its certificate (a companion of two extensions)
    QFile(dir.filePath(QStringLiteral("Протокол поверки №3 .xml.p7s"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), dir.filePath(QStringLiteral("Протокол поверки №3 .xls")),
                           {QStringLiteral("pdf"), QStringLiteral("xml"), QStringLiteral("xml.p7s")}),
              0);
    EXPECT_EQ(job.OutputPath(), dir.filePath(QStringLiteral("Протокол поверки №3 (1).xls")));
    // a name holding "%1" or "%2" is varied as it is
    const QString percent = dir.filePath(QStringLiteral("%2 %1.xls"));
    QFile(percent).open(QIODevice::WriteOnly);
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), percent), 0);
    EXPECT_EQ(job.OutputPath(), dir.filePath(QStringLiteral("%2 %1(1).xls")));
    // A taken name without an extension cannot be varied and gives -1.
    const QString noDot = dir.filePath(QStringLiteral("plain"));
    QFile(noDot).open(QIODevice::WriteOnly);
    EXPECT_EQ(job.SetFiles(QStringLiteral("t.xls"), noDot), -1);

    // The first call, a name without the "%d" the others carry, returns -2. Then kMaxHiddenSheets
    // names are accepted, and one more is refused with -1.
    EXPECT_EQ(job.AddHiddenSheet(QStringLiteral("&DEV_VER_"), 1), -2);
    for (int i = 0; i < kMaxHiddenSheets; ++i)
        EXPECT_EQ(job.AddHiddenSheet(QStringLiteral("S%d"), i), 0);
    EXPECT_EQ(job.AddHiddenSheet(QStringLiteral("S%d"), 99), -1);
    // The keys are zero-padded to five digits and closed by '#', so none starts with another and
    // the only possible refusal is the count: after kMaxPairs pairs the next one gives -1.
    for (int i = 0; i < kMaxPairs; ++i)
        ASSERT_EQ(job.Add_ReplacePair(QStringLiteral("#%1#").arg(i, 5, 10, QLatin1Char('0')), QString()), 0);
    EXPECT_EQ(job.Add_ReplacePair(QStringLiteral("&X"), QString()), -1);
    // Row keys follow the same rule: kMaxRowKeys are accepted and one more is refused.
    for (int i = 0; i < kMaxRowKeys; ++i)
        EXPECT_EQ(job.AddRowKey(QStringLiteral("&K%1_I").arg(i)), 0);
    EXPECT_EQ(job.AddRowKey(QStringLiteral("&K99_I")), -1);
    // 201 points are refused. With 2 points a row key takes two values, and a key that was never
    // added refuses values.
    EXPECT_EQ(job.SetPointCount(201), -1);
    EXPECT_EQ(job.SetPointCount(2), 0);
    EXPECT_EQ(job.AddRowText(QStringLiteral("&NOPE_I"), QStringLiteral("1")), -1);
    // AddRowFloat writes with the given decimals, so 2.5 with 2 gives "2.50". The second value
    // fills both points, so a third is refused.
    EXPECT_EQ(job.AddRowFloat(QStringLiteral("&K0_I"), 2.5f, 2), 0);
    EXPECT_EQ(job.AddRowText(QStringLiteral("&K0_I"), QStringLiteral("x")), 0);
    EXPECT_EQ(job.AddRowText(QStringLiteral("&K0_I"), QStringLiteral("y")), -1); // point count reached
    EXPECT_EQ(job.RowKeys()[0].values[0], QStringLiteral("2.50"));
    // FreeJob drops the pairs added above.
    job.FreeJob();
    EXPECT_TRUE(job.Pairs().empty());
}

// A key that starts with a key already added is refused. One message is posted, whose caption
// names Add_ReplacePair and whose text names the new key. Added in the other order, longest first,
// both keys are accepted.
TEST(ReplaceJob, LongerKeysMustComeFirst)
{
    platform::ScopedMessageRecorder messages;
    ReplaceJob job;
    EXPECT_EQ(job.Add_ReplacePair(QStringLiteral("&CD_TEMP"), QStringLiteral("20")), 0);
    EXPECT_LT(job.Add_ReplacePair(QStringLiteral("&CD_TEMP_FULL"), QStringLiteral("x")), 0);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("  Add_ReplacePair()"));
    EXPECT_TRUE(
        messages.Entries()[0].text.contains(QStringLiteral("Добавляется идентификатор  &CD_TEMP_FULL")));
    ReplaceJob ok;
    EXPECT_EQ(ok.Add_ReplacePair(QStringLiteral("&CD_TEMP_FULL"), QStringLiteral("x")), 0);
    EXPECT_EQ(ok.Add_ReplacePair(QStringLiteral("&CD_TEMP"), QStringLiteral("20")), 0);
}

// Text fields are bounded: 2000 characters are cut to the 1035 the field holds, and a short serial
// with Cyrillic letters and '/' reads back unchanged.
TEST(ProtocolData, BoundedTextsVerdictAndRangeTexts)
{
    ProtocolData d;
    const QString aux(2000, QLatin1Char('x'));
    platform::SetText(d.auxEquipment, aux);
    EXPECT_EQ(platform::GetText(d.auxEquipment).size(), 1035);
    platform::SetText(d.device.serial, QStringLiteral("АБВ-12/3"));
    EXPECT_EQ(platform::GetText(d.device.serial), QStringLiteral("АБВ-12/3"));

    // the device's verdict is the table's: inspections passed, points present, every point's own
    // verdict (whatever the error, coefficient or tolerance of the record say)
    verification::ResultList list;
    // Suitable needs inspectionPassed, at least one row and every row passing. Two passing rows
    // give true, and clearing inspectionPassed or failing row 1 gives false. Removing the failed
    // row gives true again.
    d.inspectionPassed = 1;
    d.errorCoefficient = 0;                      // unfilled: it no longer rejects every point
    EXPECT_FALSE(TExcel_BCB::Suitable(d, list)); // no points
    verification::ResultRow r;
    r.error = 0.4f;
    r.tolerance = 0.5f;
    r.pass = 1;
    verification::AppendRow(list, r);
    verification::AppendRow(list, r);
    EXPECT_TRUE(TExcel_BCB::Suitable(d, list));
    d.inspectionPassed = 0;
    EXPECT_FALSE(TExcel_BCB::Suitable(d, list));
    d.inspectionPassed = 1;
    list.rows[1].pass = 0;
    EXPECT_FALSE(TExcel_BCB::Suitable(d, list));
    verification::RemoveRow(list, 1);
    EXPECT_TRUE(TExcel_BCB::Suitable(d, list));

    // a row holding a number that is not finite never conforms, whatever its flag says
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // For NaN and infinity alike, a copy with the bad number in row 0's error or measured
        // value is judged unsuitable, although its pass flag is 1.
        verification::ResultList damaged = list;
        damaged.rows[0].error = bad;
        EXPECT_FALSE(TExcel_BCB::Suitable(d, damaged));
        damaged = list;
        damaged.rows[0].measured = bad;
        EXPECT_FALSE(TExcel_BCB::Suitable(d, damaged));
    }

    // the decision rule, and the coverage of U (k = 2 for every kind) only where a point has a U
    EXPECT_EQ(TExcel_BCB::DecisionRuleText(d), QStringLiteral("простая приёмка (соответствует при |Δ| ≤ Δдоп)"));
    // Up to here the record has no used point and the text has no U clause. Two used points, the
    // first with a NaN U and the second with 0.1, add the k = 2 clause for kinds 0, 1 and 2. Rule
    // 1 turns the text into the guard band. Once the second U is infinite too, no point has a
    // finite U and the clause goes.
    d.pointCount = 2;
    d.points[0].used = d.points[1].used = 1;
    d.points[0].device[0].uncertainty = std::numeric_limits<float>::quiet_NaN();
    d.points[1].device[0].uncertainty = 0.1f;
    for (const int kind : {0, 1, 2}) {
        d.verificationType = kind;
        EXPECT_EQ(TExcel_BCB::DecisionRuleText(d),
                  QStringLiteral("простая приёмка (соответствует при |Δ| ≤ Δдоп); неопределённость U с "
                                 "коэффициентом охвата k = 2, P ≈ 95 %"))
            << kind;
    }
    d.decisionRule = 1;
    EXPECT_EQ(TExcel_BCB::DecisionRuleText(d),
              QStringLiteral("защитная полоса w = U (соответствует при |Δ| + U ≤ Δдоп); неопределённость U с "
                             "коэффициентом охвата k = 2, P ≈ 95 %"));
    d.points[1].device[0].uncertainty = std::numeric_limits<float>::infinity();
    EXPECT_EQ(TExcel_BCB::DecisionRuleText(d),
              QStringLiteral("защитная полоса w = U (соответствует при |Δ| + U ≤ Δдоп)"));
    // The rule and the point count are put back so that the checks below start from the plain
    // record.
    d.decisionRule = 0;
    d.pointCount = 0;

    // the output signal's range; none from the calibrator's archive is no "0...0"
    {
        // Bounds are written as whole numbers cut toward zero, so -10.7 and 10.7 give "-10...10".
        // Equal bounds, 0 and 0 or 4 and 4, give a dash alone, and a NaN bound is a dash in its
        // own place.
        ProtocolDevice dev;
        platform::SetText(dev.signalUnits, QStringLiteral("мА"));
        struct Signal {
            float low, high;
            const char* text;
        } signals_[] = {
            {4, 20, "4...20 мА"}, {0, 5, "0...5 мА"}, {-10.7f, 10.7f, "-10...10 мА"}, {0, 0, "—"}, {4, 4, "—"},
            {std::numeric_limits<float>::quiet_NaN(), 20, "—...20 мА"},
        };
        for (const Signal& sg : signals_) {
            dev.signalLow = sg.low;
            dev.signalHigh = sg.high;
            EXPECT_EQ(TExcel_BCB::SignalText(dev), QString::fromUtf8(sg.text)) << sg.low << "..." << sg.high;
        }
    }

    // the coefficient line: only a pressure sensor's, with what was applied
    struct Coefficient {
        int kind;
        float c;
        const char* line;
    } coefficients[] = {
        {0, 0.0f, "Допустимая погрешность умножена на коэффициент 1."},
        {0, -3.0f, "Допустимая погрешность умножена на коэффициент 1."},
        {0, 0.8f, "Допустимая погрешность умножена на коэффициент 0.8."},
        {0, 1.0f, "Допустимая погрешность умножена на коэффициент 1."},
        {0, 2.7f, "Допустимая погрешность разделена на коэффициент 2."},
        {1, 0.8f, ""},
        {2, 1.9f, ""},
    };
    // Only kind 0 gets the line. A coefficient of 0 or below is stated as 1. One below 1
    // multiplies and is shown as it is, and one above 1 divides, with 2.7 shown as 2.
    for (const Coefficient& c : coefficients) {
        d.verificationType = c.kind;
        d.errorCoefficient = c.c;
        EXPECT_EQ(TExcel_BCB::CoefficientLine(d), QString::fromUtf8(c.line)) << c.kind << ' ' << c.c;
    }
    // rows judged with c = 0.8 before the field was emptied: the line says what they were judged with
    verification::ResultList judged;
    // A row with tolerance 0.5 and limit 0.4 gives 0.4 / 0.5 = 0.8, the coefficient the line
    // states although the record's field is 0 now.
    verification::ResultRow jr;
    jr.kind = 0;
    jr.tolerance = 0.5f;
    jr.limit = 0.4f;
    verification::AppendRow(judged, jr);
    d.verificationType = 0;
    d.errorCoefficient = 0;
    EXPECT_EQ(TExcel_BCB::CoefficientLine(d, &judged),
              QStringLiteral("Допустимая погрешность умножена на коэффициент 0.8."));
    // the protocol states the kind and rule of its rows, whatever the record says now
    jr.rule = 1;
    judged.rows[0] = jr;
    d.decisionRule = 0;
    d.verificationType = 2;
    // CopyResults takes rule 1 and kind 0 from the rows into the record, replacing its rule 0 and
    // kind 2, and the line still states 0.8.
    TExcel_BCB::CopyResults(judged, d);
    EXPECT_EQ(d.decisionRule, 1);
    EXPECT_EQ(d.verificationType, 0);
    EXPECT_EQ(TExcel_BCB::CoefficientLine(d, &judged),
              QStringLiteral("Допустимая погрешность умножена на коэффициент 0.8."));
    d.decisionRule = 0;
    // a value that is not a number is a dash, never "nan"
    EXPECT_EQ(DecimalText(std::numeric_limits<float>::quiet_NaN(), 2), QStringLiteral("—"));
    EXPECT_EQ(DecimalText(-std::numeric_limits<float>::infinity(), 2), QStringLiteral("—"));
    // A NaN low bound becomes a dash before "...16.0".
    d.device.rangeLow = std::numeric_limits<float>::quiet_NaN();
    d.device.rangeHigh = 16;
    EXPECT_EQ(TExcel_BCB::RangeText(d, {}, {}), QStringLiteral("—...16.0"));

    // The decimals follow the span: 0 to 0.5 gets three, 0 to 600 none and 0 to 16 one. For kind
    // 1, RangeText uses the two texts it is given instead.
    d.device.rangeLow = 0;
    d.device.rangeHigh = 0.5f;
    EXPECT_EQ(TExcel_BCB::RangeText(d, {}, {}), QStringLiteral("0.000...0.500"));
    d.device.rangeHigh = 600;
    EXPECT_EQ(TExcel_BCB::RangeText(d, {}, {}), QStringLiteral("0...600"));
    d.device.rangeHigh = 16;
    EXPECT_EQ(TExcel_BCB::RangeText(d, {}, {}), QStringLiteral("0.0...16.0"));
    d.verificationType = 1;
    EXPECT_EQ(TExcel_BCB::RangeText(d, QStringLiteral("-50"), QStringLiteral("150")),
              QStringLiteral("-50...150"));
}

// kMaxRows appends return the counts 1 to kMaxRows, and one more returns -1. Removing index 200
// fails. Removing row 0 leaves 199 and shifts the others down, so row 0 now holds 1 and the
// vacated last slot reads 0. ClearRows empties the list but leaves hasData at 1.
TEST(ResultList, AppendRemoveClear)
{
    verification::ResultList list;
    verification::ResultRow r;
    for (int i = 0; i < verification::kMaxRows; ++i) {
        r.reference = float(i);
        ASSERT_EQ(verification::AppendRow(list, r), i + 1);
    }
    EXPECT_EQ(verification::AppendRow(list, r), -1);
    EXPECT_EQ(verification::RemoveRow(list, 200), -1);
    EXPECT_EQ(verification::RemoveRow(list, 0), 199);
    EXPECT_EQ(list.rows[0].reference, 1.0f);
    EXPECT_EQ(list.rows[199].reference, 0.0f);
    verification::ClearRows(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.hasData, 1);
}

TEST(PointRows, EachErrorInItsRowsUnit)
{
    // A template heads the error, limit and (for a temperature sensor) U columns either with
    // "&D1_ERR_UNITS", which gets the unit the rows share, or with its own text, the kind's unit
    // ("%", or "°С" for a temperature sensor). A value states its unit where the header does not:
    // under the placeholder only where the rows do not share one, under the template's own text
    // where the row's unit is not the kind's.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    verification::ResultRow archived; // a record of the calibrator's archive: % of the range
    archived.error = 0.62f;
    archived.tolerance = 0.5f;
    archived.rangeHigh = 600;
    archived.uncertainty = nan; // the archive keeps none
    // 3 in the range's unit over a 600 range is 0.50 %, and the ratio of tolerance to U is 0.5 /
    // 0.5 = 1.0.
    verification::ResultRow archivedWithU = archived; // a U in the range's unit is shown in %
    archivedWithU.uncertainty = 3;
    // A U of 0.1 °С against a tolerance of 0.5 gives a ratio of 5.0.
    verification::ResultRow temperature; // a point the program judged for a temperature sensor
    temperature.kind = 1;
    temperature.error = 0.3f;
    temperature.tolerance = 0.5f;
    temperature.limit = 0.5f;
    temperature.uncertainty = 0.1f;
    temperature.rangeHigh = 600;
    // A U of 0.5 in the readings' unit over a 1000 range is 0.05 %, and 0.25 / 0.05 gives a ratio
    // of 5.0, while the cell shows 0.50 as recorded.
    verification::ResultRow pressure; // its U is in the unit of the readings, as its header says
    pressure.kind = 0;
    pressure.error = 0.1f;
    pressure.tolerance = 0.25f;
    pressure.limit = 0.25f;
    pressure.uncertainty = 0.5f;
    pressure.rangeHigh = 1000;
    const QString dash = QStringLiteral("—");
    // pageKind is the record's kind, and unitsInHeader tells the maker whether the template heads
    // the columns with the placeholder. header is what ErrorUnitsText must return, and the four
    // lists are the expected cells under the error, limit, U and ratio keys.
    const struct Case {
        const char* name;
        int pageKind;
        bool unitsInHeader;
        std::vector<verification::ResultRow> rows;
        QString header; // "&D1_ERR_UNITS"
        QStringList errors, limits, uncertainties, turs;
    } cases[] = {
        {"archive under a temperature sensor, the template's own °С",
         1,
         false,
         {archived, archivedWithU},
         QStringLiteral("%"),
         {QStringLiteral("0.62 %"), QStringLiteral("0.62 %")},
         {QStringLiteral("0.50 %"), QStringLiteral("0.50 %")},
         {dash, QStringLiteral("0.50 %")},
         {dash, QStringLiteral("1.0")}},
        {"archive under a temperature sensor, headed by the placeholder",
         1,
         true,
         {archived, archivedWithU},
         QStringLiteral("%"),
         {QStringLiteral("0.62"), QStringLiteral("0.62")},
         {QStringLiteral("0.50"), QStringLiteral("0.50")},
         {dash, QStringLiteral("0.50")},
         {dash, QStringLiteral("1.0")}},
        {"archive under a pressure sensor: U as recorded",
         0,
         true,
         {archivedWithU},
         QStringLiteral("%"),
         {QStringLiteral("0.62")},
         {QStringLiteral("0.50")},
         {QStringLiteral("3.00")},
         {QStringLiteral("1.0")}},
        {"temperature points, either header",
         0, // the rows' kind is the protocol's
         false,
         {temperature},
         QStringLiteral("°С"),
         {QStringLiteral("0.30")},
         {QStringLiteral("0.50")},
         {QStringLiteral("0.10")},
         {QStringLiteral("5.0")}},
        {"temperature points, placeholder", 0, true, {temperature}, QStringLiteral("°С"),
         {QStringLiteral("0.30")}, {QStringLiteral("0.50")}, {QStringLiteral("0.10")}, {QStringLiteral("5.0")}},
        {"pressure points: U in the readings' unit",
         1,
         true,
         {pressure},
         QStringLiteral("%"),
         {QStringLiteral("0.10")},
         {QStringLiteral("0.25")},
         {QStringLiteral("0.50")},
         {QStringLiteral("5.0")}},
        {"archive, then temperature points, the template's own °С",
         1,
         false,
         {archived, temperature},
         QStringLiteral("°С / %"),
         {QStringLiteral("0.62 %"), QStringLiteral("0.30")},
         {QStringLiteral("0.50 %"), QStringLiteral("0.50")},
         {dash, QStringLiteral("0.10")},
         {dash, QStringLiteral("5.0")}},
        {"archive, then temperature points, headed by the placeholder",
         1,
         true,
         {archivedWithU, temperature},
         QStringLiteral("°С / %"),
         {QStringLiteral("0.62 %"), QStringLiteral("0.30 °С")},
         {QStringLiteral("0.50 %"), QStringLiteral("0.50 °С")},
         {QStringLiteral("0.50 %"), QStringLiteral("0.10 °С")},
         {QStringLiteral("1.0"), QStringLiteral("5.0")}},
    };
    // Each case builds a fresh record and list, lets PointRows fill a job, and reads back what it
    // wrote under four row keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolData data;
        data.decimals = 2;
        data.errorCoefficient = 1;
        data.verificationType = c.pageKind;
        verification::ResultList results;
        for (const verification::ResultRow& r : c.rows)
            verification::AppendRow(results, r);
        ReplaceJob job;
        TExcel_BCB maker(data, results, job, QString());
        maker.PointRows({}, {}, c.unitsInHeader);
        EXPECT_EQ(TExcel_BCB::ErrorUnitsText(results, data.verificationType), c.header);
        // The first n values of each row key with that name, in row order.
        const auto values = [&job](const char* key, int n) {
            QStringList out;
            for (const RowKey& k : job.RowKeys())
                if (k.key == QString::fromLatin1(key))
                    for (int i = 0; i < n; ++i)
                        out << k.values[size_t(i)];
            return out;
        };
        const int n = int(c.rows.size());
        EXPECT_EQ(values("&D1_ACC_I", n), c.errors);
        EXPECT_EQ(values("&D1_ALL_ACC_I", n), c.limits);
        EXPECT_EQ(values("&D1_UNC_I", n), c.uncertainties);
        EXPECT_EQ(values("&D1_TUR_I", n), c.turs);
    }
    // an empty list: the kind's unit
    EXPECT_EQ(TExcel_BCB::ErrorUnitsText(verification::ResultList(), 1), QStringLiteral("°С"));
    EXPECT_EQ(TExcel_BCB::ErrorUnitsText(verification::ResultList(), 2), QStringLiteral("%"));
}

// The protocol names how the rows' U was worked out and its k: the documented budgets' k = 2, or
// the GUM budgets' k, one for the table when the rows share it, else stated in each U cell.
TEST(PointRows, TheProtocolStatesTheMethodAndTheKOfEveryU)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Builds a judged row with error 0.1, tolerance and limit 0.5, a range of 100, and the given
    // kind, method, U and k.
    const auto row = [](int kind, int method, float u, float k) {
        verification::ResultRow r;
        r.kind = kind;
        r.method = method;
        r.error = 0.1f;
        r.tolerance = r.limit = 0.5f;
        r.uncertainty = u;
        r.coverage = k;
        r.rangeHigh = 100;
        return r;
    };
    const int doc = int(verification::UncertaintyMethod::Documented),
              gum = int(verification::UncertaintyMethod::Gum);
    const QString documentedMethod =
        QStringLiteral("по документированным бюджетам калибратора, k = 2 (P ≈ 95 %)");
    const QString dash = QStringLiteral("—");
    // k is what CoverageText must return, and gumMethod is whether the method text starts with "по
    // GUM".
    const struct Case {
        const char* name;
        int kind;
        std::vector<verification::ResultRow> rows;
        QString k;
        bool gumMethod;
        QStringList uncertainties;
        QString methodWithoutU = {}; ///< the method line when no point has a U
    } cases[] = {
        {"documented",
         0,
         {row(0, doc, 0.5f, 2), row(0, doc, 0.4f, 2)},
         QStringLiteral("k = 2, P ≈ 95 %"),
         false,
         {QStringLiteral("0.50"), QStringLiteral("0.40")}},
        {"GUM, one k",
         0,
         {row(0, gum, 0.5f, 2.0478f), row(0, gum, 0.4f, 2.0451f)},
         QStringLiteral("k = 2.05, P = 95.45 %"),
         true,
         {QStringLiteral("0.50"), QStringLiteral("0.40")}},
        {"GUM, k by point",
         2,
         {row(2, gum, 0.5f, 2.05f), row(2, gum, 0.4f, 2.8693f), row(2, gum, nan, 0)},
         QStringLiteral("k по точкам, P = 95.45 %"),
         true,
         {QStringLiteral("0.50 (k = 2.05)"), QStringLiteral("0.40 (k = 2.87)"), dash}},
        {"GUM temperature, k by point",
         1,
         {row(1, gum, 0.1f, 2.28f), row(1, gum, 0.2f, 2.13f)},
         QStringLiteral("k по точкам, P = 95.45 %"),
         true,
         {QStringLiteral("0.10 (k = 2.28)"), QStringLiteral("0.20 (k = 2.13)")}},
        {"no U at all", 1, {row(1, gum, nan, 0)}, QStringLiteral("k = 2, P ≈ 95 %"), false, {dash},
         QStringLiteral("не была: ни у одной точки она не известна")},
        {"archive points", 0, {row(-1, doc, nan, 0), row(-1, doc, nan, 0)}, QStringLiteral("k = 2, P ≈ 95 %"),
         false, {dash, dash}, QStringLiteral("не была: точки перенесены из архива калибратора, который её не хранит")},
    };
    // GUM ks of 2.0478 and 2.0451 both show as 2.05, so the table states one k. 2.05 and 2.8693
    // differ, so each U cell carries its own k and the header says k by point. With no U at all,
    // or with archive rows of kind -1, the table falls back to k = 2 and the method text says why
    // no U was estimated.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolData data;
        data.decimals = 2;
        data.verificationType = c.kind;
        verification::ResultList results;
        for (const verification::ResultRow& r : c.rows)
            verification::AppendRow(results, r);
        ReplaceJob job;
        TExcel_BCB maker(data, results, job, QString());
        maker.PointRows({}, {}, true);
        EXPECT_EQ(TExcel_BCB::CoverageText(results), c.k);
        const QString method = TExcel_BCB::UncertaintyMethodText(results);
        EXPECT_EQ(method.startsWith(QStringLiteral("по GUM")), c.gumMethod) << method.toStdString();
        // A method text is compared whole only where the case names one or uses documented
        // budgets; for GUM only its start is checked.
        if (!c.methodWithoutU.isEmpty()) {
            EXPECT_EQ(method, c.methodWithoutU);
        } else if (!c.gumMethod) {
            EXPECT_EQ(method, documentedMethod);
        }
        QStringList cells;
        for (const RowKey& k : job.RowKeys())
            if (k.key == QStringLiteral("&D1_UNC_I"))
                for (size_t i = 0; i < c.rows.size(); ++i)
                    cells << k.values[i];
        EXPECT_EQ(cells, c.uncertainties);
        // the decision rule states the same coverage
        if (c.k != TExcel_BCB::CoverageText()) {
            EXPECT_TRUE(TExcel_BCB::DecisionRuleText(data, &results).endsWith(c.k));
        }
    }
}

// The point's range comes from the page's -50 and 250, while the archive row shows its own
// 0...1000. With three decimals the point's reference signal is 119.400, the archive's NaN one is
// a dash, and the archive's measured signal is 15.200.
TEST(PointRows, AnArchiveRecordStatesItsOwnRangeAndNoReferenceSignal)
{
    // a temperature sensor's points carry the working range typed on the page; a record of the
    // calibrator's archive was verified over its own range, and the archive keeps no signal of the
    // reference
    verification::ResultRow archived;
    archived.rangeHigh = 1000;
    archived.measuredSignal = 15.2f;
    archived.referenceSignal = std::numeric_limits<float>::quiet_NaN();
    verification::ResultRow point;
    point.kind = 1;
    point.rangeLow = -50;
    point.rangeHigh = 250;
    point.referenceSignal = 119.4f;
    ProtocolData data;
    data.decimals = 3;
    data.verificationType = 1;
    verification::ResultList results;
    verification::AppendRow(results, point);
    verification::AppendRow(results, archived);
    ReplaceJob job;
    TExcel_BCB maker(data, results, job, QString());
    maker.PointRows(QStringLiteral("-50"), QStringLiteral("250"), true);
    // The first two values of the named key, or an empty list when the key is absent.
    const auto values = [&job](const char* key) {
        for (const RowKey& k : job.RowKeys())
            if (k.key == QString::fromLatin1(key)) return QStringList{k.values[0], k.values[1]};
        return QStringList();
    };
    EXPECT_EQ(values("&D1_INT_I"), (QStringList{QStringLiteral("-50...250"), QStringLiteral("0...1000")}));
    EXPECT_EQ(values("&D1_ECSGN_I"), (QStringList{QStringLiteral("119.400"), QStringLiteral("—")}));
    EXPECT_EQ(values("&D1_SGN_I").value(1), QStringLiteral("15.200"));
}

TEST(PointRows, TheMakerTellsWhetherATemplateHeadsTheErrorsWithTheRowsUnit)
{
    // every shipped template, as the build converted it (text in a binary spreadsheet)
    for (const char* kind : {"поверки", "калибровки"})
        for (const char* device : {"датчика давления", "датчика температуры", "вторичного прибора"}) {
            // The six shipped templates, named from the kind and the device; each must exist and
            // head its error columns with the placeholder.
            const QString path = kTemplates + QStringLiteral("/Протокол %1 %2.xls")
                                                  .arg(QString::fromUtf8(kind), QString::fromUtf8(device));
            ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            EXPECT_TRUE(TExcel_BCB::TemplateHeadsErrorUnits(path)) << path.toStdString();
        }
    // a user's own template with its own header text, or no file at all
    QTemporaryDir dir;
    // A template with its own header text and only another placeholder, &D1_UNITS escaped for XML,
    // does not count, and neither does a path with no file.
    const QString own = dir.filePath(QStringLiteral("own.fods"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<text:p>Отклонение, °С</text:p><text:p>&amp;D1_UNITS</text:p>").toUtf8());
    file.close();
    EXPECT_FALSE(TExcel_BCB::TemplateHeadsErrorUnits(own));
    EXPECT_FALSE(TExcel_BCB::TemplateHeadsErrorUnits(dir.filePath(QStringLiteral("none.xls"))));
}

namespace {

// The shared office session is started once for the suite and shut down after it, and every test
// is skipped when it did not start. Each test gets a fresh record with three passing points, its
// own report folder, and recorders for messages and for files handed to the desktop.
class Protocols : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!office::Session::Installed()) return;
        // Stays false when LibreOffice is not installed, so every test skips in SetUp.
        started = office::Session::Shared().Start() == office::StartOk;
    }
    static void TearDownTestSuite() { office::ShutdownOffice(); }
    void SetUp() override
    {
        if (!started) GTEST_SKIP() << "LibreOffice (libreoffice-calc) is needed for protocol tests";
        // Reset explicitly, because one test also calls SetUp() by hand in the middle of its run.
        data = ProtocolData();
        results = verification::ResultList();
        data.decimals = 2;
        data.errorCoefficient = 1;
        data.inspectionPassed = 1;
        data.isPeriodic = 1;
        data.device.permissibleError = 0.25f;
        data.device.rangeLow = 0;
        data.device.rangeHigh = 1000;
        data.device.signalLow = 4;
        data.device.signalHigh = 20;
        platform::SetText(data.device.serial, QStringLiteral("12/3"));
        platform::SetText(data.device.units, QStringLiteral("кПа"));
        platform::SetText(data.device.signalUnits, QStringLiteral("мА"));
        platform::SetText(data.protocolNumber, QStringLiteral("П-17"));
        platform::SetText(data.protocolDate, QStringLiteral("10.12.2026"));
        platform::SetText(data.airTemperature, QStringLiteral("21.5"));
        Points(3);
    }
    // n passing points. References are 2.5 + 250 i (2.5, 252.5 and 502.5 for three), and signals
    // are mapped as 4 + 16 * reference / 1000 (4.04 at 2.5). Errors are 0.01 * (i % 10), with
    // tolerance 0.25 and U 0.05 on a 1000 range.
    void Points(int n)
    {
        results = verification::ResultList();
        for (int i = 0; i < n; ++i) {
            verification::ResultRow r;
            r.reference = 2.5f + 250.0f * float(i);
            r.measured = r.reference + 0.1f;
            r.referenceSignal = 4 + 16 * r.reference / 1000;
            r.measuredSignal = r.referenceSignal + 0.001f;
            r.error = 0.01f * float(i % 10);
            r.tolerance = 0.25f;
            r.pass = 1;
            r.uncertainty = 0.05f;
            r.rangeHigh = 1000;
            verification::AppendRow(results, r);
        }
    }
    // the "amp_" controls of the results and report parameter pages, in component order
    std::vector<AmpField> Amp() const
    {
        std::vector<AmpField> amp;
        const std::pair<const char*, const char*> fields[] = {
            {"amp_D1_NOTES", "нет"},
            {"amp_D1_CHECK_THT", "соответствует"},
            {"amp_D1_CHECK_USG", "соответствует"},
            {"amp_D1_CHECK_EL", "соответствует"},
            {"amp_D1_CHECK_R", "соответствует"},
            {"amp_D1_OWNER", "ООО Заказчик"},
            {"amp_D1_NAME", "Датчик"},
            {"amp_D1_TYPE", "ДД-1"},
            {"amp_D1_SERIAL", "12/3"},
            {"amp_D1_INV", "0012"},
            {"amp_VR_D1_DOC", "МП 1-2026"},
            {"amp_CD_TEMP", "21.5"},
            {"amp_CD_HUM", "45"},
            {"amp_CD_PRES", "750"},
            {"amp_CD_DATE", "10.12.2026"},
            {"amp_CD_VERIF_POS", "поверитель"},
            {"amp_CD_CHEF_POS", "начальник"},
            {"amp_CD_VERIF", "Иванов И.И."},
            {"amp_CD_CHEF", "Петров П.П."},
            {"amp_CD_ORG", "Лаборатория №1"},
            {"amp_CD_CRT_NUM", "RA.RU.1"},
            {"amp_CD_ADDRESS", "г. Город"},
            {"amp_D1_SH_NUM", "П-17"},
            {"amp_CD_VRCOEFF", "1"},
        };
        // Names and texts are converted from UTF-8 into AmpField pairs.
        for (const auto& [n, t] : fields)
            amp.push_back({QString::fromUtf8(n), QString::fromUtf8(t)});
        return amp;
    }
    // Fills templateName from the shipped folder into dir, and keeps the output path in output
    // even when the run fails, for the checks that follow.
    int Make(const QString& templateName, const QString& dir)
    {
        TExcel_BCB maker(data, results, job, dir);
        // The template folder here is always the shipped one; a test with its own template calls
        // MakeProtocol directly with that template's folder.
        const int r = maker.MakeProtocol(kTemplates, templateName, false, Amp());
        output = maker.OutputPath();
        return r;
    }
    // Every sheet's used area, hidden sheets included, one after another.
    static QString AllSheets(office::Document& doc)
    {
        QString all;
        for (int i = 0; i < doc.SheetCount(); ++i)
            all += Joined(doc.UsedArea(i)) + QLatin1Char('\n');
        return all;
    }

    // Shared by every test of the suite and set once in SetUpTestSuite.
    static inline bool started = false;
    QTemporaryDir reports;
    ProtocolData data;
    verification::ResultList results;
    ReplaceJob job;
    QString output;
    platform::ScopedMessageRecorder messages;
    office::ScopedDesktopRecorder desktop; // nothing is opened on a desktop by the tests
};

} // namespace

// The serial 12/3 appears as 12_3 in the file name and the sheet names. The run stores one file,
// hands only that file to the desktop and makes no PDF.
TEST_F(Protocols, EveryShippedTemplateFilledStoredAndHandedToTheDesktop)
{
    // Each template is filled into its own folder, so the name is the plain one and the folder
    // holds only this run's file.
    for (const QString& t : {kPressure, kTemperature, kSecondary}) {
        QTemporaryDir out;
        desktop.Clear();
        ASSERT_EQ(Make(t, out.path()), 0)
            << t.toStdString() << messages.Texts().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(output, out.filePath(QStringLiteral("Протокол поверки №12_3 .xls")));
        // stored, closed, and opened by the user's own office; no PDF until the user asks for one
        EXPECT_EQ(desktop.Opened(), QStringList{output});
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QFileInfo(output).fileName()});
        office::Document doc;
        ASSERT_TRUE(doc.Open(output)) << output.toStdString();
        // Three sheets: the protocol, the certificate and the notice. A suitable device keeps the
        // notice under its placeholder name and hides it, and sheet 0 keeps no '&' of an
        // unreplaced placeholder.
        ASSERT_EQ(doc.SheetCount(), 3);
        EXPECT_EQ(doc.SheetName(0), QStringLiteral("Протокол 12_3  (к.1)"));
        EXPECT_EQ(doc.SheetName(1), QStringLiteral("свидетельство 12_3 (к.1)"));
        EXPECT_EQ(doc.SheetName(2),
                  QStringLiteral("&DEV_VER_1")); // suitable: the notice is hidden, not renamed
        EXPECT_FALSE(doc.SheetVisible(2));
        EXPECT_TRUE(doc.SheetVisible(0));
        const QString sheet = Joined(doc.UsedArea(0));
        EXPECT_FALSE(sheet.contains(QLatin1Char('&'))) << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("ПРОТОКОЛ периодической поверки № П-17")));
        EXPECT_TRUE(sheet.contains(QStringLiteral("температура воздуха: 21.5°С")));
        EXPECT_TRUE(sheet.contains(QStringLiteral("пригодно к применению")));
        EXPECT_TRUE(sheet.contains(QStringLiteral("Иванов И.И.")));
        EXPECT_FALSE(sheet.contains(QStringLiteral("Неопределённость, %")));
        // what the maker says of the points: U with its k, the coefficient only where it applies
        EXPECT_TRUE(sheet.contains(QStringLiteral("Неопределённость U (k = 2, P ≈ 95 %)"))) << t.toStdString();
        if (t == kPressure) { // (the other kinds' line is empty: the coefficient table above)
            EXPECT_TRUE(sheet.contains(QStringLiteral("Допустимая погрешность умножена на коэффициент 1.")));
        }
        // the point table: three rows in order, the marker row last, numbered
        int c = 0, r = 0;
        // c is the reference column of the first point. Column c - 1 holds the range, c + 4 the
        // error (0.02 in the third row), c + 5 the tolerance and column 0 the row number, and the
        // row after the third is empty.
        ASSERT_TRUE(doc.Find(0, QStringLiteral("2.50"), &c, &r));
        EXPECT_EQ(doc.CellText(0, c, r + 1), QStringLiteral("252.50"));
        EXPECT_EQ(doc.CellText(0, c, r + 2), QStringLiteral("502.50"));
        EXPECT_EQ(doc.CellText(0, c - 1, r), QStringLiteral("0...1000"));
        EXPECT_EQ(doc.CellText(0, c + 4, r + 2), QStringLiteral("0.02"));
        EXPECT_EQ(doc.CellText(0, c + 5, r + 1), QStringLiteral("0.25"));
        EXPECT_EQ(doc.CellNumber(0, 0, r + 2), 3.0);
        EXPECT_TRUE(doc.CellText(0, c, r + 3).isEmpty());
    }
}

// Switching the method to GUM changes what the shipped protocols state: the method, the k of the
// table's U and, where the points' k differ, each U's own.
TEST_F(Protocols, TheShippedProtocolsNameTheUncertaintyMethodAndK)
{
    // Both kinds of pressure protocol, with every row's method and k set before the run. Under GUM
    // the ks 2.8693 and 2.0451 show as 2.87 and 2.05, so the header says k by point and each U
    // cell in column c + 6 carries its own k. Documented rows show a plain 0.05 under k = 2.
    for (const bool gum : {false, true})
        for (const QString& t : {kPressure, kPressureCalibration}) {
            SCOPED_TRACE((gum ? "GUM " : "documented ") + t.toStdString());
            // The calibration template is filled as a calibration, the verification one as a
            // verification.
            data.isCalibration = t == kPressureCalibration ? 1 : 0;
            const float k[3] = {2.8693f, 2.0451f, 2.0451f};
            for (int i = 0; i < results.count; ++i) {
                verification::ResultRow& r = results.rows[i];
                r.kind = 0;
                r.limit = r.tolerance;
                r.method = int(gum ? verification::UncertaintyMethod::Gum
                                   : verification::UncertaintyMethod::Documented);
                r.coverage = gum ? k[i] : 2.0f;
            }
            QTemporaryDir out;
            ASSERT_EQ(Make(t, out.path()), 0);
            office::Document doc;
            ASSERT_TRUE(doc.Open(output));
            const QString sheet = Joined(doc.UsedArea(0));
            EXPECT_TRUE(sheet.contains(QStringLiteral("Неопределённость оценена ") +
                                       TExcel_BCB::UncertaintyMethodText(results) + QLatin1Char('.')));
            EXPECT_EQ(sheet.contains(QStringLiteral("по GUM (JCGM 100:2008)")), gum);
            EXPECT_TRUE(sheet.contains(gum ? QStringLiteral("Неопределённость U (k по точкам, P = 95.45 %)")
                                           : QStringLiteral("Неопределённость U (k = 2, P ≈ 95 %)")));
            int c = 0, r = 0;
            ASSERT_TRUE(doc.Find(0, QStringLiteral("2.50"), &c, &r));
            EXPECT_EQ(doc.CellText(0, c + 6, r),
                      gum ? QStringLiteral("0.05 (k = 2.87)") : QStringLiteral("0.05"));
            EXPECT_EQ(doc.CellText(0, c + 6, r + 1),
                      gum ? QStringLiteral("0.05 (k = 2.05)") : QStringLiteral("0.05"));
            EXPECT_FALSE(sheet.contains(QStringLiteral("&VR_D1_UNC_METHOD")));
        }
}

TEST_F(Protocols, CellsKeepTheTextAsTyped)
{
    // The office would read "12/3" as a date, "0012" as the number 12 and (in a Russian locale)
    // "10.12.2026" as a date: every placeholder value must stay the text typed.
    ASSERT_EQ(Make(kPressure, reports.path()), 0);
    office::Document doc;
    ASSERT_TRUE(doc.Open(output));
    struct Where {
        int sheet;
        const char* text;
    } cells[] = {{0, "12/3"}, {0, "0012"}, {0, "10.12.2026"}, {1, "12/3"}};
    for (const Where& w : cells) {
        const QString text = QString::fromUtf8(w.text);
        int c = -1, r = -1;
        // FindExact rather than Find, so a cell that merely contains the text cannot match; each
        // cell found must be of text type with exactly that content.
        ASSERT_TRUE(FindExact(doc, w.sheet, text, &c, &r)) << w.text << " on sheet " << w.sheet;
        EXPECT_EQ(doc.TypeOf(w.sheet, c, r), office::CellType::Text) << w.text;
        EXPECT_EQ(doc.CellText(w.sheet, c, r), text) << w.text;
    }
    // numbers of the point table are written with '.' whatever the locale
    int c = 0, r = 0;
    EXPECT_TRUE(doc.Find(0, QStringLiteral("252.50"), &c, &r));
    EXPECT_EQ(doc.TypeOf(0, c, r), office::CellType::Text);
}

// 200 points with decimals 9 are written with six decimals, so the first reference is "2.500000".
// The row above the first point is the header, bold and with a background. All 200 rows are
// numbered 1 to 200, and their references are formatted like FormatFixed with six decimals.
TEST_F(Protocols, TwoHundredPointsTakeTheDataRowStyleAndTheirNumbers)
{
    Points(200);
    data.decimals = 9; // more than a protocol has: six are written
    ASSERT_EQ(Make(kTemperature, reports.path()), 0);
    office::Document doc;
    ASSERT_TRUE(doc.Open(output));
    int c = 0, first = 0;
    ASSERT_TRUE(doc.Find(0, QStringLiteral("2.500000"), &c, &first));
    const office::CellFormat header = doc.FormatOf(0, 0, first - 1);
    EXPECT_TRUE(header.bold);
    EXPECT_NE(header.background, -1);
    for (int i = 0; i < 200; ++i) {
        const int row = first + i;
        EXPECT_EQ(doc.CellNumber(0, 0, row), double(i + 1)) << "row " << i;
        EXPECT_EQ(doc.CellText(0, c, row),
                  QString::fromStdString(platform::FormatFixed(double(2.5f + 250.0f * float(i)), 6)))
            << "row " << i;
        // Columns 0, c and c + 6 take the data row's style on every row: not bold, no background
        // (-1) and wrapped.
        for (int column : {0, c, c + 6}) {
            const office::CellFormat f = doc.FormatOf(0, column, row);
            EXPECT_FALSE(f.bold) << "row " << i << " column " << column;
            EXPECT_EQ(f.background, -1) << "row " << i << " column " << column;
            EXPECT_TRUE(f.wrapped) << "row " << i << " column " << column; // the grid style of the data row
        }
    }
    EXPECT_TRUE(doc.CellText(0, c, first + 200).isEmpty());
}

// Each calibration template gives two sheets with the calibration names, no '&' left on any sheet,
// no word beginning with "поверк", and the calibration heading with the number.
TEST_F(Protocols, CalibrationTemplatesHoldNoVerificationWords)
{
    data.isCalibration = 1;
    for (const QString& t : {kPressureCalibration, kTemperatureCalibration, kSecondaryCalibration}) {
        // A fresh folder each time, so the output name is the plain one without a "(n)" suffix.
        QTemporaryDir out;
        ASSERT_EQ(Make(t, out.path()), 0) << t.toStdString();
        EXPECT_EQ(output, out.filePath(QStringLiteral("Протокол калибовки №12_3 .xls")));
        office::Document doc;
        ASSERT_TRUE(doc.Open(output));
        ASSERT_EQ(doc.SheetCount(), 2);
        EXPECT_EQ(doc.SheetName(0), QStringLiteral("Протокол 12_3  (к.1)"));
        EXPECT_EQ(doc.SheetName(1), QStringLiteral("сертификат 12_3 (к.1)"));
        const QString all = AllSheets(doc);
        EXPECT_FALSE(all.contains(QLatin1Char('&'))) << t.toStdString() << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("поверк"))) << t.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("ПРОТОКОЛ калибровки № П-17")));
    }
}

// A verification template filled as a calibration keeps its verification-only placeholders as they
// are, while the number still comes from its "amp_" control.
TEST_F(Protocols, CalibrationKeepsTheVerificationOnlyPlaceholders)
{
    data.isCalibration = 1;
    ASSERT_EQ(Make(kPressure, reports.path()), 0);
    EXPECT_TRUE(output.endsWith(QStringLiteral("Протокол калибовки №12_3 .xls")));
    office::Document doc;
    ASSERT_TRUE(doc.Open(output));
    const QString sheet = Joined(doc.UsedArea(0));
    EXPECT_TRUE(sheet.contains(QStringLiteral("&VR_D1_TYPE_OF")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("&VR_D1_SUITABLE")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("П-17"))); // &D1_SH_NUM from its "amp_" control
}

// The third point fails, so the certificate sheet keeps its placeholder name and is hidden, and
// the notice gets its own name. The serial "%1-7" appears literally in both names rather than
// being taken as a format string.
TEST_F(Protocols, UnsuitableHidesTheCertificate)
{
    results.rows[2].error = 0.3f;
    results.rows[2].pass = 0;
    platform::SetText(data.device.serial, QStringLiteral("%1-7")); // sheet names take it as it is
    ASSERT_EQ(Make(kPressure, reports.path()), 0);
    office::Document doc;
    ASSERT_TRUE(doc.Open(output));
    EXPECT_EQ(doc.SheetName(0), QStringLiteral("Протокол %1-7  (к.1)"));
    EXPECT_EQ(doc.SheetName(1), QStringLiteral("&DEV_VCR_1"));
    EXPECT_FALSE(doc.SheetVisible(1));
    EXPECT_EQ(doc.SheetName(2), QStringLiteral("извещение %1-7 (к.1)"));
    EXPECT_TRUE(Joined(doc.UsedArea(0)).contains(QStringLiteral("не пригодно к применению")));
}

// For each kind the record's permissible error of 9 is ignored, and each point shows its own
// tolerance: 0.25, 0.50 and 1.00 in column c + 5. The second point's NaN U is a dash in c + 6 and
// its ratio a dash in c + 7. The failed third point makes the device unsuitable and hides the
// certificate.
TEST_F(Protocols, EachKindStatesTheTablesVerdictWithEachPointsToleranceAndRatio)
{
    const QString templates[3] = {kPressure, kTemperature, kSecondary};
    for (int kind = 0; kind < 3; ++kind) {
        QTemporaryDir out;
        data.verificationType = kind;
        data.device.permissibleError = 9; // the record's; every point has its own
        Points(3);
        const float tolerances[3] = {0.25f, 0.5f, 1.0f};
        for (int i = 0; i < 3; ++i) { // points the program judged under the kind
            results.rows[i].kind = kind;
            results.rows[i].tolerance = results.rows[i].limit = tolerances[i];
        }
        results.rows[0].uncertainty = 0.625f;
        results.rows[1].uncertainty = std::numeric_limits<float>::quiet_NaN(); // not rated
        results.rows[2].pass = 0; // failed in the table, whatever its error
        ASSERT_EQ(Make(templates[kind], out.path()), 0) << kind;
        office::Document doc;
        ASSERT_TRUE(doc.Open(output));
        ASSERT_EQ(doc.SheetCount(), 3);
        EXPECT_EQ(doc.SheetName(1), QStringLiteral("&DEV_VCR_1")) << kind; // no certificate
        EXPECT_FALSE(doc.SheetVisible(1)) << kind;
        EXPECT_EQ(doc.SheetName(2), QStringLiteral("извещение 12_3 (к.1)")) << kind;
        const QString sheet = Joined(doc.UsedArea(0));
        EXPECT_TRUE(sheet.contains(QStringLiteral("не пригодно к применению"))) << kind;
        EXPECT_TRUE(sheet.contains(QStringLiteral("Результаты поверки отрицательные"))) << kind;
        EXPECT_TRUE(
            sheet.contains(QStringLiteral("Правило принятия решения: ") + TExcel_BCB::DecisionRuleText(data)))
            << kind;
        const QString shown =
            Joined(doc.UsedArea(0)) + Joined(doc.UsedArea(2)); // the hidden one is left as it is
        EXPECT_FALSE(shown.contains(QLatin1Char('&'))) << kind << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << kind;
        int c = 0, r = 0;
        ASSERT_TRUE(doc.Find(0, QStringLiteral("2.50"), &c, &r)) << kind;
        EXPECT_EQ(doc.CellText(0, c + 5, r), QStringLiteral("0.25")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 5, r + 1), QStringLiteral("0.50")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 5, r + 2), QStringLiteral("1.00")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 6, r + 1), QStringLiteral("—")) << kind;
        // the ratio: 0.25 % against 0.625 of a 1000 range is 4; a temperature point's U is in °C
        EXPECT_EQ(doc.CellText(0, c + 7, r), kind == 1 ? QStringLiteral("0.4") : QStringLiteral("4.0"))
            << kind;
        EXPECT_EQ(doc.CellText(0, c + 7, r + 1), QStringLiteral("—")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 7, r - 1), QStringLiteral("TUR")) << kind;
        // each point's own verdict, the failed one said so
        EXPECT_EQ(doc.CellText(0, c + 8, r - 1), QStringLiteral("Соответствие")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 8, r), QStringLiteral("соответствует")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 8, r + 1), QStringLiteral("соответствует")) << kind;
        EXPECT_EQ(doc.CellText(0, c + 8, r + 2), QStringLiteral("не соответствует")) << kind;
    }
    // every point passed in the table: suitable, even with errors beyond the record's tolerance
    // and an unfilled coefficient
    data.verificationType = 0;
    data.errorCoefficient = 0;
    data.device.permissibleError = 0.001f;
    Points(3);
    ASSERT_EQ(Make(kPressure, reports.path()), 0);
    office::Document doc;
    ASSERT_TRUE(doc.Open(output));
    EXPECT_EQ(doc.SheetName(1), QStringLiteral("свидетельство 12_3 (к.1)"));
    EXPECT_EQ(doc.SheetName(2), QStringLiteral("&DEV_VER_1"));
    EXPECT_TRUE(Joined(doc.UsedArea(0)).contains(QStringLiteral("средство измерений пригодно к применению")));
}

// A temperature sensor's protocol heads its deviation, tolerance and uncertainty columns with the
// unit its points share: its own points' °С, an archive's % of the range, or both where the list
// holds both, each value then stating its own. A user's template with its own header text keeps it.
TEST_F(Protocols, TemperatureTableHeadsItsErrorColumnsWithTheUnitOfItsPoints)
{
    // The U header as it reads before its unit, built with the default coverage text.
    const QString u = QStringLiteral("Неопределённость U (%1), ").arg(TExcel_BCB::CoverageText());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Makes a row one that the program judged for the sensor: kind 1, with its limit equal to its
    // tolerance.
    const auto ownPoint = [](verification::ResultRow& r) {
        r.kind = 1;
        r.limit = r.tolerance;
    };
    // the table's header and its two points: deviation, tolerance, uncertainty
    const auto table = [](office::Document& doc, QStringList* header, QStringList* cells) {
        int c = 0, r = 0;
        if (!doc.Find(0, QStringLiteral("2.50"), &c, &r)) return false; // the first reference
        for (int k = 4; k <= 6; ++k)
            *header << doc.CellText(0, c + k, r - 1);
        for (int row = r; row <= r + 1; ++row)
            for (int k = 4; k <= 6; ++k)
                *cells << doc.CellText(0, c + k, row);
        return true;
    };
    const struct Case {
        const char* name;
        bool own[2]; // which of the two points the program judged for the sensor (else: archive)
        QString unit;
        QStringList cells;
    } cases[] = {
        {"the sensor's own points",
         {true, true},
         QStringLiteral("°С"),
         {QStringLiteral("0.00"), QStringLiteral("0.25"), QStringLiteral("0.05"), QStringLiteral("0.01"),
          QStringLiteral("0.25"), QStringLiteral("0.05")}},
        {"points from the archive",
         {false, false},
         QStringLiteral("%"),
         {QStringLiteral("0.00"), QStringLiteral("0.25"), QStringLiteral("—"), QStringLiteral("0.01"),
          QStringLiteral("0.25"), QStringLiteral("—")}},
        {"both",
         {true, false},
         QStringLiteral("°С / %"),
         {QStringLiteral("0.00 °С"), QStringLiteral("0.25 °С"), QStringLiteral("0.05 °С"), QStringLiteral("0.01 %"),
          QStringLiteral("0.25 %"), QStringLiteral("—")}},
    };
    // Points(2) gives errors 0.00 and 0.01 with tolerance 0.25 and U 0.05, and an archive row's U
    // is set to NaN and shows a dash. Where both kinds of row are mixed, the header names both
    // units and each value states its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        data.verificationType = 1;
        Points(2);
        for (int i = 0; i < 2; ++i) {
            if (c.own[i])
                ownPoint(results.rows[i]);
            else
                results.rows[i].uncertainty = nan; // the archive keeps none
        }
        ASSERT_EQ(Make(kTemperature, out.path()), 0) << messages.Texts().join(QLatin1Char(';')).toStdString();
        office::Document doc;
        ASSERT_TRUE(doc.Open(output));
        QStringList header, cells;
        ASSERT_TRUE(table(doc, &header, &cells));
        EXPECT_EQ(header, (QStringList{QStringLiteral("Отклонение, ") + c.unit, QStringLiteral("Допуск, ") + c.unit,
                                       u + c.unit}));
        EXPECT_EQ(cells, c.cells);
        EXPECT_FALSE(Joined(doc.UsedArea(0)).contains(QLatin1Char('&')));
    }

    // a calibration and the other kinds' tables: the same rule for their error and tolerance
    const struct Other {
        QString templateName;
        int kind;
        QString error;
    } others[] = {{kTemperatureCalibration, 1, QStringLiteral("Отклонение, ")},
                  {kPressure, 0, QStringLiteral("Погрешность, ")},
                  {kSecondaryCalibration, 2, QStringLiteral("Погрешность, ")}};
    for (const Other& o : others) {
        SCOPED_TRACE(o.templateName.toStdString());
        QTemporaryDir out;
        data.verificationType = o.kind;
        // The two calibration templates are filled as calibrations, the pressure template as a
        // verification.
        data.isCalibration = o.templateName == kTemperatureCalibration || o.templateName == kSecondaryCalibration;
        Points(2); // from the archive: % of the range
        ASSERT_EQ(Make(o.templateName, out.path()), 0);
        office::Document doc;
        ASSERT_TRUE(doc.Open(output));
        QStringList header, cells;
        ASSERT_TRUE(table(doc, &header, &cells));
        // The word before the unit differs by template. For archive points, which Points leaves
        // without a kind, the unit is % on every kind.
        EXPECT_EQ(header.mid(0, 2), (QStringList{o.error + QStringLiteral("%"), QStringLiteral("Допуск, %")}));
        EXPECT_EQ(cells.mid(0, 2), (QStringList{QStringLiteral("0.00"), QStringLiteral("0.25")}));
    }
    data.isCalibration = 0;

    // a user's template heading the columns with its own "°С": kept; a value in % says so
    QTemporaryDir own;
    const QString ownTemplate = own.filePath(QStringLiteral("Свой шаблон.xls"));
    {
        // The own template is the shipped temperature one stored under a new name, with its three
        // "&D1_ERR_UNITS" headers replaced by a literal "°С", so TemplateHeadsErrorUnits reports
        // false for it.
        office::Document doc;
        ASSERT_TRUE(doc.Open(kTemplates + QLatin1Char('/') + kTemperature));
        ASSERT_TRUE(doc.StoreAs(ownTemplate));
        const std::vector<std::pair<QString, QString>> literal = {
            {QStringLiteral("&D1_ERR_UNITS"), QStringLiteral("°С")}};
        ASSERT_EQ(doc.ReplaceTexts(0, literal), 3);
        ASSERT_TRUE(doc.Store());
        doc.Close();
    }
    ASSERT_FALSE(TExcel_BCB::TemplateHeadsErrorUnits(ownTemplate));
    data.verificationType = 1;
    Points(2);
    ownPoint(results.rows[0]);
    results.rows[1].uncertainty = nan;
    // With the template's own header kept, the sensor's point shows bare values and the archive
    // point states "%" on each value.
    TExcel_BCB maker(data, results, job, reports.path());
    ASSERT_EQ(maker.MakeProtocol(own.path(), QFileInfo(ownTemplate).fileName(), false, Amp()), 0);
    office::Document doc;
    ASSERT_TRUE(doc.Open(maker.OutputPath()));
    QStringList header, cells;
    ASSERT_TRUE(table(doc, &header, &cells));
    EXPECT_EQ(header,
              (QStringList{QStringLiteral("Отклонение, °С"), QStringLiteral("Допуск, °С"), u + QStringLiteral("°С")}));
    EXPECT_EQ(cells, (QStringList{QStringLiteral("0.00"), QStringLiteral("0.25"), QStringLiteral("0.05"),
                                  QStringLiteral("0.01 %"), QStringLiteral("0.25 %"), QStringLiteral("—")}));
}

// A missing template gives -16 and one message box. A reports folder under a plain file gives -19,
// with a text naming the folder and the reason. On a full small disk, -19 again names the folder
// and says there is no room, nothing is left in it, and nothing is handed to the desktop. That
// part is skipped when no small disk is available.
TEST_F(Protocols, FailuresAreReportedInTheErrorBox)
{
    EXPECT_EQ(Make(QStringLiteral("no such template.xls"), reports.path()), -16);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Ошибка создания протокола"));
    EXPECT_EQ(messages.Entries()[0].text, QStringLiteral("Файл шаблона не существует"));
    messages.Clear();
    // a reports folder that cannot exist (its parent is a file): the copy cannot be created
    const QString file = reports.filePath(QStringLiteral("a-file"));
    QFile(file).open(QIODevice::WriteOnly);
    // -19 means the copy could not be created; the message begins with the target path under the
    // file.
    EXPECT_EQ(Make(kPressure, file + QStringLiteral("/reports")), -19);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith(QStringLiteral("Невозможно создать файл протокола\n ") + file +
                                               QStringLiteral("/reports/")))
        << messages.Texts()[0].toStdString();
    EXPECT_TRUE(messages.Texts()[0].endsWith(QStringLiteral("\nПричина: папка не существует.")));
    EXPECT_TRUE(desktop.Opened().isEmpty());

    // a full disk: where and why, and no protocol left half made
    const QString disk = testsupport::SmallDiskFolder();
    if (disk.isEmpty()) return;
    QTemporaryDir reportsOnDisk(disk + QStringLiteral("/reports-XXXXXX"));
    ASSERT_TRUE(reportsOnDisk.isValid());
    messages.Clear();
    {
        testsupport::FullDisk full;
        ASSERT_TRUE(full.Full());
        EXPECT_EQ(Make(kPressure, reportsOnDisk.path()), -19);
    }
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith(QStringLiteral("Невозможно создать файл протокола\n ") +
                                               reportsOnDisk.path()));
    EXPECT_TRUE(messages.Texts()[0].endsWith(QStringLiteral("\nПричина: на диске нет места.")))
        << messages.Texts()[0].toStdString();
    EXPECT_TRUE(QDir(reportsOnDisk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(desktop.Opened().isEmpty());
}

// With the English interface the boxes of a run are English, while the protocol itself (its name,
// its verdicts and placeholders) is as Russian as ever.
TEST_F(Protocols, TheBoxesSpeakTheInterfacesLanguageAndTheProtocolStaysRussian)
{
    // With the English interface loaded, codes -1 to -19 each give a distinct text with no
    // Cyrillic letter, and the boxes of failing runs are in English. A successful run still names
    // the file, verdicts and decision rule in Russian.
    testsupport::ScopedEnglish english;
    ASSERT_TRUE(english.Loaded());
    // U+0400 to U+04FF, the Unicode Cyrillic block.
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList texts;
    for (int code = -1; code >= -19; --code) {
        const QString t = OOCalcAuto::ErrorText(code);
        EXPECT_FALSE(cyrillic.match(t).hasMatch()) << code << " " << t.toStdString();
        EXPECT_FALSE(texts.contains(t)) << code;
        texts << t;
    }
    // The same missing-template failure as above, now with the English caption and text.
    EXPECT_EQ(Make(QStringLiteral("no such template.xls"), reports.path()), -16);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Protocol creation error"));
    EXPECT_EQ(messages.Entries()[0].text, QStringLiteral("The template file does not exist"));
    messages.Clear();
    const QString file = reports.filePath(QStringLiteral("a-file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(Make(kPressure, file + QStringLiteral("/reports")), -19);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith(QStringLiteral("Cannot create the protocol file\n ") + file))
        << messages.Texts()[0].toStdString();
    EXPECT_TRUE(messages.Texts()[0].endsWith(QStringLiteral("\nReason: the folder does not exist.")))
        << messages.Texts()[0].toStdString();
    messages.Clear();

    QTemporaryDir out;
    Points(2);
    results.rows[1].pass = 0;
    ASSERT_EQ(Make(kPressure, out.path()), 0) << messages.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(messages.Entries().empty());
    EXPECT_TRUE(QFileInfo(output).fileName().startsWith(QStringLiteral("Протокол поверки №")));
    office::Document doc;
    ASSERT_TRUE(doc.Open(output));
    EXPECT_EQ(doc.SheetName(2), QStringLiteral("извещение 12_3 (к.1)"));
    const QString sheet = Joined(doc.UsedArea(0));
    EXPECT_TRUE(sheet.contains(QStringLiteral("не пригодно к применению")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("не соответствует")));
    EXPECT_TRUE(
        sheet.contains(QStringLiteral("Правило принятия решения: ") + TExcel_BCB::DecisionRuleText(data)));
    EXPECT_FALSE(sheet.contains(QStringLiteral("conform"))) << sheet.toStdString();
}

// The limits are cut to 2 s for connecting and 3 s for filling, and the office is frozen with
// SIGSTOP. The run must fail with -2 and the automation message, leave no output and open nothing.
// It must also end the frozen process and remove its profile.
TEST_F(Protocols, AHungOfficeEndsTheRunWithinItsLimitAndTheNextRunStartsAFreshOne)
{
    office::Session& session = office::Session::Shared();
    const office::TimeLimits saved = session.Limits();
    office::TimeLimits quick = saved;
    quick.connectMs = 2000;
    quick.fillMs = 3000;
    session.SetLimits(quick);
    ASSERT_EQ(session.Start(), office::StartOk);
    const int hung = session.Pid();
    const QString profile = session.Profile();
    ASSERT_GT(hung, 0);
    ASSERT_EQ(kill(hung, SIGSTOP), 0); // as a modal dialog or a stuck office would be
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Make(kPressure, reports.path()), -2);
    // 15 s leaves room above the 2 s and 3 s limits, while a run that waited on the frozen office
    // would exceed it.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Нет доступа к серверу автоматизации")});
    EXPECT_FALSE(QFileInfo::exists(output)); // no half-made protocol left in its place
    EXPECT_TRUE(desktop.Opened().isEmpty());
    EXPECT_FALSE(platform::ProcessExists(hung));
    EXPECT_FALSE(QFileInfo::exists(profile));
    session.SetLimits(saved);
    messages.Clear();
    // With the limits restored, a new process serves the next run rather than the frozen one.
    ASSERT_EQ(Make(kPressure, reports.path()), 0) << messages.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_GT(session.Pid(), 0);
    EXPECT_NE(session.Pid(), hung);
    // one office serves every run until it is shut down
    const int pid = session.Pid();
    // A second run of another kind reuses the same office process; ShutdownOffice then ends it and
    // removes its profile.
    ASSERT_EQ(Make(kTemperature, reports.path()), 0);
    EXPECT_EQ(session.Pid(), pid);
    const QString now = session.Profile();
    office::ShutdownOffice();
    EXPECT_FALSE(platform::ProcessExists(pid));
    EXPECT_FALSE(QFileInfo::exists(now));
    EXPECT_EQ(session.Start(), office::StartOk); // for the tests that follow
}

// An empty result list gives -1 without a message. SetUp() by hand restores the three points, and
// with the third argument true the run gives -2 with the automation message and leaves no file.
TEST_F(Protocols, NothingToReportAndNoExcel)
{
    results = verification::ResultList();
    EXPECT_EQ(Make(kPressure, reports.path()), -1);
    EXPECT_TRUE(messages.Entries().empty());
    SetUp();
    TExcel_BCB maker(data, results, job, reports.path());
    EXPECT_EQ(maker.MakeProtocol(kTemplates, kPressure, true, {}), -2);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Нет доступа к серверу автоматизации")});
    EXPECT_FALSE(QFileInfo::exists(maker.OutputPath()));
    // Office detection finds LibreOffice and no Excel.
    EXPECT_FALSE(DetectOfficeSuites().excel);
    EXPECT_TRUE(DetectOfficeSuites().libreOffice);
}

namespace {

// The output of a poppler tool ("" when it cannot be run).
QString Tool(const QString& program, const QStringList& args)
{
    // Waits up to 60 s. A program that cannot start, times out or exits with a nonzero code gives
    // an empty text.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Collapsed(const QString& s)
{
    // Collapses every run of whitespace, line breaks included, to one space and trims the ends, so
    // the spacing of the PDF's layout does not matter.
    return s.simplified();
}

} // namespace

// Every shipped template, filled by the protocol maker and made into a PDF from the stored file:
// A4 pages, each sheet's rows whole on one page with every cell's text (nothing cut at the page's
// edge or covered by a neighbour), a two-line address with both lines, and the footer naming the
// protocol and counting the pages.
TEST_F(Protocols, EveryShippedTemplatePrintsWholeOnA4WithItsFooter)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is needed";
    for (const QString& t :
         {kPressure, kTemperature, kSecondary, kPressureCalibration, kTemperatureCalibration, kSecondaryCalibration}) {
        SCOPED_TRACE(t.toStdString());
        QTemporaryDir out;
        // The folder is kept when LORIK_KEEP_PDF is set to a non-empty value.
        out.setAutoRemove(qEnvironmentVariableIsEmpty("LORIK_KEEP_PDF"));
        data.isCalibration = t.contains(QStringLiteral("калибровки")) ? 1 : 0;
        Points(12);
        std::vector<AmpField> amp = Amp();
        // The address gets a line break, so both of its lines must be found in the PDF.
        for (AmpField& f : amp)
            if (f.name == QStringLiteral("amp_CD_ADDRESS"))
                f.text = QStringLiteral("123456, г. Город, ул. Метрологическая, д. 1,\nкорпус 2, лаборатория 15");
        TExcel_BCB maker(data, results, job, out.path());
        ASSERT_EQ(maker.MakeProtocol(kTemplates, t, false, amp), 0) << messages.Texts().join(QLatin1Char(';')).toStdString();
        const QString protocol = maker.OutputPath();
        const QString pdf = out.filePath(QStringLiteral("протокол.pdf"));
        OOCalcAuto calc(false);
        // The PDF is exported from the stored protocol and handed to the desktop.
        ASSERT_EQ(calc.ExportPdf(protocol, pdf), 0);
        EXPECT_TRUE(desktop.Opened().contains(pdf));

        // With -f and -l, pdfinfo prints a size line for each page, and every counted page must be
        // A4.
        const QString info = Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("99"), pdf});
        const QRegularExpressionMatch pagesMatch = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        ASSERT_TRUE(pagesMatch.hasMatch()) << info.toStdString();
        const int pages = pagesMatch.captured(1).toInt();
        EXPECT_EQ(info.count(QRegularExpression(QStringLiteral("Page\\s+\\d+ size: .*\\(A4\\)"))), pages)
            << info.toStdString();
        QStringList pageTexts;
        // Each page is extracted on its own and must carry "Страница i из n" and the protocol
        // number, with no '&' left.
        for (int i = 1; i <= pages; ++i) {
            const QString n = QString::number(i);
            const QString text = Tool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                       pdf, QStringLiteral("-")});
            EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из %2").arg(i).arg(pages))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("№ П-17"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('&'))) << text.toStdString();
            pageTexts << Collapsed(text);
        }

        // Opened read-only, so the check cannot change the protocol it compares against.
        office::Document doc;
        ASSERT_TRUE(doc.OpenReadOnly(protocol));
        int cells = 0;
        for (int s = 0; s < doc.SheetCount(); ++s) {
            if (!doc.SheetVisible(s)) continue;
            const std::vector<QStringList> area = doc.UsedArea(s);
            for (size_t r = 0; r < area.size(); ++r) {
                // a wrapped cell (the table) may break between its words; any other keeps its lines
                std::vector<std::pair<QString, QStringList>> row; // cell text and what must be seen
                for (int c = 0; c < area[r].size(); ++c) {
                    const QString text = area[r][c];
                    if (text.trimmed().isEmpty()) continue;
                    // A wrapped cell must show each of its words, and a cell that is not wrapped
                    // each of its lines.
                    row.emplace_back(text, doc.FormatOf(s, c, int(r)).wrapped
                                               ? text.split(QRegularExpression(QStringLiteral("\\s+")),
                                                            Qt::SkipEmptyParts)
                                               : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                }
                if (row.empty()) continue;
                cells += int(row.size());
                // The texts of the row's cells that have some part missing from page p.
                auto missing = [&](int p) {
                    QStringList out;
                    for (const auto& [text, parts] : row)
                        for (const QString& part : parts)
                            if (!pageTexts[p].contains(Collapsed(part))) out << text;
                    return out;
                };
                // A row passes when one page shows all its parts. The page with the fewest missing
                // cells is kept, and the search stops as soon as a page misses none.
                QStringList best = missing(0);
                for (int p = 1; p < pages && !best.isEmpty(); ++p)
                    if (const QStringList m = missing(p); m.size() < best.size()) best = m;
                EXPECT_TRUE(best.isEmpty()) << "sheet " << s << " row " << r + 1 << ": not whole on one page: \""
                                            << best.join(QStringLiteral("\", \"")).toStdString() << '"';
            }
        }
        // Over 100 non-empty cells in all, so a document that lost its contents cannot pass.
        EXPECT_GT(cells, 100);
        doc.Close();
    }
}

// "PDF из протокола": the PDF is made from the protocol as the user left it (edited, and still
// open in their own office), under the name of its number and time; a protocol that is gone or a
// folder that cannot be written is an error with the file named.
TEST_F(Protocols, PdfIsMadeFromTheProtocolAsItIsNow)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is needed";
    // The made protocol is edited on both sheets and stored, and the lock file then stands for the
    // user's office still holding it open.
    ASSERT_EQ(Make(kPressure, reports.path()), 0);
    {
        office::Document doc;
        ASSERT_TRUE(doc.Open(output));
        for (int sheet : {0, 1}) { // the protocol and the certificate
            int c = 0, r = 0;
            ASSERT_TRUE(FindExact(doc, sheet, QStringLiteral("Иванов И.И."), &c, &r));
            ASSERT_TRUE(doc.SetText(sheet, c, r, QStringLiteral("Сидоров С.С.")));
        }
        ASSERT_TRUE(doc.Store());
    }
    // the user's own office holds it open for editing
    const QFileInfo fi(output);
    QFile lock(fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() + QLatin1Char('#'));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("Пользователь,user,host,13.12.2026 10:41,file:///home/user/.config/libreoffice/4;");
    lock.close();

    // ProtocolPdfPath puts the kind, the number and the time, with '-' between hours, minutes and
    // seconds, into a name beside the protocol.
    const QString pdf = ProtocolPdfPath(output, false, QStringLiteral("П-17"),
                                        QDateTime(QDate(2026, 12, 13), QTime(10, 41, 7)));
    EXPECT_EQ(pdf, reports.filePath(QStringLiteral("Протокол поверки №П-17 2026-12-13 10-41-07.pdf")));
    OOCalcAuto calc(false);
    // The export reads the file as stored. It leaves the user's lock and no ".part" file beside
    // it, and the PDF shows the new name rather than the old one.
    ASSERT_EQ(calc.ExportPdf(output, pdf), 0);
    EXPECT_TRUE(lock.exists()); // the user's lock stays
    const QString text = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров С.С."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Иванов И.И.")));
    EXPECT_EQ(desktop.Opened().last(), pdf);
    EXPECT_FALSE(QFileInfo::exists(fi.absolutePath() + QStringLiteral("/.") + QFileInfo(pdf).fileName() +
                                   QStringLiteral(".part")));

    // A missing protocol gives -5, and the error text followed by LastErrorDetail names the file.
    // A target folder that cannot be written gives -19, with a detail starting with the target
    // path.
    EXPECT_EQ(calc.ExportPdf(reports.filePath(QStringLiteral("нет такого.xls")), pdf), -5);
    EXPECT_EQ(OOCalcAuto::ErrorText(-5) + calc.LastErrorDetail(),
              QStringLiteral("Невозможно открыть файл ") + reports.filePath(QStringLiteral("нет такого.xls")));
    EXPECT_EQ(calc.ExportPdf(output, QStringLiteral("/proc/нельзя/протокол.pdf")), -19);
    EXPECT_TRUE(calc.LastErrorDetail().startsWith(QStringLiteral(" /proc/нельзя/протокол.pdf")));
}

TEST(ProtocolPdf, NameCarriesKindNumberAndTime)
{
    QTemporaryDir dir;
    const QString protocol = dir.filePath(QStringLiteral("Протокол поверки №12_3 .xls"));
    const QDateTime at(QDate(2026, 12, 13), QTime(9, 5, 3));
    const struct {
        bool calibration;
        const char* number;
        const char* name;
    } cases[] = {
        {false, "123", "Протокол поверки №123 2026-12-13 09-05-03.pdf"},
        {true, " 45/2026 ", "Протокол калибровки №45_2026 2026-12-13 09-05-03.pdf"},
        {false, "a:b*c?\"d<e>f|g\\h", "Протокол поверки №a_b_c__d_e_f_g_h 2026-12-13 09-05-03.pdf"},
        {false, "", "Протокол поверки 2026-12-13 09-05-03.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtocolPdfPath(protocol, c.calibration, QString::fromUtf8(c.number), at),
                  dir.filePath(QString::fromUtf8(c.name)));
    // made twice in one second: the first is kept
    QFile(dir.filePath(QString::fromUtf8(cases[0].name))).open(QIODevice::WriteOnly);
    EXPECT_EQ(ProtocolPdfPath(protocol, false, QStringLiteral("123"), at),
              dir.filePath(QStringLiteral("Протокол поверки №123 2026-12-13 09-05-03 (2).pdf")));
}

// The office brought up a step at a time (the results page's timer) is the one the next protocol
// finds: ready within the connect limit, and Start() reuses it without starting another.
TEST_F(Protocols, WarmUpBringsUpTheOfficeTheNextRunUses)
{
    // After ShutdownOffice, WarmUp is polled every 100 ms within the connect limit. It returns 0
    // while the office is pending and 1 once it is ready, and 1 again when called after that.
    // Start then reuses that process, with the same pid and a LastStartMs of 0, and a protocol is
    // made with it.
    office::ShutdownOffice();
    office::Session& session = office::Session::Shared();
    QElapsedTimer clock;
    clock.start();
    int state = 0;
    while ((state = session.WarmUp()) == 0 && clock.elapsed() < session.Limits().connectMs)
        QThread::msleep(100);
    ASSERT_EQ(state, 1);
    const int pid = session.Pid();
    EXPECT_TRUE(session.Running());
    EXPECT_EQ(session.WarmUp(), 1);
    ASSERT_EQ(session.Start(), office::StartOk);
    EXPECT_EQ(session.Pid(), pid);
    EXPECT_EQ(session.LastStartMs(), 0);
    EXPECT_EQ(Make(kPressure, reports.path()), 0);
}
