/*
 * Presents the results list as a table for a Qt view, reading the list and the protocol data
 * through references it holds. Refresh takes a clamped snapshot of the row count inside a model
 * reset and must be called after the list changes, since rowCount and every row check answer from
 * that snapshot. SetVerification switches between the verification view, with error, tolerance and
 * verdict, and the uncertainty view, where the error column shows U and the others are blank. data
 * routes display text to Text and colour to Red.
 */
#include "verification/resultsmodel.h"

#include "sensors/numbers.h"
#include "verification/verdict.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace verification {

TResultsModel::TResultsModel(const ResultList& list, const reports::ProtocolData& data, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_data(data)
{
    Refresh();
}

void TResultsModel::SetVerification(bool verification)
{
    // An unchanged mode returns without resetting the view.
    if (m_verification == verification) return;
    beginResetModel();
    m_verification = verification;
    endResetModel();
}

void TResultsModel::Refresh()
{
    beginResetModel();
    // A count outside 0..kMaxRows is clamped: 250 gives 200 rows and -1 gives none.
    m_count = std::clamp(m_list.count, 0, kMaxRows);
    endResetModel();
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int TResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

float TResultsModel::Tur(int row) const
{
    if (row < 0 || row >= m_count) return NAN;
    const ResultRow& r = m_list.rows[row];
    // each row by the kind it was taken under (an archive record's: the page's)
    const int kind = r.kind >= 0 ? r.kind : m_data.verificationType;
    return TestUncertaintyRatio(r.tolerance, UncertaintyInErrorUnit(kind, r.uncertainty, r.rangeLow, r.rangeHigh));
}

QString TResultsModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_count) return {};
    const ResultRow& r = m_list.rows[row];
    // decimals is clamped to 0..6, so a stored 9 shows six places and a negative value shows none.
    const int n = std::clamp(int(m_data.decimals), 0, 6);
    switch (column) {
    case ColNumber:
        return QString::number(row + 1);
    case ColReference:
        return sensors::FixedText(r.reference, n);
    case ColMeasured:
        return sensors::FixedText(r.measured, n);
    case ColErrorOrU:
        return sensors::FixedText(m_verification ? r.error : r.uncertainty, n);
    case ColTolerance: // the limit the error was compared with (the tolerance after the coefficient)
        // A judged row shows the limit it was compared with; an archive row (kind below 0) shows
        // its tolerance instead.
        return m_verification ? sensors::FixedText(r.kind >= 0 ? r.limit : r.tolerance, n) : QStringLiteral(" ");
    case ColVerdict:
        if (!m_verification) return QStringLiteral(" ");
        // the first letter of the positive verdict is a Latin "c", as the program always wrote it
        return r.pass ? QStringLiteral("cоответствует") : QStringLiteral("Не соответствует");
    case ColTur: {
        const float t = Tur(row);
        // A NaN ratio, from a row outside the snapshot or an unknown U, shows as a dash.
        return std::isfinite(t) ? sensors::FixedText(t, 1) : QStringLiteral("—");
    }
    default:
        return {};
    }
}

bool TResultsModel::Red(int row, int column) const
{
    if (row < 0 || row >= m_count) return false;
    // In the verification view a failed point is red in every column.
    if (m_verification && !m_list.rows[row].pass) return true;
    // A NaN TUR compares false here, so an unknown ratio is never coloured red.
    return column == ColTur && Tur(row) < kMinTestUncertaintyRatio;
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::ForegroundRole:
        return Red(index.row(), index.column()) ? QColor(255, 0, 0) : QColor(0, 0, 0);
    case Qt::TextAlignmentRole:
        return index.column() == ColVerdict ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // a temperature sensor's error and tolerance are in °C, the others' in % of the range: the
    // rows' own kind (the list holds one), else the page's
    const int kind = m_count > 0 && m_list.rows[0].kind >= 0 ? m_list.rows[0].kind : m_data.verificationType;
    const QString unit = kind == 1 ? QStringLiteral("°C") : QStringLiteral("%");
    switch (section) {
    case ColNumber:
        return QStringLiteral("    №");
    case ColReference:
        return QStringLiteral("Эталон");
    case ColMeasured:
        return QStringLiteral("Измеренное");
    case ColErrorOrU:
        return m_verification ? QStringLiteral("Погрешность, ") + unit : QStringLiteral("Расш. неопр. U (k = 2)");
    case ColTolerance:
        return m_verification ? QStringLiteral("Допуск, ") + unit : QString();
    case ColVerdict:
        return m_verification ? QStringLiteral("Результат") : QString();
    case ColTur:
        return QStringLiteral("TUR");
    default:
        return {};
    }
}

} // namespace verification
