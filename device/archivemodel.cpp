/*
 * Holds archive records as rows of a Qt table model with a tick per row, and turns records into
 * verification result rows, protocol fields and delimited text. The model keeps its tick count
 * m_checked in step with the rows' flags: SetRecords zeroes both, SetChecked changes one row at a
 * time, and sort carries each flag along with its row. ShownCell translates cells for display,
 * ScanCell and ConformsText parse them for ArchiveResultRow, which TransferArchiveRows calls per
 * record, and TableLine and ArchiveTable write them unchanged.
 */
#include "device/archivemodel.h"

#include "platform/cp1251.h"
#include "platform/language.h"
#include "base/numbers.h"

#include <algorithm>
#include <limits>

namespace device {
namespace {

// Words an instrument writes into its archive, shown in the interface's language.
[[maybe_unused]] constexpr const char* kInstrumentWords[] = {
    platform::Phrase("Поверка МПД"), platform::Phrase("Поверка ЭПД"), platform::Phrase("Не соответствует")};

} // namespace

// Records are moved into rows, leaving the caller's vector with moved-from records; the reset
// makes views drop every index, and the signal follows endResetModel so listeners see the new,
// zero count.
void ArchiveModel::SetRecords(std::vector<ArchiveRecord> records)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (ArchiveRecord& r : records)
        m_rows.push_back({std::move(r), false});
    m_checked = 0;
    endResetModel();
    Q_EMIT checkedCountChanged(0);
}

int ArchiveModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArchiveModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kArchiveColumns;
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= kArchiveColumns) return {};
    const Row& r = m_rows[size_t(index.row())];
    // Display goes through ShownCell, so the view may show translated words while the record keeps
    // the instrument's text.
    if (role == Qt::DisplayRole) return ShownCell(r.record.cells[index.column()]);
    if (role == Qt::CheckStateRole && index.column() == 0) return r.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ArchiveModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
        index.row() >= int(m_rows.size()))
        return false;
    // Any check state other than Qt::Checked, PartiallyChecked included, unticks the row.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ArchiveModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the first column carries the tick, and no column is editable.
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kArchiveColumns)
        return {};
    return platform::Tr(QString::fromUtf8(kArchiveCaptions[section]));
}

