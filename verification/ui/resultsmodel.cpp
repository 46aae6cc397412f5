/*
 * Presents a results list as a flat Qt table model whose texts, colours, tooltips and headers are
 * all computed on demand from the list and the protocol record it refers to. Only m_count is
 * cached, so Refresh must run after the list changes, and SetVerification and TextsChanged tell
 * views what to redraw. Whether a cell shows an error or an uncertainty depends on ShowsVerdicts.
 * Units and k come from ListUnit and SharedCoverage, which scan every row on each call. Verdict
 * arithmetic, the test uncertainty ratio and unit conversion come from the verdict functions.
 */
#include "verification/ui/resultsmodel.h"

#include "base/numbers.h"
#include "platform/language.h"
#include "verification/budget.h"
#include "verification/verdict.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace verification {

TResultsModel::TResultsModel(const ResultList& list, const reports::ProtocolData& data, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_data(data)
{
    // Sets m_count from the list; without it the table stays empty until the first Refresh.
    Refresh();
}

void TResultsModel::SetVerification(bool verification)
{
    // Skipping an unchanged flag avoids a reset, which would drop the views' selection.
    if (m_verification == verification) return;
    // A reset rather than dataChanged because both the headers and every cell of the error and
    // tolerance columns switch meaning.
    beginResetModel();
    m_verification = verification;
    endResetModel();
}

void TResultsModel::Refresh()
{
    beginResetModel();
    // A negative count gives an empty table, and rows past kMaxRows are never indexed.
    m_count = std::clamp(m_list.count, 0, kMaxRows);
    endResetModel();
}

void TResultsModel::TextsChanged()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // With no rows, index(-1, …) would be invalid, so only the headers are announced.
    if (m_count > 0) Q_EMIT dataChanged(index(0, 0), index(m_count - 1, ColumnCount - 1));
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: no index has children.
    return parent.isValid() ? 0 : m_count;
}

int TResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool TResultsModel::ShowsVerdicts() const
{
    // Archive records force verdicts even when the page is set to calibration.
    if (m_verification) return true;
    for (int i = 0; i < m_count; ++i)
        if (IsArchiveRow(m_list.rows[i])) return true;
    return false;
}

bool TResultsModel::ListUnit(ErrorUnit* unit) const
{
    // An empty list takes the unit of the page's verification kind so that the headers still name
    // one.
    if (m_count <= 0) {
        *unit = KindErrorUnit(m_data.verificationType);
        return true;
    }
    *unit = RowErrorUnit(m_list.rows[0]);
    // Returns false on the first row whose unit differs from row 0's; *unit is then left as row
    // 0's.
    for (int i = 1; i < m_count; ++i)
        if (RowErrorUnit(m_list.rows[i]) != *unit) return false;
    return true;
}

QString TResultsModel::ErrorText(const ResultRow& row, float value, int decimals) const
{
    QString text = sensors::FixedText(value, decimals);
    ErrorUnit unit;
    // The unit is appended only when the rows disagree, since the header then names none; with a
    // shared unit the cell shows just the number.
    if (!ListUnit(&unit)) text += QLatin1Char(' ') + QString::fromUtf8(ErrorUnitText(RowErrorUnit(row)));
    return text;
}

QString TResultsModel::RowCoverage(const ResultRow& row)
{
    // a row from before rows kept their k had the documented budgets' k = 2
    return CoverageText(row.coverage > 0 ? row.coverage : 2.0f);
}

bool TResultsModel::SharedCoverage(QString* text, bool* gum) const
{
    QString first;
    bool anyGum = false, shared = true;
    for (int i = 0; i < m_count; ++i) {
        const ResultRow& r = m_list.rows[i];
        // Rows without a finite U neither vote on k nor mark the list as GUM.
        if (!std::isfinite(r.uncertainty)) continue;
        anyGum = anyGum || (r.method == int(UncertaintyMethod::Gum) && !IsArchiveRow(r));
        const QString k = RowCoverage(r);
        if (first.isEmpty())
            first = k;
        else if (k != first)
            shared = false;
    }
    // When no row has a finite U, the text is the default k = 2 and the result stays true.
    if (text) *text = first.isEmpty() ? CoverageText(2.0f) : first;
    if (gum) *gum = anyGum;
    return shared;
}

float TResultsModel::Tur(int row) const
{
    if (row < 0 || row >= m_count) return NAN;
    const ResultRow& r = m_list.rows[row];
    // U in the unit of the row's error (an archive record's: % of its range)
    const int unitKind = RowErrorUnit(r) == ErrorUnit::Celsius ? 1 : 0;
    return TestUncertaintyRatio(r.tolerance,
                                UncertaintyInErrorUnit(unitKind, r.uncertainty, r.rangeLow, r.rangeHigh));
}

