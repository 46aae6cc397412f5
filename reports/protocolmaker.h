// The protocol maker: turns a finished verification or calibration into a protocol workbook from a
// template, through the ReplaceJob and LibreOffice Calc.
#pragma once

#include "verification/protocoldata.h"
#include "reports/replacejob.h"
#include "verification/results.h"

#include <QString>

#include <vector>

namespace reports {

/// One "amp_" control of the main window: its name and its text as the protocol takes it.
struct AmpField {
    QString name; ///< "amp_D1_OWNER"
    QString text;
};

class TExcel_BCB {
public:
    /// Empties the job's lists. `reportsDir` is where protocols are written.
    TExcel_BCB(ProtocolData& data, verification::ResultList& results, ReplaceJob& job, QString reportsDir);

    /// Makes the protocol: stored in the reports folder in the template's format, then
    /// opened by the user's desktop. `amp` are the "amp_" controls in component order; for a
    /// temperature sensor `rangeLowText`/`rangeHighText` are the texts of the verification page's
    /// range fields. Returns 0, -1 when there is nothing to report, or the run's error code (shown
    /// in an error box "Ошибка создания протокола").
    int MakeProtocol(const QString& templateDir, const QString& templateName, bool useExcel,
                     const std::vector<AmpField>& amp, const QString& rangeLowText = {},
                     const QString& rangeHighText = {});

    /// The output path of the last MakeProtocol (after SetFiles chose a free name).
    const QString& OutputPath() const { return m_output; }

    /// The device's verdict: inspections passed, points present, and every point conforming
    /// (the verdict each row was given when it was measured).
    static bool Suitable(const ProtocolData& d, const verification::ResultList& results);
    /// "&VR_D1_DECISION_RULE": the decision rule, and the coverage of U where a point has one (as
    /// CoverageText(rows) states it when the rows are given).
    static QString DecisionRuleText(const ProtocolData& d, const verification::ResultList* rows = nullptr);
    /// The coverage of U by the calibrator's documented budgets (TUR and the guard band use the
    /// same U).
    static QString CoverageText();
    /// "&VR_D1_K": the coverage of the rows' U: the documented budgets' k = 2; under GUM the one k
    /// of the rows, or "k по точкам" where their k differ (each U cell then states its own).
    static QString CoverageText(const verification::ResultList& rows);
    /// "&VR_D1_UNC_METHOD": how the rows' U was worked out (the documented budgets or the GUM
    /// budget of each point, with its formulas in a sentence), or that it was not ("не была: …")
    /// when no point has a U, such as points from the calibrator's archive.
    static QString UncertaintyMethodText(const verification::ResultList& rows);
    /// "&VR_D1_COEF_LINE": what the error coefficient did to a pressure sensor's tolerance; "" for
    /// the other kinds, whose tolerance takes no coefficient.
    static QString CoefficientLine(const ProtocolData& d, const verification::ResultList* rows = nullptr);
    /// The device's range text for the point rows.
    static QString RangeText(const ProtocolData& d, const QString& lowText, const QString& highText);
    /// "low...high" with as many decimals as the upper end's size asks (0 above 100, 3 up to 1).
    static QString RangeText(float low, float high);
    /// "&D1_SIGNAL": the output signal's range, "4...20 мА"; "—" where the record has none.
    static QString SignalText(const ProtocolDevice& dev);
    /// Results into ProtocolData (nothing while the list has no data).
    static void CopyResults(const verification::ResultList& results, ProtocolData& d);
    /// "&D1_ERR_UNITS": the unit the rows' errors, limits and uncertainties share as the protocols
    /// spell it ("°С" or "%"; an empty list: the kind's), or "°С / %" when they do not share one.
    static QString ErrorUnitsText(const verification::ResultList& rows, int kind);
    /// Whether the template at `path` heads its error columns with "&D1_ERR_UNITS" (read from the
    /// file: a flat or a binary spreadsheet; a zipped one is not looked into and counts as not).
    static bool TemplateHeadsErrorUnits(const QString& path);
    /// The results into the record, then the point rows into the job ("&ET_REFF_I", "&D1_..._I"),
    /// each error, limit and (for a temperature sensor, whose table heads U with the error's unit)
    /// uncertainty in its row's unit. `unitsInHeader`: the template heads those columns with
    /// "&D1_ERR_UNITS", so a cell states its unit only where the rows do not share one; otherwise
    /// the columns are headed with the kind's unit and a cell states its unit where it differs.
    /// MakeProtocol calls it; tests read the job after it.
    void PointRows(const QString& lowText, const QString& highText, bool unitsInHeader = false);

private:
    ProtocolData& m_data;
    verification::ResultList& m_results;
    ReplaceJob& m_job;
    QString m_reportsDir;
    QString m_output;
};

} // namespace reports
