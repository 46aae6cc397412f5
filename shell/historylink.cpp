/*
 * Ties the main window to a calibration history session on the data folder, and keeps the status
 * bar's due-count label current. The label is rewritten whenever the session reports a change or
 * the window's language changes. Verifications made on the results page are recorded with the
 * equipment in use. Start sets the database target and defers the first count to the event loop,
 * while SetTarget recounts at once and reloads an open history window. The equipment is read from
 * the connected calibrator and the report parameters page at the moment of recording or of a run's
 * start.
 */
#include "shell/historylink.h"

#include "history/ui/historydialogs.h"
#include "history/ui/historysession.h"
#include "history/ui/historywindow.h"
#include "link/interface.h"
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "verification/protocoldata.h"
#include "verification/results.h"
#include "verification/ui/chkframe.h"
#include "verification/ui/ktframe.h"
#include "verification/ui/reportparam.h"
#include "verification/ui/resultsframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QRadioButton>
#include <QTimer>

namespace shell {

THistoryLink::THistoryLink(TForm_Main& window)
    : QObject(&window), m_window(window), m_session(new history::THistorySession(shell::DataDir(), this))
{
    // Every change the session reports recounts the due dates against today's date.
    connect(m_session, &history::THistorySession::changed, this, [this] { RefreshStatus(); });
    m_window.installEventFilter(this); // a new language: the due count in its words at once
}

bool THistoryLink::eventFilter(QObject* watched, QEvent* event)
{
    // Only once a count has been shown: the last summary is put again, its text now made in the
    // new language.
    if (watched == &m_window && event->type() == QEvent::LanguageChange && m_statusShown)
        ShowStatus(m_session->LastSummary());
    return QObject::eventFilter(watched, event);
}

void THistoryLink::ShowStatus(const history::DueSummary& s)
{
    m_statusShown = true;
    // The tooltip carries the session's message only when the summary is not open; an empty
    // tooltip leaves the label in the window's normal text colour.
    m_window.SetHistoryStatus(history::DueSummaryText(s), s.open ? QString() : s.message);
}

THistoryLink::~THistoryLink() = default;

void THistoryLink::Start(const history::Target& target)
{
    m_session->SetTarget(target);
    // after the start: a server that is slow to answer does not hold the window's first paint
    QTimer::singleShot(0, this, [this] { RefreshStatus(); });
}

void THistoryLink::SetTarget(const history::Target& target)
{
    m_session->SetTarget(target);
    RefreshStatus();
    // A visible history window reloads so it lists the new database's records; a hidden one is
    // left as it is.
    if (m_history && m_history->isVisible()) m_history->Reload();
}

void THistoryLink::RefreshStatus()
{
    // Counts dates due from today up to kSoonDays (30) days ahead.
    ShowStatus(m_session->Summary(QDate::currentDate(), kSoonDays));
}

std::vector<history::EquipmentUse> THistoryLink::CurrentEquipment() const
{
    QString serial;
    if (m_window.IsConnected())
        if (devlink::TInterface* link = const_cast<TForm_Main&>(m_window).Link())
            serial = QString::fromLatin1(link->DeviceSerialNumber()).trimmed();
    if (serial == QStringLiteral("-1")) serial.clear(); // the calibrator did not tell it
    QString temperatureCalibrator, reference;
    // Type 0 names a pressure reference by a fixed phrase. Type 1 takes the thermometer type from
    // the combo when error-by-type is chosen, else a fixed phrase. It takes a temperature
    // calibrator only when its box is checked and one is selected. Other types leave both empty.
    const int kind = reports::Protocol().verificationType;
    if (kind == 0) reference = QString::fromUtf8(platform::Phrase("эталон давления")); // kept in Russian
    if (auto* report = m_window.findChild<verification::TFrame_ReportParam*>())
        if (verification::TFrame_KT* kt = report->Frame_KT1) {
            if (kind == 1 && kt->CheckBox_KT->isChecked() && kt->SelectedCalibrator())
                temperatureCalibrator = platform::GetText(kt->SelectedCalibrator()->name).trimmed();
            if (kind == 1)
                reference = kt->rb_RETAN_errByType->isChecked() ? kt->cb_RETAN_type->currentText().trimmed()
                                                                : QString::fromUtf8(platform::Phrase("эталонный термометр"));
        }
    return history::EquipmentOf(serial, temperatureCalibrator, reference);
}

void THistoryLink::Record(const verification::TFrame_Chk_result::MadeProtocol& made, const QStringList& beside)
{
    // Nothing is recorded without both protocol data and results; empty paths are dropped, so a
    // save without a protocol records no files.
    if (!made.data || !made.results) return;
    std::vector<history::ProtocolFile> files;
    if (!made.path.isEmpty()) files.push_back({made.path, QString()});
    for (const QString& f : beside)
        if (!f.isEmpty()) files.push_back({f, QString()});
    m_session->RecordVerification(*made.data, *made.results, made.amp, files, CurrentEquipment());
}

void THistoryLink::RunStarted()
{
    m_session->WarnOverdueEquipment(CurrentEquipment(), QDate::currentDate());
}

history::TForm_History* THistoryLink::OpenWindow()
{
    // Built on first use; the QPointer turns null if the window is destroyed, so it is then built
    // again.
    if (!m_history) {
        history::HistoryWindowEnv env;
        env.templateDir = m_window.TemplateDir();
        env.reportsDir = m_window.DataDir() + QStringLiteral("/reports");
        TForm_Main* w = &m_window;
        env.open = [w](const QString& path) { w->OpenThroughDesktop(path); };
        m_history = new history::TForm_History(*m_session, env, &m_window);
    }
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
    return m_history;
}

void THistoryLink::DatabaseDialog()
{
    history::TDatabaseDialog d(m_session->GetTarget(), &m_window);
    // Cancel changes nothing; an accepted target goes through the window, which writes it to the
    // settings and then calls SetTarget.
    if (d.exec() != QDialog::Accepted) return;
    m_window.SetHistoryTarget(d.Result());
}

} // namespace shell