void ArchiveModel::sort(int column, Qt::SortOrder)
{
    if (column < 0 || column >= kArchiveColumns) return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are captured before rows move so each can be remapped to its row's new
    // position.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Sorting indices rather than rows lets newRow map each old row to its new one. Example: cells
    // "b", "A", "a" in rows 0, 1, 2 give order 1, 2, 0 ("A" stays before "a", equal
    // case-insensitively), so newRow is 2, 0, 1 and a persistent index on row 0 moves to row 2.
    std::stable_sort(order.begin(), order.end(), [this, column](int a, int b) {
        return m_rows[size_t(a)].record.cells[column].compare(m_rows[size_t(b)].record.cells[column],
                                                              Qt::CaseInsensitive) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRow(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRow[size_t(order[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(order[i])]));
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << index(newRow[size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ArchiveModel::SetChecked(int row, bool on)
{
    // Setting a row to the state it already has does nothing, so m_checked never counts a row
    // twice and no signal is sent.
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].checked == on) return;
    m_rows[size_t(row)].checked = on;
    m_checked += on ? 1 : -1;
    const QModelIndex i = index(row, 0);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    Q_EMIT checkedCountChanged(m_checked);
}

std::vector<const ArchiveRecord*> ArchiveModel::CheckedRecords() const
{
    std::vector<const ArchiveRecord*> out;
    for (const Row& r : m_rows)
        if (r.checked) out.push_back(&r.record);
    return out;
}

QString ShownCell(const QString& cell)
{
    // In Russian, and for empty cells, the instrument's text is shown as it is.
    if (platform::LanguageCode() == platform::kRussian || cell.isEmpty()) return cell;
    // the instrument's own words (kInstrumentWords, the relay states), its verdict spelt either way
    if (ConformsText(cell)) return platform::Tr(QStringLiteral("Соответствует"));
    // A cell that Tr changes is a known word; an unchanged one falls through to the
    // number-and-unit check.
    if (const QString word = platform::Tr(cell); word != cell) return word;
    // a value with its unit: "700.000 кПа"
    const qsizetype space = cell.lastIndexOf(u' ');
    // No space, or one only at the start, leaves no number before a unit.
    if (space <= 0) return cell;
    const QString unit = cell.mid(space + 1), shown = platform::Tr(unit);
    double v = 0;
    const QStringView number = QStringView(cell).left(space).trimmed();
    // The cell is rewritten only when its unit translates and everything before the last space is
    // one number: "700.000 кПа" keeps "700.000 " and gets the translated unit, while a cell with
    // words before the number stays as it is.
    if (shown == unit || sensors::ScanFloat(number, &v) != number.size()) return cell;
    return cell.left(space + 1) + shown;
}

bool ConformsText(QStringView cell)
{
    return cell == u"Cоответствует" || cell == u"Соответствует";
}

bool ScanCell(QStringView cell, float* value, QString* word)
{
    double v = 0;
    const int used = sensors::ScanFloat(cell, &v);
    // used counts the characters ScanFloat consumed; the word is the first run of non-space
    // characters after them, so "700.000 кПа" gives 700 and "кПа".
    if (used == 0) return false;
    *value = float(v);
    if (word) {
        QStringView rest = cell.mid(used).trimmed();
        qsizetype end = 0;
        while (end < rest.size() && !rest[end].isSpace())
            ++end;
        *word = rest.left(end).toString();
    }
    return true;
}

verification::ResultRow ArchiveResultRow(const ArchiveRecord& record)
{
    verification::ResultRow row;
    // Only the two spellings of conformity count as a pass; any other text gives 0.
    row.pass = ConformsText(record.cells[ColResult]) ? 1 : 0;
    // the archive keeps no uncertainty and no signal of the reference: unknown, never a zero (a
    // protocol prints "—")
    row.uncertainty = std::numeric_limits<float>::quiet_NaN();
    row.referenceSignal = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int column;
        float verification::ResultRow::*field;
    } reals[] = {
        {ColRangeLow, &verification::ResultRow::rangeLow},
        {ColRangeHigh, &verification::ResultRow::rangeHigh},
        {ColMeasured, &verification::ResultRow::measured},
        {ColMeasuredSignal, &verification::ResultRow::measuredSignal},
        {ColReference, &verification::ResultRow::reference},
        {ColTolerance, &verification::ResultRow::tolerance},
        {ColError, &verification::ResultRow::error},
    };
    for (const auto& r : reals)
        ScanCell(record.cells[r.column], &(row.*r.field));
    return row;
}

TransferOutcome TransferArchiveRows(const std::vector<const ArchiveRecord*>& records,
                                    verification::ResultList& results, reports::ProtocolData& protocol)
{
    TransferOutcome out;
    out.offered = int(records.size());
    // Results are emptied first, so a transfer replaces them instead of adding to them.
    verification::ClearRows(results);
    for (const ArchiveRecord* rec : records) {
        const verification::ResultRow row = ArchiveResultRow(*rec);
        reports::ProtocolDevice& d = protocol.device;
        // These fields are overwritten on every pass, so the protocol ends up with the last
        // record's range, units and tolerance.
        d.rangeLow = row.rangeLow;
        d.rangeHigh = row.rangeHigh;
        float high = 0;
        QString units;
        ScanCell(rec->cells[ColRangeHigh], &high, &units);
        platform::SetText(d.units, units);
        d.permissibleError = row.tolerance;
        // Only rows AppendRow accepts (a positive return) count as taken, so taken can be less
        // than offered.
        if (verification::AppendRow(results, row) > 0) ++out.taken;
    }
    if (!records.empty()) {
        out.date = records.front()->cells[ColDate];
        out.serial = records.front()->cells[ColSerial];
        // the report page's copy rules: a text that does not fit leaves the field as it was
        if (platform::ToCp1251(out.date).size() < qsizetype(sizeof protocol.protocolDate))
            platform::SetText(protocol.protocolDate, out.date);
        if (platform::ToCp1251(out.serial).size() < qsizetype(sizeof protocol.device.serial))
            platform::SetText(protocol.device.serial, out.serial);
    }
    return out;
}

QStringList ArchiveHeader()
{
    QStringList out;
    // Captions are trimmed of their padding.
    for (const char* c : kArchiveCaptions)
        out << QString::fromUtf8(c).trimmed();
    return out;
}

QStringList RecordCells(const ArchiveRecord& record)
{
    QStringList out;
    for (const QString& c : record.cells)
        out << c;
    return out;
}

QString TableLine(const QStringList& cells, QChar separator)
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i) line += separator;
        const QString& c = cells[i];
        // With ';' as separator, cells a;b and x"y become "a;b";"x""y", while plain cells go out
        // unchanged.
        if (c.contains(separator) || c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n')) ||
            c.contains(QLatin1Char('\r'))) {
            QString q = c;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            line += QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            line += c;
        }
    }
    return line;
}

QString ArchiveTable(const std::vector<const ArchiveRecord*>& records, QChar separator)
{
    // Each line, the header included, ends in a bare "\n".
    QString out = TableLine(ArchiveHeader(), separator) + QLatin1Char('\n');
    for (const ArchiveRecord* r : records)
        out += TableLine(RecordCells(*r), separator) + QLatin1Char('\n');
    return out;
}

} // namespace device
