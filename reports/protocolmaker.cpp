#include "reports/protocolmaker.h"

#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "reports/oocalcauto.h"
#include "verification/budget.h"
#include "verification/verdict.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace reports {
namespace {

// The unit of an error as the protocols spell it (their "°С" has a Cyrillic "С").
QString ProtocolUnitText(verification::ErrorUnit unit)
{
    return unit == verification::ErrorUnit::Celsius ? QStringLiteral("°С") : QStringLiteral("%");
}

// The placeholder heading the error, limit and uncertainty columns with the rows' unit.
const QString kErrorUnitsKey = QStringLiteral("&D1_ERR_UNITS");

// Whether the rows' errors share one unit; that unit into `unit` (the kind's for an empty list).
bool SharedErrorUnit(const verification::ResultList& rows, int kind, verification::ErrorUnit* unit = nullptr)
{
    const int n = std::clamp(rows.count, 0, std::min(verification::kMaxRows, kMaxPoints));
    const verification::ErrorUnit first =
        n > 0 ? verification::RowErrorUnit(rows.rows[0]) : verification::KindErrorUnit(kind);
    if (unit) *unit = first;
    for (int i = 1; i < n; ++i)
        if (verification::RowErrorUnit(rows.rows[i]) != first) return false;
    return true;
}

// How the rows' U was worked out and whether they share one k (as printed, two decimals).
struct RowsCoverage {
    bool gum = false;        ///< a row's U is a GUM budget's
    bool documented = false; ///< a row's U is the documented budgets'
    bool shared = true;      ///< every row with a U has the same k
    float k = 0;
    /// Each U cell states its k: the rows' k are not one.
    bool CellsStateK() const { return gum && (documented || !shared); }
};

RowsCoverage Coverages(const verification::ResultList& rows)
{
    RowsCoverage c;
    QString first;
    const int n = std::clamp(rows.count, 0, std::min(verification::kMaxRows, kMaxPoints));
    for (int i = 0; i < n; ++i) {
        const verification::ResultRow& r = rows.rows[i];
        if (!std::isfinite(r.uncertainty) || !(r.coverage > 0)) continue;
        if (r.method == int(verification::UncertaintyMethod::Gum) && !verification::IsArchiveRow(r))
            c.gum = true;
        else
            c.documented = true;
        const QString text = verification::CoverageText(r.coverage);
        if (first.isEmpty()) {
            first = text;
            c.k = r.coverage;
        } else if (text != first) {
            c.shared = false;
        }
    }
    return c;
}

const QString kGumProbabilityText = QStringLiteral("P = 95.45 %");

} // namespace

TExcel_BCB::TExcel_BCB(ProtocolData& data, verification::ResultList& results, ReplaceJob& job,
                       QString reportsDir)
    : m_data(data), m_results(results), m_job(job), m_reportsDir(std::move(reportsDir))
{
    m_job.FreeJob();
}

void TExcel_BCB::CopyResults(const verification::ResultList& results, ProtocolData& d)
{
    if (!results.hasData) return;
    for (ProtocolPoint& p : d.points)
        p = ProtocolPoint();
    d.pointCount = std::clamp(results.count, 0, kMaxPoints);
    for (int i = 0; i < d.pointCount; ++i) {
        const verification::ResultRow& r = results.rows[i];
        ProtocolPoint& p = d.points[i];
        p.used = 1;
        p.reference = r.reference;
        p.device[0].measuredSignal = r.measuredSignal;
        p.device[0].referenceSignal = r.referenceSignal;
        p.device[0].measured = r.measured;
        p.device[0].tolerance = r.tolerance;
        p.device[0].error = r.error;
        p.device[0].uncertainty = r.uncertainty;
    }
    // the kind and rule the protocol states are those its rows were judged by (one of each a list;
    // the shipped template follows the rows' kind too)
    if (d.pointCount > 0 && results.rows[0].kind >= 0) {
        d.verificationType = results.rows[0].kind;
        d.decisionRule = results.rows[0].rule;
    }
    d.device.used = 1;
}

bool TExcel_BCB::Suitable(const ProtocolData& d, const verification::ResultList& results)
{
    // The verdict of each point was given when it was measured, by the one rule of the results
    // table (verification::Conforms); the protocol states the same.
    return d.inspectionPassed == 1 && verification::EveryRowConforms(results);
}