QString TResultsModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_count) return {};
    const ResultRow& r = m_list.rows[row];
    // Decimals from the record are clamped to 0..6, whatever is stored.
    const int n = std::clamp(int(m_data.decimals), 0, 6);
    const bool verdicts = ShowsVerdicts();
    switch (column) {
    case ColNumber:
        return QString::number(row + 1);
    case ColReference:
        return sensors::FixedText(r.reference, n);
    case ColMeasured:
        return sensors::FixedText(r.measured, n);
    case ColErrorOrU:
        if (verdicts) return ErrorText(r, r.error, n);
        // where the rows' k differ, each U states its own
        if (std::isfinite(r.uncertainty) && !SharedCoverage())
            return sensors::FixedText(r.uncertainty, n) + QStringLiteral(" (") + RowCoverage(r) +
                   QLatin1Char(')');
        // With a shared k the header states it, so the cell shows the bare U.
        return sensors::FixedText(r.uncertainty, n);
    case ColTolerance: // the limit the error was compared with (the tolerance after the coefficient)
        // Archive rows are compared with their stored tolerance, other rows with the limit after
        // the coefficient.
        return verdicts ? ErrorText(r, IsArchiveRow(r) ? r.tolerance : r.limit, n) : QStringLiteral(" ");
    case ColVerdict:
        if (!verdicts) return QStringLiteral(" ");
        // the first letter of the positive verdict is a Latin "c", as the program always wrote it
        return r.pass ? platform::Tr(QStringLiteral("cоответствует"))
                      : platform::Tr(QStringLiteral("Не соответствует"));
    case ColTur: {
        const float t = Tur(row);
        // An unknown ratio shows a dash; a known one is shown with one decimal.
        return std::isfinite(t) ? sensors::FixedText(t, 1) : QStringLiteral("—");
    }
    default:
        return {};
    }
}

bool TResultsModel::Red(int row, int column) const
{
    if (row < 0 || row >= m_count) return false;
    // A failing point reddens its whole line, but only while verdicts show.
    if (!m_list.rows[row].pass && ShowsVerdicts()) return true;
    // A NaN ratio compares false, so an unknown TUR is not drawn red.
    return column == ColTur && Tur(row) < kMinTestUncertaintyRatio;
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::ForegroundRole:
        // Black is returned explicitly rather than left to the view's default.
        return Red(index.row(), index.column()) ? QColor(255, 0, 0) : QColor(0, 0, 0);
    case Qt::ToolTipRole: {
        // The tooltip shows U with the row's k and the method; it is empty for rows out of range.
        if (index.row() < 0 || index.row() >= m_count) return {};
        const ResultRow& r = m_list.rows[index.row()];
        return platform::Tr(QStringLiteral("U = %1, %2 (%3). Двойной щелчок: бюджет неопределённости точки"))
            .arg(
                sensors::FixedText(r.uncertainty, std::clamp(int(m_data.decimals), 0, 6)), RowCoverage(r),
                platform::Tr(UncertaintyMethodName(r.method == int(UncertaintyMethod::Gum) && !IsArchiveRow(r)
                                                       ? UncertaintyMethod::Gum
                                                       : UncertaintyMethod::Documented)));
    }
    case Qt::TextAlignmentRole:
        // The verdict text is left-aligned; all numeric columns are right-aligned.
        return index.column() == ColVerdict ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // the unit the rows share (an empty list: the page's kind's); none where they differ
    ErrorUnit shared;
    // The suffix ", unit" is added only when every row shares one unit.
    const QString unit =
        ListUnit(&shared) ? QStringLiteral(", ") + QString::fromUtf8(ErrorUnitText(shared)) : QString();
    const bool verdicts = ShowsVerdicts();
    switch (section) {
    case ColNumber:
        return QStringLiteral("    №");
    case ColReference:
        return platform::Tr(QStringLiteral("Эталон"));
    case ColMeasured:
        return platform::Tr(QStringLiteral("Измеренное"));
    case ColErrorOrU: {
        if (verdicts) return QString(platform::Tr(QStringLiteral("Погрешность")) + unit);
        QString k;
        bool gum = false;
        // Where the k values differ, the caption replaces k with a per-point note; "GUM, " is
        // prefixed when any non-archive row's U is a GUM budget.
        if (!SharedCoverage(&k, &gum)) k = platform::Tr(QStringLiteral("k по точкам"));
        return QString(platform::Tr(QStringLiteral("Расш. неопр. U (")) + (gum ? QStringLiteral("GUM, ") : QString()) +
                       k + QLatin1Char(')'));
    }
    case ColTolerance:
        // In a calibration the tolerance and verdict columns have empty captions.
        return verdicts ? platform::Tr(QStringLiteral("Допуск")) + unit : QString();
    case ColVerdict:
        return verdicts ? platform::Tr(QStringLiteral("Результат")) : QString();
    case ColTur:
        return QStringLiteral("TUR");
    default:
        return {};
    }
}

} // namespace verification
