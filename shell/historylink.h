// The program's side of the calibration history: the session on the database the settings name,
// the due count in the status bar at start, recording from the results page (after a protocol, or
// "Сохранить в историю" without one), the due dates of the equipment a verification starts with,
// the window "История поверок" and the database settings dialog.
#pragma once

#include "history/target.h"
#include "history/ui/historywindow.h"
#include "verification/ui/resultsframe.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace history {
struct DueSummary;
struct EquipmentUse;
class THistorySession;
} // namespace history

namespace verification {
class TFrame_Chk;
}

namespace shell {

class TForm_Main;

class THistoryLink : public QObject {
    Q_OBJECT
public:
    explicit THistoryLink(TForm_Main& window);
    ~THistoryLink() override;

    history::THistorySession& Session() { return *m_session; }
    /// The database of the settings; the due count follows once the start has ended.
    void Start(const history::Target& target);
    /// The due count (30 days ahead) into the status bar; records what waits in the pending file.
    void RefreshStatus();
    /// Records the verification the results page made a protocol of (or saves without one: the
    /// path is empty).
    /// `beside`: files written with the protocol (its certificate and signature), fingerprinted too.
    void Record(const verification::TFrame_Chk_result::MadeProtocol& made, const QStringList& beside = {});
    /// A verification started: equipment past its due date is reported (once a session).
    void RunStarted();
    /// The equipment of the verification page as it stands: the connected calibrator, the reference
    /// and the temperature calibrator chosen.
    std::vector<history::EquipmentUse> CurrentEquipment() const;

    /// "История поверок": the window, made the first time.
    history::TForm_History* OpenWindow();
    history::TForm_History* Window() const { return m_history; }
    /// "База данных истории ...": the dialog; a new target is used at once and kept in the settings.
    void DatabaseDialog();
    /// Uses `target` from now on (the settings keep it at close).
    void SetTarget(const history::Target& target);

    /// Days ahead counted as due in the status bar.
    static constexpr int kSoonDays = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStatus(const history::DueSummary& summary);

    TForm_Main& m_window;
    history::THistorySession* m_session;
    QPointer<history::TForm_History> m_history;
    bool m_statusShown = false; // the due count has been put in the status bar
};

} // namespace shell