QString TExcel_BCB::DecisionRuleText(const ProtocolData& d, const verification::ResultList* rows)
{
    const QString rule = d.decisionRule == int(verification::DecisionRule::GuardBand)
                             ? QStringLiteral("защитная полоса w = U (соответствует при |Δ| + U ≤ Δдоп)")
                             : QStringLiteral("простая приёмка (соответствует при |Δ| ≤ Δдоп)");
    // the coverage of U is stated only where a point has one
    bool anyU = false;
    for (int i = 0; i < d.pointCount && i < kMaxPoints && !anyU; ++i)
        anyU = d.points[i].used && std::isfinite(d.points[i].device[0].uncertainty);
    if (!anyU) return rule;
    return rule + QStringLiteral("; неопределённость U с коэффициентом охвата ") +
           (rows ? CoverageText(*rows) : CoverageText());
}

QString TExcel_BCB::CoverageText()
{
    return QStringLiteral("k = 2, P ≈ 95 %");
}

QString TExcel_BCB::CoverageText(const verification::ResultList& rows)
{
    const RowsCoverage c = Coverages(rows);
    if (!c.gum) return CoverageText();
    if (c.CellsStateK()) return QStringLiteral("k по точкам, ") + kGumProbabilityText;
    return verification::CoverageText(c.k) + QStringLiteral(", ") + kGumProbabilityText;
}

QString TExcel_BCB::UncertaintyMethodText(const verification::ResultList& rows)
{
    const QString documented = QStringLiteral("по документированным бюджетам калибратора, k = 2 (P ≈ 95 %)");
    const QString gum = QStringLiteral("по GUM (JCGM 100:2008): составляющие типов A и B, ν_eff по Уэлчу — "
                                       "Саттерсвейту, k по Стьюденту для P = 95.45 %, U = k·u_c");
    const RowsCoverage c = Coverages(rows);
    // "Неопределённость оценена …": no point has a U, and the sentence must not name a method
    if (!c.gum && !c.documented) {
        bool archive = rows.count > 0;
        for (int i = 0; i < std::min(rows.count, verification::kMaxRows) && archive; ++i)
            archive = verification::IsArchiveRow(rows.rows[i]);
        return archive ? QStringLiteral("не была: точки перенесены из архива калибратора, который её не хранит")
                       : QStringLiteral("не была: ни у одной точки она не известна");
    }
    if (c.gum && c.documented) return gum + QStringLiteral("; точки с k = 2 — ") + documented;
    return c.gum ? gum : documented;
}

QString TExcel_BCB::CoefficientLine(const ProtocolData& d, const verification::ResultList* rows)
{
    // only a pressure sensor's tolerance takes the coefficient; the line says what was applied
    if (d.verificationType != 0) return {};
    float c = d.errorCoefficient;
    // the rows were judged before the field changed: their limit says what they were judged with
    if (rows && rows->count > 0 && rows->rows[0].kind == 0 && rows->rows[0].tolerance > 0) {
        const verification::ResultRow& r = rows->rows[0];
        if (verification::ConformityLimit(0, r.tolerance, c) != r.limit) c = r.limit / r.tolerance;
    }
    if (std::isfinite(c) && c > 1)
        return QStringLiteral("Допустимая погрешность разделена на коэффициент %1.")
            .arg(DecimalText(std::trunc(c), 0));
    const float f = verification::ToleranceFactor(0, c);
    QString text = QString::fromStdString(platform::FormatFixed(double(f), 4));
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return QStringLiteral("Допустимая погрешность умножена на коэффициент %1.").arg(text);
}

QString TExcel_BCB::RangeText(const ProtocolData& d, const QString& lowText, const QString& highText)
{
    if (d.verificationType == 1) return lowText + QStringLiteral("...") + highText;
    return RangeText(d.device.rangeLow, d.device.rangeHigh);
}

QString TExcel_BCB::RangeText(float low, float high)
{
    const int n = high > 100 ? 0 : high > 10 ? 1 : high > 1 ? 2 : 3;
    return DecimalText(low, n) + QStringLiteral("...") + DecimalText(high, n);
}

QString TExcel_BCB::SignalText(const ProtocolDevice& dev)
{
    // a range the record does not have (points from the calibrator's archive carry none) is no
    // "0...0"
    if (dev.signalLow == dev.signalHigh) return QStringLiteral("—");
    // the ends cut to integers toward zero ("4...20 мА")
    const auto whole = [](float v) {
        return std::isfinite(v) && std::fabs(v) < 2e9f ? QString::number(int(std::trunc(v)))
                                                       : QStringLiteral("—");
    };
    return QStringLiteral("%1...%2 %3")
        .arg(whole(dev.signalLow), whole(dev.signalHigh), platform::GetText(dev.signalUnits));
}

