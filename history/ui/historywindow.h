// The window "История поверок": the register of instruments with search and filters, the due list
// (overdue red, due within the days chosen amber), the laboratory's equipment with due dates
// (edited here), and for the instrument chosen its history (each as-found run beside its as-left
// run), the drift chart, a protocol of any past event made again from the record, a correction of
// an event (a new record naming it, with a reason), and any list sent to a spreadsheet.
//
// The window reads the register through the session's store each time it is shown or told the
// history changed; it holds copies, so a database lost meanwhile leaves the lists as they were and
// says so in the window's status line.
#pragma once

#include "history/types.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace reports {
class ProtocolMakerModule;
}

namespace history {

class HistoryStore;
class TCorrectionDialog;
class TDriftChart;
class TEquipmentModel;
class TEventsModel;
class THistorySession;
class TInstrumentsModel;

/// What the window needs of the program.
struct HistoryWindowEnv {
    QString templateDir;  ///< the protocol templates
    QString reportsDir;   ///< where protocols made again go
    std::function<void(const QString&)> open; ///< hands a file or folder to the desktop
    reports::ProtocolMakerModule* maker = nullptr; ///< null: the program's module
    QString sheetLibrary; ///< the table export library; empty: the program's
};

class TForm_History : public QWidget {
    Q_OBJECT
public:
    TForm_History(THistorySession& session, HistoryWindowEnv env, QWidget* parent = nullptr);
    ~TForm_History() override;

    /// Reads the register, the due list and the equipment again (the chosen instrument stays).
    void Reload();
    /// The day the due states are judged on (today unless a test sets it).
    void SetToday(const QDate& today) { m_today = today; }

    /// Shows the history of instrument `id` (0: none).
    void ShowInstrument(RowId id);
    RowId CurrentInstrument() const { return m_instrument.id; }
    const Instrument& CurrentInstrumentData() const { return m_instrument; }

    /// The actions (tests call them).
    void ApplyFilter();
    void btn_RemakeClick();
    void btn_CorrectClick();
    void btn_ExportClick();
    void btn_AddEquipmentClick();
    void btn_RemoveEquipmentClick();
    /// Chooses the event of a line for the buttons (`asLeft`: its as-left run).
    void SelectEvent(int line, bool asLeft = false);
    const Event* SelectedEvent() const;

    /// Runs the correction dialog; true when accepted. Tests replace it.
    std::function<bool(TCorrectionDialog&)> runCorrection;
    /// The result and output of the last protocol made again.
    int LastRemakeResult() const { return m_lastRemake; }
    const QString& LastRemakePath() const { return m_lastRemakePath; }

    TInstrumentsModel* InstrumentsModel() const { return m_instruments; }
    TInstrumentsModel* DueModel() const { return m_due; }
    TEventsModel* EventsModel() const { return m_events; }
    TEquipmentModel* EquipmentModel() const { return m_equipment; }
    TDriftChart* Drift() const { return ch_Drift; }

    QTabWidget* pc_History;
    QLineEdit* ed_Search;
    QComboBox* cb_Kind;
    QLineEdit* ed_Owner;
    QTableView* lv_Instruments;
    QSpinBox* se_DueDays;
    QLabel* lab_DueCount;
    QTableView* lv_Due;
    QTableView* lv_Equipment;
    QComboBox* cb_EquipmentRole;
    QPushButton* btn_AddEquipment;
    QPushButton* btn_RemoveEquipment;
    QLabel* lab_Instrument;
    QTableView* lv_Events;
    QCheckBox* cb_ShowAll;
    TDriftChart* ch_Drift;
    QLabel* lab_Drift;
    QPushButton* btn_Remake;
    QPushButton* btn_Correct;
    QPushButton* btn_Export;
    QPushButton* btn_Refresh;
    QLabel* lab_Status;
    QLabel* lab_DueDays;
    QLabel* lab_DueDaysUnit;

    /// Every text of the window in the interface's language (at construction and at a new language).
    void ShowTexts();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LoadInstruments();
    void LoadDue();
    void LoadEquipment();
    void LoadEvents();
    void Failed(const QString& message);
    void UpdateButtons();
    HistoryStore* OpenStore();
    /// The tab captions with their counts and the due list's count.
    void ShowCounts();
    /// The line naming the chosen instrument and the drift summary under the chart.
    void ShowHead();

    THistorySession& m_session;
    HistoryWindowEnv m_env;
    QDate m_today;
    Instrument m_instrument;
    TInstrumentsModel* m_instruments;
    TInstrumentsModel* m_due;
    TEventsModel* m_events;
    TEquipmentModel* m_equipment;
    QTimer* m_filterTimer;
    int m_lastRemake = 0;
    QString m_lastRemakePath;
    bool m_busy = false;
    bool m_failed = false;     // the status line says why the database failed
    int m_instrumentCount = -1; // rows of the lists as last read (-1: not read yet)
    int m_dueCount = -1;
    int m_overdueCount = 0;
};

} // namespace history
