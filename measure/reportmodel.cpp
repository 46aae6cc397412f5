/*
 * Keeps a read-only table whose column 0 is the row number and whose other columns are texts
 * stored back to back in one UTF-16 buffer. Each cell holds only a start and length into that
 * buffer, laid out row-major. AppendRow and SetCell write through Store, and Cell rebuilds a
 * QString from the slice, which data serves for Qt::DisplayRole. Fill sets m_quiet so that per-row
 * insert and change signals are skipped while a single model reset wraps the appends.
 */
#include "measure/reportmodel.h"

namespace measure {

// The text column count is the header count less one, clamped at 0. For example, headers {"№",
// "Time", "Value"} give 2 text columns, and an empty header list gives 0, so rows then hold no
// cells.
TReportListModel::TReportListModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(headers),
      m_textColumns(std::max<int>(int(headers.size()) - 1, 0))
{
}

void TReportListModel::Store(CellRef& ref, const QString& text)
{
    // A changed cell takes new room at the end (the old text stays as unused space) unless it is
    // the last text stored, which is overwritten in place.
    if (ref.length > 0 && ref.start + ref.length == m_text.size()) m_text.resize(ref.start);
    ref.start = std::uint32_t(m_text.size());
    ref.length = std::uint32_t(text.size());
    // Start and length count UTF-16 units (text.size()), the same units Cell uses to read the
    // slice back.
    m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
}

int TReportListModel::AppendRow(const QStringList& cells)
{
    const int row = m_rows;
    if (!m_quiet) beginInsertRows({}, row, row);
    for (int c = 0; c < m_textColumns; ++c) {
        // Every cell begins as an empty ref at the buffer's end, and only the texts present are
        // stored, so missing cells take no space.
        CellRef ref{std::uint32_t(m_text.size()), 0};
        if (c < cells.size()) Store(ref, cells[c]);
        m_cells.push_back(ref);
    }
    ++m_rows;
    if (!m_quiet) endInsertRows();
    return row;
}

void TReportListModel::SetCell(int row, int column, const QString& text)
{
    // Column 0 is computed, so it cannot be set. Column c maps to slot c-1 of the row's run of
    // refs: row 2, column 1 with 3 text columns gives index 6.
    if (row < 0 || row >= m_rows || column < 1 || column > m_textColumns) return;
    Store(m_cells[std::size_t(row) * std::size_t(m_textColumns) + std::size_t(column - 1)], text);
    if (!m_quiet) Q_EMIT dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void TReportListModel::Clear()
{
    beginResetModel();
    m_rows = 0;
    m_text.clear();
    // clear() keeps the vectors' capacity, which MemoryBytes goes on counting.
    m_cells.clear();
    endResetModel();
}

void TReportListModel::Fill(const std::function<void()>& fill)
{
    beginResetModel();
    // While m_quiet is set, AppendRow and SetCell send no insert or dataChanged signals of their
    // own. The flag is cleared before endResetModel, and the views then reread every row.
    m_quiet = true;
    fill();
    m_quiet = false;
    endResetModel();
}

QString TReportListModel::Cell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column > m_textColumns) return {};
    // Row numbers are computed rather than stored, so row 0 shows "1".
    if (column == 0) return QString::number(row + 1);
    const CellRef& ref = m_cells[std::size_t(row) * std::size_t(m_textColumns) + std::size_t(column - 1)];
    return QString(reinterpret_cast<const QChar*>(m_text.data() + ref.start), qsizetype(ref.length));
}

int TReportListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TReportListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TReportListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Cell(index.row(), index.column());
}

QVariant TReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_headers.size() ? m_headers[section] : QVariant();
    // Vertical headers are the 1-based row numbers.
    return section + 1;
}

bool TReportListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                     int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
        section >= m_headers.size())
        return false;
    // Only a real change of a caption emits headerDataChanged.
    if (m_headers[section] != value.toString()) {
        m_headers[section] = value.toString();
        Q_EMIT headerDataChanged(orientation, section, section);
    }
    return true;
}

Qt::ItemFlags TReportListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

std::size_t TReportListModel::MemoryBytes() const
{
    // Capacity rather than size, so the figure includes reserved room and the old texts Store
    // leaves behind.
    return m_text.capacity() * sizeof(char16_t) + m_cells.capacity() * sizeof(CellRef);
}

} // namespace measure