QString TExcel_BCB::ErrorUnitsText(const verification::ResultList& rows, int kind)
{
    verification::ErrorUnit unit;
    if (SharedErrorUnit(rows, kind, &unit)) return ProtocolUnitText(unit);
    return ProtocolUnitText(verification::ErrorUnit::Celsius) + QStringLiteral(" / ") +
           ProtocolUnitText(verification::ErrorUnit::Percent);
}

bool TExcel_BCB::TemplateHeadsErrorUnits(const QString& path)
{
    // a template is a few hundred kilobytes; a file far larger is no template to look into
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) return false;
    const QByteArray bytes = file.readAll();
    // a flat spreadsheet holds the text as UTF-8; a binary one as 8-bit or UTF-16 characters
    const QByteArray narrow = kErrorUnitsKey.toLatin1();
    QByteArray wide;
    for (const char c : narrow)
        wide.append(c).append('\0');
    return bytes.contains(narrow) || bytes.contains(wide);
}

void TExcel_BCB::PointRows(const QString& lowText, const QString& highText, bool unitsInHeader)
{
    CopyResults(m_results, m_data);
    if (!m_results.hasData) return;
    int n = 0;
    for (int i = 0; i < m_data.pointCount; ++i)
        n += m_data.points[i].used ? 1 : 0;
    m_job.SetPointCount(n);
    const int dec = std::clamp(m_data.decimals, 0, 6);
    m_job.AddRowKey(QStringLiteral("&ET_REFF_I"));
    for (int i = 0; i < m_data.pointCount; ++i)
        if (m_data.points[i].used)
            m_job.AddRowFloat(QStringLiteral("&ET_REFF_I"), m_data.points[i].reference, dec);
    if (!m_data.device.used) return;
    const QStringList keys = {QStringLiteral("&D1_INT_I"), QStringLiteral("&D1_ECSGN_I"),
                              QStringLiteral("&D1_SGN_I"), QStringLiteral("&D1_VAL_I"),
                              QStringLiteral("&D1_ACC_I"), QStringLiteral("&D1_ALL_ACC_I"),
                              QStringLiteral("&D1_UNC_I"), QStringLiteral("&D1_TUR_I"),
                              QStringLiteral("&D1_PASS_I")};
    for (const QString& k : keys)
        m_job.AddRowKey(k);
    const QString range = RangeText(m_data, lowText, highText);
    const bool shared = SharedErrorUnit(m_results, m_data.verificationType);
    const bool cellsStateK = Coverages(m_results).CellsStateK();
    for (int i = 0; i < m_data.pointCount; ++i) {
        const ProtocolPoint& p = m_data.points[i];
        if (!p.used) continue;
        const verification::ResultRow& r = m_results.rows[i];
        // a record of the calibrator's archive states the range it was verified over, not the one
        // typed on the page
        m_job.AddRowText(keys[0], verification::IsArchiveRow(r) ? RangeText(r.rangeLow, r.rangeHigh) : range);
        m_job.AddRowFloat(keys[1], p.device[0].referenceSignal, dec);
        m_job.AddRowFloat(keys[2], p.device[0].measuredSignal, dec);
        m_job.AddRowFloat(keys[3], p.device[0].measured, dec);
        // the error, its limit and (a temperature sensor's) U in the row's own unit; a value states
        // its unit where the column's header does not: under "&D1_ERR_UNITS", where the rows do not
        // share one; under a template's own unit (the kind's), where the row's differs from it
        const verification::ErrorUnit unit = verification::RowErrorUnit(r);
        const bool statesUnit =
            unitsInHeader ? !shared : unit != verification::KindErrorUnit(m_data.verificationType);
        // where the rows' k differ, a U states its own after the number
        const QString k =
            cellsStateK && r.coverage > 0
                ? QStringLiteral(" (") + verification::CoverageText(r.coverage) + QLatin1Char(')')
                : QString();
        const auto addError = [&](const QString& key, float value, const QString& tail = {}) {
            if (!std::isfinite(value)) // a dash has no unit
                m_job.AddRowFloat(key, value, dec);
            else if (statesUnit)
                m_job.AddRowText(key,
                                 DecimalText(value, dec) + QLatin1Char(' ') + ProtocolUnitText(unit) + tail);
            else if (!tail.isEmpty())
                m_job.AddRowText(key, DecimalText(value, dec) + tail);
            else
                m_job.AddRowFloat(key, value, dec);
        };
        addError(keys[4], p.device[0].error);
        // the limit the error was compared with: the tolerance after the coefficient, as the row
        // was judged (a record from the archive: as the report parameters say)
        addError(keys[5], r.kind >= 0 ? r.limit
                                      : verification::ConformityLimit(m_data.verificationType,
                                                                      p.device[0].tolerance, m_data.errorCoefficient));
        const float u = verification::UncertaintyInErrorUnit(unit == verification::ErrorUnit::Celsius ? 1 : 0,
                                                             r.uncertainty, r.rangeLow, r.rangeHigh);
        // a temperature sensor's table heads U with the error's unit; the others' with the unit of
        // the readings, which U is measured in
        if (m_data.verificationType == 1)
            addError(keys[6], u, k);
        else if (!k.isEmpty() && std::isfinite(p.device[0].uncertainty))
            m_job.AddRowText(keys[6], DecimalText(p.device[0].uncertainty, dec) + k);
        else
            m_job.AddRowFloat(keys[6], p.device[0].uncertainty, dec);
        m_job.AddRowFloat(keys[7], verification::TestUncertaintyRatio(r.tolerance, u), 1);
        m_job.AddRowText(keys[8], r.pass ? QStringLiteral("соответствует") : QStringLiteral("не соответствует"));
    }
}

