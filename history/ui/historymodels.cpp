/*
 * Qt table models turn history records into cells for three lists: instruments shaded by due
 * state, an instrument's events with each as-found run paired with its as-left run, and laboratory
 * equipment that can be edited. Each Set* call swaps in the whole data set inside a model reset.
 * data() first handles the colour roles and then picks a display text by column. Captions and
 * program texts pass through the translator each time they are read, so ShowNewTexts only has to
 * make views read them again. Equipment edits are made on a copy and go through the `save`
 * callback before the row is replaced.
 */
#include "history/ui/historymodels.h"

#include "base/numbers.h"
#include "platform/language.h"

#include <QBrush>

#include <cmath>
#include <map>

namespace history {
namespace {

// setData parses with the same pattern that DateText writes, so a shown due date can be typed back
// in unchanged.
const QString kDate = QStringLiteral("dd.MM.yyyy");

QString VerdictText(bool passed)
{
    return passed ? platform::Tr(QStringLiteral("годен")) : platform::Tr(QStringLiteral("не годен"));
}

QString ErrorText(const Point* p)
{
    if (!p) return {};
    // The error is rounded to four decimals before formatting: 0.123456 becomes round(1234.56) =
    // 1235, then 0.1235.
    return sensors::CompactText(std::round(p->error * 10000) / 10000) + QLatin1Char(' ') + ShownText(p->errorUnit);
}

QString EquipmentText(const Event& e)
{
    QStringList parts;
    for (const EquipmentUse& u : e.equipment) {
        QString t = ShownText(u.name);
        // The serial follows the name only when one is stored; a note is added when the equipment
        // was past its due date.
        if (!u.serial.isEmpty()) t = platform::Tr(QStringLiteral("%1 №%2")).arg(t, u.serial);
        if (u.overdue) t += platform::Tr(QStringLiteral(" (срок поверки истёк)"));
        parts << t;
    }
    // An event with no equipment gives an empty cell.
    return parts.join(QStringLiteral(", "));
}

QVariant Header(const char* const* captions, int count, int section, Qt::Orientation orientation, int role)
{
    // Vertical headers, roles other than display, and sections out of range all get an empty
    // QVariant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count) return {};
    // Captions are kept as UTF-8 phrase keys and translated at each request, so a new language
    // shows up without rebuilding the tables.
    return platform::Tr(QString::fromUtf8(captions[section]));
}

} // namespace

QString ShownText(const QString& stored)
{
    return platform::Tr(stored);
}

void ShowNewTexts(QAbstractItemModel& model)
{
    // Headers are signalled even for an empty table; the data signal needs at least one cell,
    // because index(-1, …) would be invalid.
    if (const int columns = model.columnCount(); columns > 0)
        Q_EMIT model.headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (model.rowCount() > 0 && model.columnCount() > 0)
        Q_EMIT model.dataChanged(model.index(0, 0), model.index(model.rowCount() - 1, model.columnCount() - 1),
                                 {Qt::DisplayRole});
}

QColor DueColor(DueState state)
{
    // Ok and None fall through to an invalid QColor, which the models turn into no background at
    // all.
    switch (state) {
    case DueState::Overdue:
        return QColor(255, 170, 170);
    case DueState::Soon:
        return QColor(255, 214, 120);
    case DueState::Ok:
    case DueState::None:
        break;
    }
    return {};
}

QString DateText(const QDate& date)
{
    // A null or invalid date becomes an empty string, not a formatted text.
    return date.isValid() ? date.toString(kDate) : QString();
}

// --- instruments ---------------------------------------------------------------------------------

void TInstrumentsModel::SetRows(std::vector<InstrumentSummary> rows, const QDate& today, int soonDays)
{
    // today and soonDays are stored inside the same reset as the rows, so State() never judges new
    // rows against an old day.
    beginResetModel();
    m_rows = std::move(rows);
    m_today = today;
    m_soonDays = soonDays;
    endResetModel();
}

DueState TInstrumentsModel::State(int row) const
{
    // No bounds check here: `row` must already be within m_rows.
    return ClassifyDue(m_rows[size_t(row)].nextDue, m_today, m_soonDays);
}

int TInstrumentsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TInstrumentsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TInstrumentsModel::data(const QModelIndex& index, int role) const
{
    // The row is checked here; a column out of range falls to the switch default.
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const InstrumentSummary& s = m_rows[size_t(index.row())];
    const Instrument& i = s.instrument;
    if (role == Qt::BackgroundRole) {
        // The background follows the due state of nextDue against the stored day; Ok and None
        // leave the cell uncoloured.
        const QColor c = DueColor(State(index.row()));
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case ColSerial:
        return i.serial;
    case ColType:
        return i.type;
    case ColName:
        return i.name;
    case ColKind:
        return platform::Tr(InstrumentKindText(i.kind));
    case ColOwner:
        return i.owner;
    case ColTag:
        return i.tag;
    case ColRange:
        // trimmed() drops the trailing space that an empty unit leaves after the high end of the
        // range.
        return QStringLiteral("%1 … %2 %3")
            .arg(sensors::CompactText(i.rangeLow), sensors::CompactText(i.rangeHigh), ShownText(i.unit))
            .trimmed();
    case ColInterval:
        // An interval of zero or less is shown as a dash.
        return i.intervalMonths > 0 ? QString::number(i.intervalMonths) : QStringLiteral("—");
    case ColLast:
        return DateText(s.lastDate);
    case ColVerdict:
        // Without a last verification date the lastPassed flag is ignored and the cell stays
        // empty.
        return s.lastDate.isValid() ? VerdictText(s.lastPassed) : QString();
    case ColNextDue:
        return DateText(s.nextDue);
    default:
        return {};
    }
}

QVariant TInstrumentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The order must match the Column enum, because Header indexes this array by section.
    static const char* const captions[ColumnCount] = {
        platform::Phrase("Зав. №"),
        platform::Phrase("Тип"),
        platform::Phrase("Наименование"),
        platform::Phrase("Вид"),
        platform::Phrase("Владелец"),
        platform::Phrase("Позиция"),
        platform::Phrase("Диапазон"),
        platform::Phrase("Интервал, мес."),
        platform::Phrase("Последняя поверка"),
        platform::Phrase("Результат"),
        platform::Phrase("Следующая поверка"),
    };
    return Header(captions, ColumnCount, section, orientation, role);
}

