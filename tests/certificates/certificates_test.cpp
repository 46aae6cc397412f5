// The digital calibration certificate beside a protocol: valid against the schema (xmllint) for
// every kind, verification and calibration and decision rule; the points read back equal to the
// rows (through the reader and through `lorikctl dcc`); units outside the SI beside kilopascals;
// unknown U; Cyrillic texts; the detached signature checked by `openssl cms -verify`.
#include "certificates/beside.h"
#include "certificates/dccreader.h"
#include "certificates/dccwriter.h"
#include "certificates/dsiunits.h"
#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "tests/support/scoped_env.h"
#include "tests/verification/scoped_english.h"
#include "verification/point.h"
#include "verification/verdict.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace certificates;
using verification::DecisionRule;
using verification::ResultList;
using verification::ResultRow;

namespace {

// The schema path is fixed at build time from LORIK_SOURCE_DIR; REQUIRE_SCHEMA skips a test when
// no file is there.
QString SchemaPath()
{
    return QStringLiteral(LORIK_SOURCE_DIR "/../shared/reference/dcc/dcc.xsd");
}

// xmllint's verdict on `file` against the schema; "" when valid, else what it said.
QString SchemaErrors(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--noout"), QStringLiteral("--schema"), SchemaPath(), file});
    // The wait is bounded at 60 s; a hang returns a non-empty text, so the comparisons with an
    // empty string fail instead of blocking.
    if (!p.waitForFinished(60000)) return QStringLiteral("xmllint did not finish");
    // Only a normal exit with code 0 counts as valid; any other outcome returns whatever xmllint
    // wrote to its standard error.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return QString::fromUtf8(p.readAllStandardError());
}

// Skips the test, instead of failing it, when the schema or xmllint is missing; GTEST_SKIP returns
// from the test body, and do/while(0) lets the macro stand as one statement before a semicolon.
#define REQUIRE_SCHEMA()                                                                                     \
    do {                                                                                                     \
        if (!QFileInfo::exists(SchemaPath()))                                                                \
            GTEST_SKIP() << "no DCC schema at " << SchemaPath().toStdString();                               \
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())                             \
            GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";                                      \
    } while (0)

// One parameter set: name becomes the test's suffix, and kind indexes MakeProtocol's setups, which
// the case names call pressure (0), temperature (1) and secondary (2).
struct Case {
    const char* name;
    int kind;
    bool calibration;
    DecisionRule rule;
};

// A record and list as the procedure leaves them: five points of one kind judged by one rule, one
// of them near the limit (the guard band decides it) and one well outside.
struct Made {
    // The record and the list are held by unique_ptr so that the raw pointers Input hands out stay
    // valid when a Made is returned or moved.
    std::unique_ptr<reports::ProtocolData> data = std::make_unique<reports::ProtocolData>();
    std::unique_ptr<ResultList> list = std::make_unique<ResultList>();
    // Name and text pairs for the amp_ fields, passed to the writer through CertificateInput::amp.
    std::vector<std::pair<QString, QString>> amp;
};

// A non-empty units argument replaces the device's measuring units for the chosen kind, while the
// tolerance and range stay as the kind sets them.
Made MakeProtocol(int kind, bool calibration, DecisionRule rule, const QString& units = {})
{
    Made m;
    reports::ProtocolData& d = *m.data;
    d.verificationType = kind;
    d.isCalibration = calibration ? 1 : 0;
    d.decisionRule = int(rule);
    d.inspectionPassed = 1;
    // Conditions, number and date are set as texts, as the report page would hold them.
    platform::SetText(d.airTemperature, u"21.5");
    platform::SetText(d.airHumidity, u"48");
    platform::SetText(d.airPressure, u"751");
    platform::SetText(d.protocolNumber, u"П-17/2026");
    platform::SetText(d.protocolDate, u"11.12.2026");
    platform::SetText(d.auxEquipment, u"ЛОРИК зав.№2231, калибратор температуры КТ-650 зав.№12");
    d.pressureStandardClass = 1;
    d.errorCoefficient = 1;
    struct KindSetup {
        const char16_t *units, *signal, *input;
        float low, high, tolerance, u;
    };
    // For each kind: units, signal units, input units, range low and high, tolerance and U.
    const KindSetup setups[3] = {{u"кПа", u"мА", u"", 0, 1000, 0.5f, 0.8f},
                                 {u"°C", u"Ом", u"", -50, 400, 0.6f, 0.12f},
                                 {u"°C", u"мА", u"мВ", 0, 600, 0.25f, 0.3f}};
    // Only kinds 0 to 2 have a setup.
    const KindSetup& s = setups[kind];
    platform::SetText(d.device.units, units.isEmpty() ? QString::fromUtf16(s.units) : units);
    platform::SetText(d.device.signalUnits, s.signal);
    platform::SetText(d.device.inputUnits, s.input);
    d.device.rangeLow = s.low;
    d.device.rangeHigh = s.high;
    d.device.signalLow = 4;
    d.device.signalHigh = 20;
    d.device.used = 1;
    // errors as fractions of the tolerance: clear pass, pass, near the limit, just over, far over
    const float shares[5] = {0.1f, -0.5f, 0.9f, -1.05f, 3.0f};
    const float span = s.high - s.low;
    for (int i = 0; i < 5; ++i) {
        ResultRow r;
        r.kind = kind;
        r.rule = int(rule);
        // References spread evenly over the range, shifted by 0.125: for pressure, 0 to 1000 gives
        // 0.125, 250.125, 500.125, 750.125 and 1000.125.
        r.reference = s.low + span * float(i) / 4.0f + 0.125f;
        r.tolerance = s.tolerance;
        r.limit = verification::ConformityLimit(kind, r.tolerance, d.errorCoefficient);
        r.error = shares[i] * r.tolerance;
        // For temperature the error adds to the reading directly; otherwise it is a percent of
        // span. Pressure point 2 has error 0.9×0.5 = 0.45 and reads 500.125 + 0.45×1000/100 =
        // 504.625.
        const float inReadings = kind == verification::KindTemperature ? r.error : r.error * span / 100.0f;
        r.measured = r.reference + inReadings;
        // Signals step through 4, 8, 12, 16 and 20 mA; each measured signal is offset by 0.0123
        // times the point's index, so no two differ by the same amount.
        r.referenceSignal = 4 + 16 * float(i) / 4.0f;
        r.measuredSignal = r.referenceSignal + 0.0123f * float(i);
        r.rangeLow = s.low;
        r.rangeHigh = s.high;
        r.uncertainty = s.u;
        r.coverage = 2;
        r.method = int(verification::UncertaintyMethod::Documented);
        // U is converted to the error's unit; the first argument is 1 only for kind 1, the kind
        // whose errors are in degrees.
        const float uError =
            verification::UncertaintyInErrorUnit(kind == 1 ? 1 : 0, r.uncertainty, r.rangeLow, r.rangeHigh);
        // pass comes from the same Conforms the product uses, so the words the certificate states
        // can be checked against ConformityWord of these rows.
        r.pass = verification::Conforms(r.error, r.limit, uError, rule) ? 1 : 0;
        verification::AppendRow(*m.list, r);
    }
    // The record's point count must agree with the list that AppendRow filled.
    d.pointCount = m.list->count;
    const auto amp = [&m](const char* name, const char16_t* text) {
        m.amp.emplace_back(QString::fromLatin1(name), QString::fromUtf16(text));
    };
    amp("amp_D1_OWNER", u"АО «Нефтехимзавод»");
    amp("amp_D1_NAME", kind == 0   ? u"Датчик давления"
                       : kind == 1 ? u"Термопреобразователь сопротивления"
                                   : u"Измеритель-регулятор");
    amp("amp_D1_TYPE", u"ДД-100");
    amp("amp_D1_SERIAL", u"А-1234");
    amp("amp_D1_INV", u"ИН-77");
    amp("amp_D1_MANUF", u"ООО «Прибор»");
    amp("amp_D1_MODEL", u"ДД-100-М");
    amp("amp_D1_TAG", u"PT-101А");
    amp("amp_VR_D1_DOC", u"МП 12-2020 «Датчики. Методика поверки»");
    amp("amp_CD_DATE", u"11.12.2026");
    amp("amp_D1_SH_NUM", u"П-17/2026");
    amp("amp_CD_VERIF_POS", u"Инженер-метролог");
    amp("amp_CD_CHEF_POS", u"Начальник лаборатории");
    amp("amp_CD_VERIF", u"Иванов И. И.");
    amp("amp_CD_CHEF", u"Петров П. П.");
    // The "&" and angle brackets in the organisation's name test XML escaping, which
    // CyrillicTextsAsTyped checks.
    amp("amp_CD_ORG", u"ООО «Метрология & Ко» <лаборатория>");
    amp("amp_CD_CRT_NUM", u"RA.RU.311234");
    amp("amp_CD_ADDRESS", u"г. Казань, ул. Лесная, д. 5");
    return m;
}

CertificateInput Input(const Made& m)
{
    CertificateInput in;
    // The input points into the Made, so the Made must outlive every use of the input.
    in.data = m.data.get();
    in.results = m.list.get();
    in.amp = m.amp;
    in.softwareRelease = QStringLiteral("2.3");
    return in;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes, which ReadDcc reports as NotXml.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A cell of `lorikctl dcc` as a float ("-": none).
float CellValue(const QString& cell)
{
    if (cell == QLatin1String("-")) return NAN;
    double v = 0;
    const std::string s = cell.toStdString();
    // A cell that is not wholly a number becomes -12345, a value no row holds, so the comparison
    // fails and shows the case instead of passing by chance.
    return platform::ScanDouble(s.c_str(), &v) == int(s.size()) ? float(v) : -12345.0f;
}

class EveryCase : public ::testing::TestWithParam<Case> {};

// Written beside the protocol, valid against the schema, and every point's numbers, U, k and
// conformity read back as the rows hold them, through the reader and through lorikctl.
TEST_P(EveryCase, WritesAValidCertificateThatReadsBackAsTheRows)
{
    REQUIRE_SCHEMA();
    const Case& c = GetParam();
    const Made m = MakeProtocol(c.kind, c.calibration, c.rule);
    QTemporaryDir dir;
    // A Cyrillic name containing '№' and a space before the extension checks that only the
    // extension changes.
    const QString protocol = dir.filePath(QStringLiteral("Протокол поверки №А-1234 .xls"));
    platform::ScopedMessageRecorder messages;
    CertificateBeside beside;
    // A CertificateBeside built without signing settings writes no signature and raises no
    // message.
    const CertificateBeside::Outcome out = beside.Write(Input(m), protocol);
    ASSERT_EQ(out.certificate, dir.filePath(QStringLiteral("Протокол поверки №А-1234 .xml")));
    EXPECT_TRUE(out.signature.isEmpty());
    EXPECT_TRUE(messages.Entries().empty());
    EXPECT_EQ(SchemaErrors(out.certificate), QString());

    DccDocument doc;
    ASSERT_EQ(ReadDcc(ReadAll(out.certificate), &doc), DccRead::Ok);
    EXPECT_EQ(doc.identifier, QStringLiteral("П-17/2026"));
    // The protocol's dd.mm.yyyy date comes back in ISO form.
    EXPECT_EQ(doc.beginDate, QStringLiteral("2026-12-11"));
    EXPECT_EQ(doc.serial, QStringLiteral("А-1234"));
    EXPECT_EQ(doc.manufacturer, QStringLiteral("ООО «Прибор»"));
    EXPECT_EQ(doc.model, QStringLiteral("ДД-100-М"));
    EXPECT_TRUE(
        doc.result.startsWith(c.calibration ? QStringLiteral("Калибровка") : QStringLiteral("Поверка")));
    EXPECT_TRUE(doc.decisionRule.contains(c.rule == DecisionRule::GuardBand
                                              ? QStringLiteral("защитная полоса")
                                              : QStringLiteral("простая приёмка")));
    ASSERT_EQ(int(doc.points.size()), m.list->count);
    for (int i = 0; i < m.list->count; ++i) {
        const ResultRow& r = m.list->rows[i];
        const DccPoint& p = doc.points[size_t(i)];
        SCOPED_TRACE(i);
        // Exact equality: each float written as text must read back bit for bit.
        EXPECT_EQ(p.reference, r.reference);
        EXPECT_EQ(p.referenceSignal, r.referenceSignal);
        EXPECT_EQ(p.measured, r.measured);
        EXPECT_EQ(p.measuredSignal, r.measuredSignal);
        EXPECT_EQ(p.error, r.error);
        EXPECT_EQ(p.tolerance, r.tolerance);
        EXPECT_EQ(p.limit, r.limit);
        EXPECT_EQ(p.uncertainty, r.uncertainty);
        EXPECT_EQ(p.coverage, r.coverage);
        // Every row has k = 2 here, and each point must state 0.9545 as its coverage probability.
        EXPECT_FLOAT_EQ(p.probability, 0.9545f);
        EXPECT_EQ(p.conformity, ConformityWord(r));
        // Temperature errors are in degrees Celsius; the errors of the other kinds are percent of
        // span.
        EXPECT_EQ(p.errorUnit, c.kind == 1 ? QStringLiteral("\\degreecelsius") : QStringLiteral("\\percent"));
    }
    // the near point: simple acceptance passes it, the guard band does not (within the limit)
    EXPECT_EQ(doc.points[2].conformity,
              c.rule == DecisionRule::GuardBand ? QStringLiteral("conditionalPass") : QStringLiteral("pass"));
    // Point 4, at three times the tolerance, fails under either rule.
    EXPECT_EQ(doc.points[4].conformity, QStringLiteral("fail"));

    // the command-line client prints the same numbers
    QProcess ctl;
    // lorikctl is taken from the build's binary folder; on a non-zero exit its standard error is
    // printed with the failure.
    ctl.start(QStringLiteral(LORIK_BIN_DIR "/lorikctl"), {QStringLiteral("dcc"), out.certificate});
    ASSERT_TRUE(ctl.waitForFinished(30000));
    ASSERT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().constData();
    const QStringList lines =
        QString::fromUtf8(ctl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Rows are found relative to the header line, so any lines printed before it do not shift
    // them.
    const qsizetype header = lines.indexOf(
        QStringLiteral("point\treference\tmeasured\tunit\terror\tlimit\terror unit\tU\tk\tconformity"));
    ASSERT_GE(header, 0);
    EXPECT_TRUE(lines.contains(QStringLiteral("certificate\tП-17/2026")));
    EXPECT_TRUE(lines.contains(QStringLiteral("dates\t2026-12-11\t2026-12-11")));
    EXPECT_TRUE(lines.contains(QStringLiteral("serial\tА-1234")));
    // Exactly one line per point must follow the header.
    ASSERT_EQ(lines.size() - header - 1, m.list->count);
    for (int i = 0; i < m.list->count; ++i) {
        const ResultRow& r = m.list->rows[i];
        const QStringList cells = lines[header + 1 + i].split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 10) << lines[header + 1 + i].toStdString();
        EXPECT_EQ(CellValue(cells[1]), r.reference) << i;
        EXPECT_EQ(CellValue(cells[2]), r.measured) << i;
        // The unit cell is the DSI form of the device's units, the same for every row.
        EXPECT_EQ(cells[3], DsiUnitOf(platform::GetText(m.data->device.units)).unit);
        EXPECT_EQ(CellValue(cells[4]), r.error) << i;
        EXPECT_EQ(CellValue(cells[5]), r.limit) << i;
        EXPECT_EQ(CellValue(cells[7]), r.uncertainty) << i;
        EXPECT_EQ(CellValue(cells[8]), r.coverage) << i;
        EXPECT_EQ(cells[9], ConformityWord(r)) << i;
    }
}

// Every kind, with verification and calibration under both rules, gives 12 cases; the last lambda
// turns each Case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    KindsModesRules, EveryCase,
    ::testing::Values(Case{"pressure_verification_simple", 0, false, DecisionRule::SimpleAcceptance},
                      Case{"pressure_verification_guard", 0, false, DecisionRule::GuardBand},
                      Case{"pressure_calibration_simple", 0, true, DecisionRule::SimpleAcceptance},
                      Case{"pressure_calibration_guard", 0, true, DecisionRule::GuardBand},
                      Case{"temperature_verification_simple", 1, false, DecisionRule::SimpleAcceptance},
                      Case{"temperature_verification_guard", 1, false, DecisionRule::GuardBand},
                      Case{"temperature_calibration_simple", 1, true, DecisionRule::SimpleAcceptance},
                      Case{"temperature_calibration_guard", 1, true, DecisionRule::GuardBand},
                      Case{"secondary_verification_simple", 2, false, DecisionRule::SimpleAcceptance},
                      Case{"secondary_verification_guard", 2, false, DecisionRule::GuardBand},
                      Case{"secondary_calibration_simple", 2, true, DecisionRule::SimpleAcceptance},
                      Case{"secondary_calibration_guard", 2, true, DecisionRule::GuardBand}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The text of the si:value elements in document order.
QStringList SiValues(const QByteArray& xml)
{
    // Scans the bytes as text, without parsing XML; each value runs from the opening tag to the
    // next closing tag.
    QStringList out;
    qsizetype from = 0;
    const QByteArray open = "<si:value>", close = "</si:value>";
    while ((from = xml.indexOf(open, from)) >= 0) {
        from += open.size();
        out << QString::fromUtf8(xml.mid(from, xml.indexOf(close, from) - from));
    }
    return out;
}

// A reading in kgf/cm² goes beside its value in kilopascals: the hybrid holds both, U and k in each.
TEST(Certificate, PressureOutsideTheSiGoesBesideKilopascals)
{
    REQUIRE_SCHEMA();
    // kgf/cm² on a pressure kind; only row 0 is kept below, set to round values.
    Made m = MakeProtocol(0, false, DecisionRule::SimpleAcceptance, QStringLiteral("кгс/см2"));
    // A count of 1 hides the remaining rows from the writer.
    m.list->count = 1;
    ResultRow& r = m.list->rows[0];
    r.reference = 10.0f;
    r.measured = 10.02f;
    r.uncertainty = 0.01f;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.xml"));
    // WriteDcc builds the bytes in memory; the file exists only so that xmllint can read it.
    const QByteArray xml = WriteDcc(Input(m));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    EXPECT_EQ(SchemaErrors(file), QString());
    EXPECT_TRUE(xml.contains("<si:unit>|kgf\\centi\\metre\\tothe{-2}</si:unit>"));
    // reference and measured value: kPa first, then kgf/cm²
    const QStringList values = SiValues(xml);
    // Each kPa value is the product formed in double and rounded to float; the writer must produce
    // the same text, for example 10 × 98.0665 for the reference.
    EXPECT_TRUE(values.contains(FloatText(float(10.0 * 98.0665f))));
    EXPECT_TRUE(values.contains(FloatText(float(double(10.02f) * double(98.0665f)))));
    EXPECT_TRUE(xml.contains(QByteArray(QByteArray("<si:uncertainty>") +
                                        FloatText(float(double(0.01f) * double(98.0665f))).toUtf8() +
                                        QByteArray("</si:uncertainty>"))));
    EXPECT_EQ(xml.count("<si:hybrid>"),
              3); // reference, measured value, air pressure; signals and error are SI
    DccDocument doc;
    ASSERT_EQ(ReadDcc(xml, &doc), DccRead::Ok);
    ASSERT_EQ(doc.points.size(), 1u);
    EXPECT_EQ(doc.points[0].reference, 10.0f);
    EXPECT_EQ(doc.points[0].measured, 10.02f);
    EXPECT_EQ(doc.points[0].uncertainty, 0.01f);
    // The reader returns the reading in the device's own unit, not in kilopascals.
    EXPECT_EQ(doc.points[0].unit, QStringLiteral("|kgf\\centi\\metre\\tothe{-2}"));
    // the atmospheric pressure of the conditions is in mm Hg: beside kPa too
    EXPECT_TRUE(xml.contains("<si:unit>|mmHg</si:unit>"));
    // The air pressure of 751, from MakeProtocol, times the test's mm Hg factor, rounded to float.
    EXPECT_TRUE(values.contains(FloatText(float(751.0 * double(0.13332237f)))));
}

// Each unit text maps to its DSI form. Two spellings of °C both become degrees Celsius,
// surrounding spaces are ignored, and an unknown unit gives an empty DSI unit while still counting
// as SI.
TEST(Certificate, UnitsInDsi)
{
    const struct {
        const char16_t* text;
        const char* unit;
        bool si;
    } cases[] = {
        {u"°C", "\\degreecelsius", true},
        {u"°С", "\\degreecelsius", true},
        {u"кПа", "\\kilo\\pascal", true},
        {u"МПа", "\\mega\\pascal", true},
        {u" мА ", "\\milli\\ampere", true},
        {u"мВ", "\\milli\\volt", true},
        {u"Ом", "\\ohm", true},
        {u"В", "\\volt", true},
        {u"%", "\\percent", true},
        {u"кгс/см2", "|kgf\\centi\\metre\\tothe{-2}", false},
        {u"мм.рт.ст.", "|mmHg", false},
        {u"бар", "|bar", false},
        {u"psi", "|psi", false},
        {u"атм", "|at", false},
        {u"попугаи", "", true},
    };
    for (const auto& c : cases) {
        const DsiUnit u = DsiUnitOf(QString::fromUtf16(c.text));
        EXPECT_EQ(u.unit, QString::fromLatin1(c.unit)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(u.si, c.si) << QString::fromUtf16(c.text).toStdString();
        if (!c.si) {
            // A unit outside the SI needs a positive factor to kilopascals for the hybrid value.
            EXPECT_GT(u.toKiloPascal, 0);
        }
    }
}

// A point without U states none (and says so); a U without a stated k is a quantity of its own.
TEST(Certificate, UnknownUAndUWithoutCoverage)
{
    REQUIRE_SCHEMA();
    Made m = MakeProtocol(2, false, DecisionRule::GuardBand);
    // Row 0 has neither U nor k, and its pass flag is cleared to match.
    m.list->rows[0].uncertainty = NAN;
    m.list->rows[0].coverage = 0;
    m.list->rows[0].pass = 0;
    m.list->rows[1].coverage = 0;   // U known, no k stated
    m.list->rows[3].measured = NAN; // a reading that never came
    QTemporaryDir dir;
    platform::ScopedMessageRecorder messages;
    const CertificateBeside::Outcome out =
        CertificateBeside().Write(Input(m), dir.filePath(QStringLiteral("x.xls")));
    ASSERT_FALSE(out.certificate.isEmpty());
    EXPECT_EQ(SchemaErrors(out.certificate), QString());
    const QByteArray xml = ReadAll(out.certificate);
    EXPECT_TRUE(xml.contains(QStringLiteral("неопределённость не оценена").toUtf8()));
    EXPECT_TRUE(xml.contains("refType=\"lorik_expandedUncertainty\""));
    // Rows 2 to 4 carry an expanded uncertainty on both the measured value and the error, which
    // makes 6, minus the missing reading of row 3, giving 5. Row 0 has no U, and row 1's U without
    // k goes under its own refType.
    EXPECT_EQ(xml.count("<si:expandedUnc>"),
              2 * (m.list->count - 2) - 1); // measured and error; none for a missing reading
    DccDocument doc;
    ASSERT_EQ(ReadDcc(xml, &doc), DccRead::Ok);
    EXPECT_TRUE(std::isnan(doc.points[0].uncertainty));
    EXPECT_EQ(doc.points[0].coverage, 0);
    EXPECT_EQ(doc.points[1].uncertainty, m.list->rows[1].uncertainty);
    EXPECT_EQ(doc.points[1].coverage, 0);
    EXPECT_TRUE(std::isnan(doc.points[3].measured));
    EXPECT_EQ(doc.points[3].error, m.list->rows[3].error);
}

// Each point names the k of its U: a GUM budget's (Student's t) beside the documented k = 2; the
// method is declared.
TEST(Certificate, TheMethodAndCoverageOfEachPoint)
{
    // Rows 0 and 1 use the GUM method with their own k; row 2 keeps the documented k = 2.
    Made m = MakeProtocol(1, true, DecisionRule::GuardBand);
    m.list->rows[0].method = int(verification::UncertaintyMethod::Gum);
    m.list->rows[0].coverage = 2.87f;
    m.list->rows[1].method = int(verification::UncertaintyMethod::Gum);
    m.list->rows[1].coverage = 2.0f;
    const QByteArray xml = WriteDcc(Input(m));
    EXPECT_TRUE(xml.contains("<dcc:norm>JCGM 100:2008</dcc:norm>"));
    EXPECT_TRUE(xml.contains(QStringLiteral("документированным бюджетам калибратора").toUtf8()));
    EXPECT_TRUE(xml.contains(QStringLiteral("по бюджету точки (GUM)").toUtf8()));
    // A coverage factor of 2.87 is written in its shortest text.
    EXPECT_TRUE(xml.contains("<si:coverageFactor>2.87</si:coverageFactor>"));
    DccDocument doc;
    ASSERT_EQ(ReadDcc(xml, &doc), DccRead::Ok);
    EXPECT_EQ(doc.points[0].coverage, 2.87f);
    EXPECT_EQ(doc.points[1].coverage, 2.0f);
    EXPECT_EQ(doc.points[2].coverage, 2.0f);

    // only the documented method: no GUM declared
    for (int i = 0; i < m.list->count; ++i)
        m.list->rows[i].method = int(verification::UncertaintyMethod::Documented);
    // With no GUM rows, the JCGM 100 norm is no longer declared.
    EXPECT_FALSE(WriteDcc(Input(m)).contains("JCGM 100"));
}

// The user's texts go in as typed (Cyrillic, quotes, "&" and "<"), in UTF-8; the program's own texts
// carry English beside them.
TEST(Certificate, CyrillicTextsAsTyped)
{
    REQUIRE_SCHEMA();
    const Made m = MakeProtocol(1, false, DecisionRule::SimpleAcceptance);
    CertificateInput in = Input(m);
    // The temperature calibrator's model, with its '№', must appear as typed.
    in.temperatureCalibrator = QStringLiteral("КТ-500 №3");
    const QByteArray xml = WriteDcc(in);
    ASSERT_FALSE(xml.isEmpty());
    // The certificate is declared UTF-8, and its Cyrillic texts are written unescaped.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Only the XML metacharacters are escaped: "&" and both angle brackets in the organisation's
    // name.
    EXPECT_TRUE(xml.contains(QStringLiteral("ООО «Метрология &amp; Ко» &lt;лаборатория&gt;").toUtf8()));
    EXPECT_TRUE(xml.contains(QStringLiteral("<dcc:content lang=\"ru\">Иванов И. И.</dcc:content>").toUtf8()));
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<dcc:norm>МП 12-2020 «Датчики. Методика поверки»</dcc:norm>").toUtf8()));
    EXPECT_TRUE(xml.contains("<dcc:content lang=\"en\">Verification of a temperature sensor</dcc:content>"));
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<dcc:calibrationLaboratoryCode>RA.RU.311234</dcc:calibrationLaboratoryCode>")
            .toUtf8()));
    // the calibrator's serial from its line, the rest of the list as listed equipment
    EXPECT_TRUE(xml.contains("<dcc:value>2231</dcc:value>"));
    EXPECT_TRUE(xml.contains(QStringLiteral("калибратор температуры КТ-650 зав.№12").toUtf8()));
    EXPECT_TRUE(xml.contains(QStringLiteral("<dcc:model>КТ-500 №3</dcc:model>").toUtf8()));
    DccDocument doc;
    ASSERT_EQ(ReadDcc(xml, &doc), DccRead::Ok);
    // The item is the device's name followed by its type from amp_D1_TYPE.
    EXPECT_EQ(doc.item, QStringLiteral("Термопреобразователь сопротивления ДД-100"));
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("т.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    EXPECT_EQ(SchemaErrors(f.fileName()), QString());
}

// The day of the work is the protocol's, in the report page's form or as the archive page copies a
// calibrator's record; the day the certificate is written only where the protocol states none.
TEST(Certificate, TheDayOfTheWorkIsTheProtocols)
{
    // Each stated text with the start date expected from it: the dotted and ISO forms parse, while
    // an empty or unparsable text falls back to in.made.
    struct Row {
        const char16_t* stated;
        QDate expected;
    } rows[] = {
        {u"11.12.2026", QDate(2026, 12, 11)},
        {u"2025-03-04", QDate(2025, 3, 4)},
        {u"", QDate(2026, 12, 20)},
        {u"4 марта", QDate(2026, 12, 20)},
    };
    for (const Row& r : rows) {
        Made m = MakeProtocol(0, false, DecisionRule::SimpleAcceptance);
        for (auto& [name, text] : m.amp)
            if (name == QStringLiteral("amp_CD_DATE")) text = QString::fromUtf16(r.stated);
        platform::SetText(m.data->protocolDate, u""); // the report page's field alone
        CertificateInput in = Input(m);
        // The writing day, used only when the stated text gives none.
        in.made = QDate(2026, 12, 20);
        DccDocument doc;
        ASSERT_EQ(ReadDcc(WriteDcc(in), &doc), DccRead::Ok);
        EXPECT_EQ(doc.beginDate, r.expected.toString(Qt::ISODate)) << QString::fromUtf16(r.stated).toStdString();
    }
}

// Numbers never follow the user's locale.
TEST(Certificate, NumbersWithAPointUnderACommaLocale)
{
    // Switches to a locale that uses a comma decimal; the test is skipped when none is installed.
    testsupport::ScopedCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(FloatText(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(FloatText(-1234.5f), QStringLiteral("-1234.5"));
    EXPECT_EQ(FloatText(2.87f), QStringLiteral("2.87"));
    const Made m = MakeProtocol(0, false, DecisionRule::SimpleAcceptance);
    DccDocument doc;
    ASSERT_EQ(ReadDcc(WriteDcc(Input(m)), &doc), DccRead::Ok);
    // A full round trip under that locale must read back the same float.
    EXPECT_EQ(doc.points[1].measured, m.list->rows[1].measured);
}

// A verification states the protocol's verdict: fit for use when the inspections passed and every
// point conforms; a calibration states none.
TEST(Certificate, TheVerdictOfAVerification)
{
    const struct {
        const char* name;
        bool calibration;
        int inspection;
        // The first 2 rows conform, while the first 5 include the failing points at -1.05 and 3.0
        // times the tolerance.
        int points;          // the first `points` rows (all conforming)
        const char* verdict; // "" none
    } cases[] = {
        {"fit", false, 1, 2, "pass"},
        {"a point does not conform", false, 1, 5, "fail"},
        {"an inspection failed", false, 0, 2, "fail"},
        {"calibration", true, 1, 2, ""},
    };
    for (const auto& c : cases) {
        Made m = MakeProtocol(0, c.calibration, DecisionRule::SimpleAcceptance);
        m.data->inspectionPassed = c.inspection;
        m.list->count = c.points;
        const QByteArray xml = WriteDcc(Input(m));
        // The verdict is found by its refType; a calibration must state none.
        const bool stated = xml.contains("refType=\"lorik_verdict\"");
        EXPECT_EQ(stated, *c.verdict != 0) << c.name;
        if (stated) {
            EXPECT_TRUE(
                xml.contains(QByteArray(QByteArray("<dcc:conformity>") + c.verdict + "</dcc:conformity>")))
                << c.name;
        }
    }
}

// With kind 1, U is compared in the error's unit. Error 0.55 lies over the limit of 0.5 by less
// than U = 0.1, giving conditionalFail; 0.65 lies over it by more, giving fail; -0.45 lies inside
// but within U of the limit, giving conditionalPass. An unknown U cannot settle a point inside the
// limit, and a NaN error gives fail here.
TEST(Certificate, ConformityWords)
{
    const struct {
        const char* name;
        DecisionRule rule;
        int pass;
        float error, limit, u;
        const char* word;
    } cases[] = {
        {"simple pass", DecisionRule::SimpleAcceptance, 1, 0.45f, 0.5f, 0.1f, "pass"},
        {"simple fail", DecisionRule::SimpleAcceptance, 0, 0.55f, 0.5f, 0.1f, "fail"},
        {"guard pass", DecisionRule::GuardBand, 1, 0.3f, 0.5f, 0.1f, "pass"},
        {"guard band decided", DecisionRule::GuardBand, 0, -0.45f, 0.5f, 0.1f, "conditionalPass"},
        {"over the limit within U", DecisionRule::GuardBand, 0, 0.55f, 0.5f, 0.1f, "conditionalFail"},
        {"over the limit by more than U", DecisionRule::GuardBand, 0, 0.65f, 0.5f, 0.1f, "fail"},
        {"unknown U within the limit", DecisionRule::GuardBand, 0, 0.2f, 0.5f, NAN, "conditionalPass"},
        {"unknown U over the limit", DecisionRule::GuardBand, 0, 0.6f, 0.5f, NAN, "fail"},
        {"no error", DecisionRule::GuardBand, 0, NAN, 0.5f, 0.1f, "fail"},
    };
    for (const auto& c : cases) {
        ResultRow r;
        r.kind = 1; // °C: U in the error's unit
        r.rule = int(c.rule);
        r.pass = c.pass;
        r.error = c.error;
        r.limit = c.limit;
        r.uncertainty = c.u;
        EXPECT_EQ(ConformityWord(r), QString::fromLatin1(c.word)) << c.name;
    }
}

TEST(CertificateReader, RefusesWhatItCannotRead)
{
    const Made m = MakeProtocol(0, false, DecisionRule::SimpleAcceptance);
    const QByteArray good = WriteDcc(Input(m));
    QByteArray damaged = good;
    // Row 1's measured value is rewritten with a comma decimal, which the reader must refuse as
    // Damaged.
    damaged.replace(QByteArray(QByteArray("<si:value>") + FloatText(m.list->rows[1].measured).toUtf8() +
                               QByteArray("</si:value>")),
                    "<si:value>12,5</si:value>");
    QByteArray otherVersion = good;
    // Only schema version 3.1.2 is accepted; any other version counts as NotDcc.
    otherVersion.replace("schemaVersion=\"3.1.2\"", "schemaVersion=\"3.3.0\"");
    QByteArray noPoints = good;
    // Renaming the point refType leaves a well-formed certificate with none of its own points.
    noPoints.replace("lorik_point", "other_point");
    const struct {
        const char* name;
        QByteArray bytes;
        DccRead result;
    } cases[] = {
        {"empty", QByteArray(), DccRead::NotXml},
        {"text", "протокол", DccRead::NotXml},
        {"cut short", good.left(good.size() / 2), DccRead::NotXml},
        {"another root", "<?xml version=\"1.0\"?><a xmlns=\"https://ptb.de/dcc\"/>", DccRead::NotDcc},
        {"root outside the namespace", "<digitalCalibrationCertificate schemaVersion=\"3.1.2\"/>",
         DccRead::NotDcc},
        {"another schema version", otherVersion, DccRead::NotDcc},
        {"entities",
         "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
         "<d>&b;</d>",
         DccRead::NotDcc},
        {"no points of ours", noPoints, DccRead::NoPoints},
        {"a number with a comma", damaged, DccRead::Damaged},
        {"good", good, DccRead::Ok},
    };
    // The cases include a DTD with nested entities, which must be refused as NotDcc rather than
    // expanded.
    for (const auto& c : cases) {
        DccDocument doc;
        EXPECT_EQ(ReadDcc(c.bytes, &doc), c.result) << c.name;
        // Every result must have a text that can be shown to the user.
        EXPECT_FALSE(DccReadText(c.result).isEmpty());
    }
}

TEST(CertificateReader, CommandLineExitCodes)
{
    QTemporaryDir dir;
    const QString notDcc = dir.filePath(QStringLiteral("protocol.xml"));
    {
        QFile f(notDcc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><protocol/>");
    }
    // Exit codes: 65 for a file that is not a DCC, 66 for a missing file, 64 for no file argument.
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{QStringLiteral("dcc"), notDcc}, 65},
        {{QStringLiteral("dcc"), dir.filePath(QStringLiteral("missing.xml"))}, 66},
        {{QStringLiteral("dcc")}, 64},
    };
    for (const auto& c : cases) {
        QProcess ctl;
        ctl.start(QStringLiteral(LORIK_BIN_DIR "/lorikctl"), c.args);
        ASSERT_TRUE(ctl.waitForFinished(30000));
        EXPECT_EQ(ctl.exitCode(), c.code) << c.args.join(QLatin1Char(' ')).toStdString();
    }
}

// A certificate that cannot be written is reported, and nothing is left behind.
TEST(CertificateBesideTest, AFailedWriteIsReported)
{
    const Made m = MakeProtocol(0, false, DecisionRule::SimpleAcceptance);
    QTemporaryDir dir;
    platform::ScopedMessageRecorder messages;
    // A folder that does not exist makes the write fail; the message names the .xml path the
    // certificate would have had.
    const QString protocol = dir.filePath(QStringLiteral("нет такой папки/Протокол.xls"));
    const CertificateBeside::Outcome out = CertificateBeside().Write(Input(m), protocol);
    EXPECT_TRUE(out.certificate.isEmpty());
    EXPECT_NE(out.writeError, 0);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_TRUE(
        messages.Entries()[0].text.contains(QStringLiteral("Цифровой сертификат калибровки не записан")));
    EXPECT_TRUE(messages.Entries()[0].text.contains(DccPath(protocol)));
    // DccPath replaces only the final extension; parentheses and '№' stay.
    EXPECT_EQ(DccPath(QStringLiteral("/r/Протокол поверки №1 (2).xls")),
              QStringLiteral("/r/Протокол поверки №1 (2).xml"));
}

// The boxes of a certificate not written or not signed speak the interface's language; the
// certificate written unsigned is the same document in any language.
TEST(CertificateBesideTest, TheBoxesSpeakTheInterfacesLanguage)
{
    const Made m = MakeProtocol(0, false, DecisionRule::SimpleAcceptance);
    QTemporaryDir dir;
    platform::ScopedMessageRecorder messages;
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // Signing settings that name missing files: the certificate is still written, but unsigned.
    CertificateBeside beside(
        {dir.filePath(QStringLiteral("missing.key")), dir.filePath(QStringLiteral("missing.pem"))});
    const QString made = dir.filePath(QStringLiteral("protocol.xls"));
    const CertificateBeside::Outcome russian = beside.Write(Input(m), made);
    ASSERT_EQ(russian.sign, SignResult::KeyUnreadable);
    const QByteArray russianXml = ReadAll(russian.certificate);
    ASSERT_EQ(messages.Entries().size(), 1u);
    // The first message comes under the Russian caption of the default interface.
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Подпись сертификата"));
    messages.Clear();

    // ScopedEnglish switches the interface language for the rest of the test.
    testsupport::ScopedEnglish english;
    ASSERT_TRUE(english.Loaded());
    // Once English is loaded, no sign result text may contain Cyrillic.
    for (SignResult r : {SignResult::Ok, SignResult::KeyUnreadable, SignResult::CertificateUnreadable,
                         SignResult::KeyMismatch, SignResult::SignFailed})
        EXPECT_FALSE(cyrillic.match(SignResultText(r)).hasMatch()) << int(r);
    // another key: said again, in English
    const QString key = dir.filePath(QStringLiteral("other.key"));
    // A new key path resets the once-only report, so the same failure is reported again.
    beside.SetSigning({key, dir.filePath(QStringLiteral("missing.pem"))});
    const CertificateBeside::Outcome english1 = beside.Write(Input(m), made);
    EXPECT_EQ(english1.sign, SignResult::KeyUnreadable);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Certificate signature"));
    EXPECT_EQ(
        messages.Entries()[0].text,
        QStringLiteral("The digital calibration certificate was written without a signature: %1.\n Key: %2\n "
                       "Certificate: %3")
            .arg(SignResultText(SignResult::KeyUnreadable), key,
                 dir.filePath(QStringLiteral("missing.pem"))));
    // The unsigned certificate is byte for byte the same in either interface language.
    EXPECT_EQ(ReadAll(english1.certificate), russianXml);

    messages.Clear();
    const QString protocol = dir.filePath(QStringLiteral("no such folder/protocol.xls"));
    CertificateBeside().Write(Input(m), protocol);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_TRUE(messages.Entries()[0].text.contains(
        QStringLiteral("The digital calibration certificate was not written")))
        << messages.Entries()[0].text.toStdString();
    EXPECT_FALSE(cyrillic.match(messages.Entries()[0].caption + messages.Entries()[0].text).hasMatch())
        << messages.Entries()[0].text.toStdString();
}

// Returns the exit code, or -1 on a timeout or a crash, and fills err with the tool's standard
// error when asked.
int RunTool(const QString& program, const QStringList& args, QByteArray* err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    if (err) *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The laboratory's key signs: `openssl cms -verify` accepts the signature, and refuses it once one
// byte of the certificate changed. A key that cannot be used is said once; the certificate is
// written unsigned.
TEST(CertificateSignature, VerifiedByOpensslAndBrokenByOneByte)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) GTEST_SKIP() << "openssl is not installed";
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("lab.key")),
                  cert = dir.filePath(QStringLiteral("lab.pem"));
    QByteArray err;
    // A throwaway self-signed RSA key and certificate, valid for two days, with no passphrase.
    ASSERT_EQ(RunTool(openssl,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=Test laboratory")},
                      &err),
              0)
        << err.constData();

    // the settings name the files relative to the settings folder
    platform::IniFile ini;
    // The key is named relative to the settings folder and the certificate by an absolute path;
    // both must resolve to files in dir.
    ini.SetValue(QStringLiteral("Certificate"), QStringLiteral("SigningKey"), QStringLiteral("lab.key"));
    ini.SetValue(QStringLiteral("Certificate"), QStringLiteral("SigningCertificate"), cert);
    const SigningSettings signing = ReadSigningSettings(ini, dir.path());
    EXPECT_EQ(signing.keyPath, key);
    EXPECT_EQ(signing.certificatePath, cert);

    const Made m = MakeProtocol(0, false, DecisionRule::GuardBand);
    platform::ScopedMessageRecorder messages;
    CertificateBeside beside(signing);
    const CertificateBeside::Outcome out =
        beside.Write(Input(m), dir.filePath(QStringLiteral("Протокол.xls")));
    ASSERT_EQ(out.sign, SignResult::Ok);
    // The detached signature lies at SignaturePath of the certificate.
    ASSERT_EQ(out.signature, SignaturePath(out.certificate));
    EXPECT_TRUE(messages.Entries().empty());
    // Runs cms -verify on the detached DER signature over the given content, trusting the test
    // certificate; returns openssl's error text, or an empty string on success.
    const auto verify = [&](const QString& content) {
        QByteArray why;
        const int code =
            RunTool(openssl,
                    {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                     QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), out.signature,
                     QStringLiteral("-content"), content, QStringLiteral("-CAfile"), cert,
                     QStringLiteral("-out"), QStringLiteral("/dev/null")},
                    &why);
        return code == 0 ? QString() : QString::fromUtf8(why);
    };
    EXPECT_EQ(verify(out.certificate), QString());
    QByteArray bytes = ReadAll(out.certificate);
    const qsizetype at = bytes.indexOf("<si:value>") + 10;
    // Changes the first character after the first si:value: '1' becomes '2', and anything else
    // becomes '1', so exactly one byte always differs.
    bytes[at] = bytes[at] == '1' ? '2' : '1';
    const QString edited = dir.filePath(QStringLiteral("edited.xml"));
    {
        QFile f(edited);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_NE(verify(edited), QString());

    // a key that is not there: said once, the certificates are written unsigned
    beside.SetSigning({dir.filePath(QStringLiteral("missing.key")), cert});
    // Two writes with the same missing key must give a single message between them.
    for (int i = 0; i < 2; ++i) {
        const CertificateBeside::Outcome unsigned_ =
            beside.Write(Input(m), dir.filePath(QStringLiteral("Другой.xls")));
        EXPECT_EQ(unsigned_.sign, SignResult::KeyUnreadable);
        EXPECT_FALSE(unsigned_.certificate.isEmpty());
        EXPECT_TRUE(unsigned_.signature.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(SignaturePath(unsigned_.certificate)));
    }
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_TRUE(messages.Entries()[0].text.contains(QStringLiteral("без подписи")));
    // the key of another certificate
    const QString otherKey = dir.filePath(QStringLiteral("other.key"));
    // An unrelated RSA key, used for the mismatch case.
    ASSERT_EQ(RunTool(openssl, {QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                QStringLiteral("RSA"), QStringLiteral("-out"), otherKey}),
              0);
    QByteArray signature;
    EXPECT_EQ(SignDetached("x", otherKey, cert, &signature), SignResult::KeyMismatch);
    EXPECT_EQ(SignDetached("x", key, dir.filePath(QStringLiteral("none.pem")), &signature),
              SignResult::CertificateUnreadable);
    EXPECT_EQ(SignDetached("x", cert, cert, &signature),
              SignResult::KeyUnreadable); // a certificate is no key
}

} // namespace