int TExcel_BCB::MakeProtocol(const QString& templateDir, const QString& templateName, bool useExcel,
                             const std::vector<AmpField>& amp, const QString& rangeLowText,
                             const QString& rangeHighText)
{
    using platform::GetText;
    ProtocolData& d = m_data;
    // 1. the results in
    CopyResults(m_results, d);
    if (!d.device.used) return -1;
    // 2. output path: no sub-folder can come out of the serial number
    QString serial = GetText(d.device.serial);
    serial.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    QDir().mkpath(m_reportsDir);
    const QString output = m_reportsDir + QStringLiteral("/Протокол ") +
                           (d.isCalibration ? QStringLiteral("калибовки №") : QStringLiteral("поверки №")) +
                           serial + QStringLiteral(" .xls");
    // 3. files: a name whose certificate or its signature (".xml", ".xml.p7s": certificates/) is
    // taken is taken too
    m_job.SetFiles(templateDir + QLatin1Char('/') + templateName, output,
                   {QStringLiteral("pdf"), QStringLiteral("xml"), QStringLiteral("xml.p7s")});
    m_output = m_job.OutputPath();
    // 4. the sheet that does not apply
    const bool suitable = Suitable(d, m_results);
    m_job.AddHiddenSheet(suitable ? QStringLiteral("&DEV_VER_%d") : QStringLiteral("&DEV_VCR_%d"), 1);
    // 5. conditions and instruments
    m_job.Add_ReplacePair(QStringLiteral("&CD_TEMP_FULL"),
                          QStringLiteral("температура воздуха: %1°С").arg(GetText(d.airTemperature)));
    m_job.Add_ReplacePair(QStringLiteral("&CD_HUM_FULL"),
                          QStringLiteral("относительная влажность: %1%").arg(GetText(d.airHumidity)));
    m_job.Add_ReplacePair(QStringLiteral("&CD_PRES_FULL"),
                          QStringLiteral(" атмосферное давление: %1 мм рт.ст.").arg(GetText(d.airPressure)));
    m_job.Add_ReplacePair(QStringLiteral("&CD_ET_AUX_LST"), GetText(d.auxEquipment));
    // 6. the "amp_" controls, in component order
    for (const AmpField& f : amp)
        if (f.name.startsWith(QStringLiteral("amp_")))
            m_job.Add_ReplacePair(QLatin1Char('&') + f.name.mid(4), f.text);
    // 7. device placeholders
    const ProtocolDevice& dev = d.device;
    m_job.AddPairFmt(QStringLiteral("&D%d_OWNER"), 1, GetText(dev.owner));
    m_job.AddPairFmt(QStringLiteral("&D%d_NAME"), 1, GetText(dev.name));
    m_job.AddPairFmt(QStringLiteral("&D%d_TYPE"), 1, GetText(dev.type));
    m_job.AddPairFmt(QStringLiteral("&D%d_SERIAL"), 1, GetText(dev.serial));
    m_job.AddPairFmt(QStringLiteral("&D%d_INV"), 1, GetText(dev.inventoryNumber));
    m_job.AddPairFmt(QStringLiteral("&VR_D%d_DOC"), 1, QString());
    m_job.AddPairFmt(QStringLiteral("&D%d_SIGNAL_UNITS"), 1, GetText(dev.signalUnits));
    m_job.AddPairFmt(QStringLiteral("&D%d_ERR_UNITS"), 1, ErrorUnitsText(m_results, d.verificationType));
    m_job.AddPairFmt(QStringLiteral("&D%d_INPUT_UNITS"), 1,
                     GetText(dev.inputUnits).isEmpty() ? GetText(dev.signalUnits) : GetText(dev.inputUnits));
    m_job.AddPairFmt(QStringLiteral("&VR_D%d_COEF_LINE"), 1, CoefficientLine(d, &m_results));
    m_job.AddPairFmt(QStringLiteral("&VR_D%d_K"), 1, CoverageText(m_results));
    m_job.AddPairFmt(QStringLiteral("&VR_D%d_UNC_METHOD"), 1, UncertaintyMethodText(m_results));
    m_job.AddPairFmt(QStringLiteral("&D%d_UNITS"), 1, GetText(dev.units));
    m_job.Add_ReplacePair(QStringLiteral("&ET_UNIT"), GetText(dev.units));
    m_job.AddPairFmt(QStringLiteral("&D%d_SIGNAL"), 1, SignalText(dev));
    m_job.AddPairFmt(QStringLiteral("&D%d_NOTES"), 1, QStringLiteral("нет"));
    for (const char* k : {"&D%d_CHECK_THT", "&D%d_CHECK_USG", "&D%d_CHECK_EL", "&D%d_CHECK_R"})
        m_job.AddPairFmt(QString::fromLatin1(k), 1, QStringLiteral("соответствует"));
    m_job.AddPairFmt(QStringLiteral("&D%d_FINTERVAL"), 1, QStringLiteral(" "));
    m_job.AddPairFmt(QStringLiteral("&D%d_VER_ID"), 1, QStringLiteral(" "));
    // 8. sheet names (one arg() call: a serial holding "%1" stays as it is)
    const QString ser = GetText(dev.serial);
    const QString one = QString::number(1);
    m_job.AddPairFmt(QStringLiteral("&DEV_SH_%d"), 1, QStringLiteral("Протокол %1  (к.%2)").arg(ser, one));
    m_job.AddPairFmt(QStringLiteral("&DEV_VCR_%d"), 1,
                     QStringLiteral("свидетельство %1 (к.%2)").arg(ser, one));
    m_job.AddPairFmt(QStringLiteral("&DEV_VER_%d"), 1, QStringLiteral("извещение %1 (к.%2)").arg(ser, one));
    m_job.AddPairFmt(QStringLiteral("&DEV_CCR_%d"), 1, QStringLiteral("сертификат %1 (к.%2)").arg(ser, one));
    // 9. the point rows
    PointRows(rangeLowText, rangeHighText, TemplateHeadsErrorUnits(m_job.TemplatePath()));
    // 10. verification only
    if (!d.isCalibration) {
        m_job.AddPairFmt(QStringLiteral("&D%d_SH_NUM"), 1, GetText(d.protocolNumber));
        m_job.AddPairFmt(QStringLiteral("&VR_D%d_TYPE_OF"), 1,
                         d.isPeriodic ? QStringLiteral("периодической") : QStringLiteral("первичной"));
        m_job.AddPairFmt(QStringLiteral("&VR_D%d_RESULT_SHORT"), 1,
                         suitable ? QStringLiteral("положительные") : QStringLiteral("отрицательные"));
        m_job.AddPairFmt(QStringLiteral("&VR_D%d_RES_DOC"), 1,
                         QStringLiteral("%1 № %2 от %3.")
                             .arg(suitable ? QStringLiteral("Выписано свидетельство о поверке")
                                           : QStringLiteral("Выписано извещение о непригодности"),
                                  GetText(d.protocolNumber), GetText(d.protocolDate)));
        m_job.AddPairFmt(QStringLiteral("&VR_D%d_SUITABLE"), 1,
                         suitable ? QStringLiteral("пригодно к применению")
                                  : QStringLiteral("не пригодно к применению"));
        m_job.AddPairFmt(QStringLiteral("&VR_D%d_DECISION_RULE"), 1, DecisionRuleText(d, &m_results));
    }
    // 11. the run
    OOCalcAuto calc(useExcel);
    const int result = calc.RunJob(m_job);
    if (result != 0) {
        QString text = OOCalcAuto::ErrorText(result);
        if (!calc.LastErrorDetail().isEmpty()) text += QStringLiteral("\n") + calc.LastErrorDetail();
        platform::Messages().Show(platform::MessageService::Kind::Error,
                                  platform::Tr(QStringLiteral("Ошибка создания протокола")), text);
    }
    m_job.FreeJob();
    return result;
}

} // namespace reports