// --- events --------------------------------------------------------------------------------------

std::vector<EventLine> EventLines(const std::vector<Event>& events)
{
    std::vector<EventLine> lines;
    // Maps the id of each as-found or single event to the index of the line it opened.
    std::map<RowId, size_t> lineOf;
    for (const Event& e : events) {
        // An as-left event joins its as-found run's line only when that run came earlier in
        // `events` and its line has no as-left yet. Otherwise it gets a line of its own with
        // `first` null. Example: [F id 5, L→5, L→5] gives {F, L1} and {null, L2}.
        if (e.stage == Stage::AsLeft) {
            const auto it = lineOf.find(e.asFoundId);
            if (it != lineOf.end() && !lines[it->second].asLeft) {
                lines[it->second].asLeft = &e;
                continue;
            }
            lines.push_back({nullptr, &e});
            continue;
        }
        // Every event that is not as-left opens a line; a repeated id points the map at the later
        // line.
        lineOf[e.id] = lines.size();
        lines.push_back({&e, nullptr});
    }
    // The lines point into `events`, so they are valid only while that vector is neither changed
    // nor moved.
    return lines;
}

const Point* WorstPoint(const Event& event)
{
    const Point* worst = nullptr;
    for (const Point& p : event.points)
        if (std::isfinite(p.error) && (!worst || std::fabs(p.error) > std::fabs(worst->error))) worst = &p;
    return worst;
}

void TEventsModel::SetEvents(std::vector<Event> events)
{
    beginResetModel();
    m_events = std::move(events);
    // Lines are built after the move, from m_events, so their pointers refer to the member
    // storage; building them from the parameter first would leave them dangling.
    m_lines = EventLines(m_events);
    endResetModel();
}

const Event* TEventsModel::EventAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size())) return nullptr;
    const EventLine& l = m_lines[size_t(index.row())];
    // In the two as-left columns the as-left event is returned when there is one; otherwise the
    // line's first event, or its as-left event when the line has only that.
    const bool leftColumn = index.column() == ColLeftError || index.column() == ColLeftVerdict;
    if (leftColumn && l.asLeft) return l.asLeft;
    return l.first ? l.first : l.asLeft;
}

int TEventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int TEventsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TEventsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size())) return {};
    const EventLine& l = m_lines[size_t(index.row())];
    // EventLines never makes a line without an event, so at least one of the two pointers is set.
    const Event& e = l.first ? *l.first : *l.asLeft;
    const Event* found = l.first;
    const Event* left = l.asLeft;
    if (role == Qt::ForegroundRole) {
        // Only the two verdict columns are coloured: green when the run passed, red when it
        // failed.
        const Event* shown = index.column() == ColFoundVerdict ? found
                           : index.column() == ColLeftVerdict  ? left
                                                               : nullptr;
        if (shown) return QBrush(shown->passed ? QColor(0, 128, 0) : QColor(255, 0, 0));
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case ColDate:
        // The UTC time is shown at the offset stored with the event, not in the viewer's time
        // zone.
        return e.performedUtc.toOffsetFromUtc(e.utcOffsetSeconds).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    case ColMode:
        // The calibration flag takes precedence over the periodic flag.
        if (e.isCalibration) return platform::Tr(QStringLiteral("калибровка"));
        return e.isPeriodic ? platform::Tr(QStringLiteral("периодическая поверка"))
                            : platform::Tr(QStringLiteral("первичная поверка"));
    case ColStage:
        // A line that holds both runs gets one combined stage text; otherwise the stage of the
        // single event is shown.
        if (found && left) return platform::Tr(QStringLiteral("до и после регулировки"));
        return platform::Tr(StageText(e.stage));
    case ColFoundError:
        return found ? ErrorText(WorstPoint(*found)) : QString();
    case ColFoundVerdict:
        return found ? VerdictText(found->passed) : QString();
    case ColLeftError:
        return left ? ErrorText(WorstPoint(*left)) : QString();
    case ColLeftVerdict:
        return left ? VerdictText(left->passed) : QString();
    case ColTolerance: {
        // The tolerance comes from the worst point of the line's first event; its limit is used
        // when positive, otherwise its tolerance.
        const Point* p = WorstPoint(e);
        if (!p) return {};
        return QString(sensors::CompactText(p->limit > 0 ? p->limit : p->tolerance) + QLatin1Char(' ') +
                       ShownText(p->errorUnit));
    }
    case ColPoints: {
        // fromArchive flags are summed as integers; the note is added once, whatever the count.
        int archive = 0;
        for (const Point& p : e.points)
            archive += p.fromArchive;
        QString t = QString::number(e.points.size());
        if (archive > 0) t += platform::Tr(QStringLiteral(" (из архива ЛОРИК)"));
        return t;
    }
    case ColProtocol:
        return e.protocolNumber;
    case ColPerformer:
        return e.performer;
    case ColEquipment:
        return EquipmentText(e);
    default:
        return {};
    }
}

QVariant TEventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[ColumnCount] = {
        platform::Phrase("Дата"),
        platform::Phrase("Вид"),
        platform::Phrase("Этап"),
        platform::Phrase("До регулировки: макс. погрешность"),
        platform::Phrase("До регулировки: результат"),
        platform::Phrase("После регулировки: макс. погрешность"),
        platform::Phrase("После регулировки: результат"),
        platform::Phrase("Допуск"),
        platform::Phrase("Точек"),
        platform::Phrase("№ протокола"),
        platform::Phrase("Поверитель"),
        platform::Phrase("Средства поверки"),
    };
    return Header(captions, ColumnCount, section, orientation, role);
}

// --- equipment -----------------------------------------------------------------------------------

void TEquipmentModel::SetItems(std::vector<EquipmentItem> items, const QDate& today, int soonDays)
{
    beginResetModel();
    m_items = std::move(items);
    m_today = today;
    m_soonDays = soonDays;
    endResetModel();
}

int TEquipmentModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int TEquipmentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TEquipmentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size())) return {};
    const EquipmentItem& i = m_items[size_t(index.row())];
    if (role == Qt::BackgroundRole) {
        const QColor c = DueColor(ClassifyDue(i.due, m_today, m_soonDays));
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case ColRole:
        return platform::Tr(EquipmentRoleText(i.role));
    case ColName:
        // The edit role returns the stored name, so an editor changes the raw text rather than its
        // translation.
        return role == Qt::EditRole ? i.name : ShownText(i.name);
    case ColSerial:
        return i.serial;
    case ColDue:
        return DateText(i.due);
    case ColNotes:
        return i.notes;
    default:
        return {};
    }
}

bool TEquipmentModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= int(m_items.size())) return false;
    // The copy means a rejected value or a failed save leaves the shown row untouched.
    EquipmentItem item = m_items[size_t(index.row())];
    const QString text = value.toString().trimmed();
    switch (index.column()) {
    case ColName:
        // A name cannot be cleared; serial and notes may be left empty.
        if (text.isEmpty()) return false;
        item.name = text;
        break;
    case ColSerial:
        item.serial = text;
        break;
    case ColDue: {
        const QDate d = QDate::fromString(text, kDate);
        // Empty text clears the due date (null QDate); text that does not parse as dd.MM.yyyy is
        // rejected.
        if (!text.isEmpty() && !d.isValid()) return false;
        item.due = d;
        break;
    }
    case ColNotes:
        item.notes = text;
        break;
    default:
        return false;
    }
    // Without a callback the edit stays in the model only. `save` receives the item by non-const
    // reference, and whatever it leaves there is what gets stored.
    if (save && !save(item)) return false;
    m_items[size_t(index.row())] = item;
    // The whole row is signalled with no roles named, so the background refreshes when a new due
    // date changes the due state.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

Qt::ItemFlags TEquipmentModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Every column except the role column can be edited.
    if (index.isValid() && index.column() != ColRole) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TEquipmentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const captions[ColumnCount] = {
        platform::Phrase("Назначение"),
        platform::Phrase("Наименование"),
        platform::Phrase("Зав. №"),
        platform::Phrase("Поверен до (дд.мм.гггг)"),
        platform::Phrase("Примечание"),
    };
    return Header(captions, ColumnCount, section, orientation, role);
}

} // namespace history
