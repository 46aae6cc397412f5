// The table models of the history window: the instruments of the register (also the due list),
// the events of one instrument with each as-found run and its as-left run side by side, and the
// laboratory's equipment with its due dates (editable).
#pragma once

#include "history/analysis.h"
#include "history/store.h"
#include "history/types.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>

#include <functional>
#include <vector>

namespace history {

/// The colours of the due states: overdue red, due soon amber.
QColor DueColor(DueState state);
/// A date as the lists show it ("dd.MM.yyyy"; "" for a null date).
QString DateText(const QDate& date);
/// A text the register keeps as the program wrote it (a unit, "МПа"; a name the program gave,
/// "эталон давления") in the interface's words; any other text (what the user typed) as it is.
QString ShownText(const QString& stored);
/// Tells the views of `model` that its captions and texts are to be read again (a new language).
void ShowNewTexts(QAbstractItemModel& model);

class TInstrumentsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColSerial, ColType, ColName, ColKind, ColOwner, ColTag, ColRange, ColInterval, ColLast, ColVerdict,
        ColNextDue, ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;
    /// The rows and the day the due states are judged on, with the days counted as "soon".
    void SetRows(std::vector<InstrumentSummary> rows, const QDate& today, int soonDays);
    const InstrumentSummary& Row(int row) const { return m_rows[size_t(row)]; }
    DueState State(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<InstrumentSummary> m_rows;
    QDate m_today;
    int m_soonDays = 30;
};

/// One line of an instrument's history: an as-found or single run and the as-left run that
/// follows it (or an as-left run alone, when its as-found record is not among the effective ones).
struct EventLine {
    const Event* first = nullptr;
    const Event* asLeft = nullptr;
};
/// The lines of effective events (History order): as-left runs join their as-found run's line.
std::vector<EventLine> EventLines(const std::vector<Event>& events);
/// The point of largest |error| of an event (nullptr when it has none).
const Point* WorstPoint(const Event& event);

class TEventsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColDate, ColMode, ColStage, ColFoundError, ColFoundVerdict, ColLeftError, ColLeftVerdict, ColTolerance,
        ColPoints, ColProtocol, ColPerformer, ColEquipment, ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;
    void SetEvents(std::vector<Event> events);
    const std::vector<Event>& Events() const { return m_events; }
    const std::vector<EventLine>& Lines() const { return m_lines; }
    /// The event a cell stands for: the as-left run in its columns, else the line's first.
    const Event* EventAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Event> m_events;
    std::vector<EventLine> m_lines;
};

class TEquipmentModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColRole, ColName, ColSerial, ColDue, ColNotes, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;
    void SetItems(std::vector<EquipmentItem> items, const QDate& today, int soonDays);
    const EquipmentItem& Item(int row) const { return m_items[size_t(row)]; }
    /// Saves an edited item; false keeps the old value (the caller has said why).
    std::function<bool(EquipmentItem&)> save;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<EquipmentItem> m_items;
    QDate m_today;
    int m_soonDays = 30;
};

} // namespace history
