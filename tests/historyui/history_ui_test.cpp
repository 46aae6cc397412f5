// The calibration history in the program: verifications on the virtual calibrator (a pressure
// transmitter, a temperature sensor) recorded end to end into the SQLite database of the data
// folder, the archive's points recorded as such, an as-found run and its as-left run on the same
// instrument, a near match offered and never taken silently, the due count at start, equipment
// past its due date reported once and recorded, and a database that cannot be used; the status bar,
// the history window and the recording's message after a switch to English.
#include "device/ui/archiveframe.h"
#include "history/store.h"
#include "history/ui/historydialogs.h"
#include "history/ui/historysession.h"
#include "link/interface.h"
#include "platform/delay.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "shell/historylink.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/window_texts.h"
#include "verification/protocoldata.h"
#include "verification/results.h"
#include "verification/ui/chkframe.h"
#include "verification/ui/ktframe.h"
#include "verification/ui/reportparam.h"
#include "verification/ui/resultsframe.h"
#include "sensors/ui/sensorframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>

using namespace shell;

namespace {

class HistoryUi : public shelltest::ShellTest<platform::ScopedMessageRecorder> {
protected:
    void TearDown() override
    {
        verification::ClearRows(verification::Results());
        reports::Protocol() = reports::ProtocolData();
    }

    static sim::World Scenario(const char* name)
    {
        sim::World w;
        QString error;
        EXPECT_TRUE(sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(QString::fromLatin1(name)), &w, &error))
            << error.toStdString();
        return w;
    }

    /// A started program connected to a virtual calibrator of `world`; each recording question is
    /// kept and answered by `answer` (default: the proposed instrument, a single run).
    std::unique_ptr<TForm_Main> StartConnected(sim::World world)
    {
        vc = std::make_unique<sim::VirtualCalibrator>(std::move(world));
        EXPECT_EQ(vc->Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
        auto w = Start(); // the one port found is connected at start
        EXPECT_TRUE(w->IsConnected());
        messages.Clear(); // what the start said (no characteristic library beside the tests)
        Answering(*w);
        return w;
    }
    void Answering(TForm_Main& w)
    {
        w.History().Session().askRecording = [this](const history::RecordQuestion& q) {
            asked.push_back(q);
            history::RecordChoice c;
            c.accepted = true;
            c.instrumentId = q.exact;
            if (answer) answer(q, c);
            return c;
        };
    }

    /// The program on the pressure scenario (a steady 0.5 МПа), the verification page set to a
    /// pressure transmitter of 4-20 mA judged at 0.25 %.
    std::unique_ptr<TForm_Main> StartPressure()
    {
        sim::World world = Scenario("pressure");
        world.processPressure = {500, 0, 120, 0};
        auto w = StartConnected(world);
        auto* chk = w->findChild<verification::TFrame_Chk*>();
        chk->cb_TypePov->setCurrentIndex(0);
        Transmitter(*chk);
        chk->ed_Err_ok->setText(QStringLiteral("0.25"));
        return w;
    }

    /// The instrument as the report parameters name it.
    static void Instrument(TForm_Main& w, const char* serial, const char* type)
    {
        w.SetReportField(QStringLiteral("amp_D1_SERIAL"), QString::fromUtf8(serial));
        w.SetReportField(QStringLiteral("amp_D1_TYPE"), QString::fromUtf8(type));
        w.SetReportField(QStringLiteral("amp_D1_NAME"), QStringLiteral("Датчик давления"));
        w.SetReportField(QStringLiteral("amp_CD_VERIF"), QStringLiteral("Петров П.П."));
    }

    /// A run of the verification page: `points` points, each after three ticks; `typed` a
    /// measured value read off the instrument's display (nullptr: the calibrator reads it).
    static void Run(TForm_Main& w, int points, const char* typed = nullptr)
    {
        auto* chk = w.findChild<verification::TFrame_Chk*>();
        ASSERT_NE(chk, nullptr);
        verification::ClearRows(verification::Results());
        if (typed) {
            if (!chk->cb_Hand_Meas_fiz->isChecked()) chk->cb_Hand_Meas_fiz->click();
            chk->ed_Meas_fiz->setText(QString::fromLatin1(typed));
        } else if (chk->cb_Hand_Meas_fiz->isChecked()) {
            chk->cb_Hand_Meas_fiz->click();
        }
        chk->btn_StartClick();
        ASSERT_TRUE(chk->Run().Running());
        for (int p = 0; p < points; ++p) {
            for (int t = 0; t < 5; ++t)
                chk->Timer_ProcessingTimer();
            ASSERT_TRUE(chk->Btn_ToReport->isEnabled()) << p;
            chk->Btn_ToReportClick();
        }
        chk->btn_StopClick();
        ASSERT_EQ(verification::Results().count, points);
    }

    /// The pressure sensor's signal: the scenario's transmitter puts out 4-20 mA.
    static void Transmitter(verification::TFrame_Chk& chk)
    {
        auto* signal = chk.FrameSensorDD->findChild<QComboBox*>(QStringLiteral("cb_Std"));
        ASSERT_NE(signal, nullptr);
        const int ma = signal->findText(QStringLiteral("мА"), Qt::MatchContains);
        ASSERT_GE(ma, 0);
        signal->setCurrentIndex(ma);
    }

    static verification::TFrame_Chk_result* Results(TForm_Main& w)
    {
        return w.findChild<verification::TFrame_Chk_result*>(QStringLiteral("Frame_Chk_result1"));
    }

    /// A store of its own on the program's database (a second connection, as another program).
    static std::unique_ptr<history::HistoryStore> OpenDb()
    {
        history::Target t;
        t.file = DataDir() + QStringLiteral("/history.sqlite");
        history::Result r;
        auto store = history::HistoryStore::Open(t, &r);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return store;
    }

    /// A database in a folder that is a file: it cannot be opened.
    static history::Target Unusable()
    {
        const QString blocker = DataDir() + QStringLiteral("/not-a-folder");
        QFile f(blocker);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        history::Target bad;
        bad.file = blocker + QStringLiteral("/history.sqlite");
        return bad;
    }

    static std::vector<history::InstrumentSummary> All(history::HistoryStore& s)
    {
        return s.Instruments(history::InstrumentFilter{});
    }

    std::unique_ptr<sim::VirtualCalibrator> vc;
    platform::ScopedNoDelay noDelay;
    std::vector<history::RecordQuestion> asked;
    std::function<void(const history::RecordQuestion&, history::RecordChoice&)> answer;
};

} // namespace

TEST_F(HistoryUi, APressureVerificationIsRecordedWithItsPointsAndTheCalibrator)
{
    auto w = StartPressure();
    Instrument(*w, "P-1001", "ДД-150");
    Run(*w, 3);
    for (int k = 0; k < 3; ++k) // 0.5 МПа read off the transmitter's 4-20 mA against the reference
        EXPECT_EQ(verification::Results().rows[k].pass, 1) << verification::Results().rows[k].error;

    verification::TFrame_Chk_result* page = Results(*w);
    ASSERT_TRUE(page->btn_ToHistory->isVisibleTo(page));
    ASSERT_TRUE(page->btn_ToHistory->isEnabled());
    page->btn_ToHistory->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].exact, 0); // a new instrument
    EXPECT_EQ(asked[0].recording.instrument.serial, QStringLiteral("P-1001"));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    const history::RowId id = w->History().Session().LastRecorded();
    ASSERT_NE(id, 0);

    auto db = OpenDb();
    const auto instruments = All(*db);
    ASSERT_EQ(instruments.size(), 1u);
    const history::Instrument& i = instruments[0].instrument;
    EXPECT_EQ(i.serial, QStringLiteral("P-1001"));
    EXPECT_EQ(i.type, QStringLiteral("ДД-150"));
    EXPECT_EQ(i.kind, history::InstrumentKind::PressureSensor);
    EXPECT_EQ(instruments[0].nextDue, QDate::currentDate().addMonths(12));
    history::Event e;
    ASSERT_TRUE(db->GetEvent(id, &e).ok());
    EXPECT_EQ(e.instrumentId, i.id);
    EXPECT_EQ(e.stage, history::Stage::Single);
    EXPECT_EQ(e.performer, QStringLiteral("Петров П.П."));
    EXPECT_TRUE(e.files.empty()); // saved without a protocol
    ASSERT_EQ(e.points.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const verification::ResultRow& row = verification::Results().rows[k];
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(float(e.points[k].reference), row.reference);
        EXPECT_FLOAT_EQ(float(e.points[k].error), row.error);
        EXPECT_EQ(e.points[k].pass, row.pass != 0);
        EXPECT_EQ(e.points[k].kind, 0);
        EXPECT_FALSE(e.points[k].fromArchive);
        EXPECT_EQ(e.points[k].errorUnit, QStringLiteral("%"));
    }
    // the calibrator by its serial number, and the pressure reference
    const QString serial = QString::fromLatin1(w->Link()->DeviceSerialNumber());
    ASSERT_FALSE(serial.isEmpty());
    bool calibrator = false;
    for (const history::EquipmentUse& u : e.equipment)
        calibrator = calibrator || (u.role == history::EquipmentRole::Calibrator && u.serial == serial);
    EXPECT_TRUE(calibrator);
    w->CloseSequence();
}

TEST_F(HistoryUi, ATemperatureVerificationAfterAProtocolIsRecordedWithTheFileDigest)
{
    auto w = StartConnected(Scenario("bench"));
    auto* chk = w->findChild<verification::TFrame_Chk*>();
    chk->cb_TypePov->setCurrentIndex(1);
    chk->ed_Err_ok->setText(QStringLiteral("0.5"));
    Instrument(*w, "T-77", "ТСП-100");
    w->SetReportField(QStringLiteral("amp_D1_NAME"), QStringLiteral("Термопреобразователь"));
    // the display of the sensor's own indicator is read by the technician
    Run(*w, 2, "20.1");
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(verification::Results().rows[k].kind, 1);

    // a protocol stored: the program records the verification with the file and its digest
    const QString protocol = QDir(DataDir()).filePath(QStringLiteral("Протокол T-77.xls"));
    {
        QFile f(protocol);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("protocol bytes");
    }
    Results(*w)->protocolMade(verification::TFrame_Chk_result::MadeProtocol{
        protocol, &reports::Protocol(), &verification::Results(),
        verification::AmpFields(w->MainWindowWidgets(QStringLiteral("amp_")))});
    ASSERT_EQ(asked.size(), 1u);
    auto db = OpenDb();
    history::Event e;
    ASSERT_TRUE(db->GetEvent(w->History().Session().LastRecorded(), &e).ok());
    EXPECT_EQ(e.kind, history::InstrumentKind::TemperatureSensor);
    ASSERT_EQ(e.points.size(), 2u);
    EXPECT_EQ(e.points[0].errorUnit, QStringLiteral("°C"));
    EXPECT_NEAR(e.points[0].measured, 20.1, 1e-4);
    // the protocol, then the certificate written beside it
    ASSERT_EQ(e.files.size(), 2u);
    EXPECT_EQ(e.files[0].path, protocol);
    // SHA-256 of "protocol bytes"
    EXPECT_EQ(e.files[0].sha256, history::FileSha256(protocol));
    EXPECT_EQ(e.files[0].sha256.size(), 64);
    EXPECT_TRUE(e.files[1].path.endsWith(QStringLiteral(".xml"))) << e.files[1].path.toStdString();
    EXPECT_EQ(e.files[1].sha256, history::FileSha256(e.files[1].path));
    w->CloseSequence();
}

TEST_F(HistoryUi, AsFoundThenAsLeftOnTheSameInstrument)
{
    auto w = StartPressure();
    Instrument(*w, "AF-1", "Сапфир-22");

    // as found: the display reads well off the reference, the point fails
    answer = [](const history::RecordQuestion&, history::RecordChoice& c) { c.stage = history::Stage::AsFound; };
    Run(*w, 2, "0.6");
    EXPECT_EQ(verification::Results().rows[0].pass, 0);
    Results(*w)->btn_ToHistoryClick();
    const history::RowId found = w->History().Session().LastRecorded();
    ASSERT_NE(found, 0);

    // adjusted and verified again: the question offers the open as-found record of the instrument
    answer = [](const history::RecordQuestion& q, history::RecordChoice& c) {
        ASSERT_NE(q.exact, 0);
        const auto it = q.openAsFound.find(q.exact);
        ASSERT_NE(it, q.openAsFound.end());
        ASSERT_EQ(it->second.size(), 1u);
        c.stage = history::Stage::AsLeft;
        c.asFoundId = it->second[0].id;
    };
    Run(*w, 2); // read off the transmitter itself
    EXPECT_EQ(verification::Results().rows[0].pass, 1);
    Results(*w)->btn_ToHistoryClick();
    const history::RowId left = w->History().Session().LastRecorded();
    ASSERT_NE(left, 0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].exact, asked[1].openAsFound.begin()->second[0].instrumentId);

    auto db = OpenDb();
    ASSERT_EQ(All(*db).size(), 1u);
    const auto events = db->History(All(*db)[0].instrument.id);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].stage, history::Stage::AsFound);
    EXPECT_FALSE(events[0].passed);
    EXPECT_EQ(events[1].stage, history::Stage::AsLeft);
    EXPECT_EQ(events[1].asFoundId, found);
    EXPECT_TRUE(events[1].passed);

    // the dialog itself: with the as-found record open, the run is proposed as its as-left run
    history::RecordQuestion q;
    q.exact = events[0].instrumentId;
    q.openAsFound[q.exact] = {events[0]};
    history::TRecordDialog d(q);
    EXPECT_TRUE(d.rb_AsLeft->isChecked());
    EXPECT_EQ(d.Choice().asFoundId, found);
    history::RecordQuestion none; // a new instrument has nothing to link to
    history::TRecordDialog fresh(none);
    EXPECT_FALSE(fresh.rb_AsLeft->isEnabled());
    EXPECT_EQ(fresh.Choice().stage, history::Stage::Single);
    w->CloseSequence();
}

TEST_F(HistoryUi, ANearMatchIsOfferedAndNeverTakenWithoutAsking)
{
    auto w = Start();
    Answering(*w);
    {
        auto db = OpenDb();
        history::Instrument i;
        i.serial = QStringLiteral("00-12345");
        i.type = QStringLiteral("ДД-150");
        ASSERT_TRUE(db->AddInstrument(i, history::CurrentActor()).ok());
    }
    verification::ResultRow row;
    row.tolerance = 0.25f;
    row.pass = 1;
    row.kind = 0;
    verification::AppendRow(verification::Results(), row);
    Instrument(*w, "12345", "ДД-150");

    // the proposal is a new instrument; the similar one is in the list, for the user to pick
    Results(*w)->btn_ToHistoryClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].exact, 0);
    ASSERT_EQ(asked[0].near.size(), 1u);
    EXPECT_EQ(asked[0].near[0].serial, QStringLiteral("00-12345"));
    {
        history::TRecordDialog d(asked[0]);
        EXPECT_EQ(d.Choice().instrumentId, 0);
        EXPECT_TRUE(d.lab_Near->isVisibleTo(&d));
        ASSERT_EQ(d.cb_Instrument->count(), 2);
        d.cb_Instrument->setCurrentIndex(1);
        EXPECT_EQ(d.Choice().instrumentId, asked[0].near[0].id);
    }
    {
        auto db = OpenDb();
        EXPECT_EQ(All(*db).size(), 2u); // taken as given: a new instrument beside the similar one
    }
    // the user says it is the one of the register: recorded there, nothing new
    answer = [](const history::RecordQuestion& q, history::RecordChoice& c) { c.instrumentId = q.near[0].id; };
    Results(*w)->btn_ToHistoryClick();
    auto db = OpenDb();
    EXPECT_EQ(All(*db).size(), 2u);
    EXPECT_EQ(db->History(asked[1].near[0].id).size(), 1u);
    // a cancelled question records nothing
    answer = [](const history::RecordQuestion&, history::RecordChoice& c) { c.accepted = false; };
    Results(*w)->btn_ToHistoryClick();
    EXPECT_EQ(w->History().Session().LastRecorded(), 0);
    EXPECT_EQ(db->History(asked[1].near[0].id).size(), 1u);
    w->CloseSequence();
}

TEST_F(HistoryUi, TheArchivePointsAreRecordedAsTheCalibratorJudgedThem)
{
    auto w = Start();
    Answering(*w);
    auto* archive = w->findChild<device::TFrameArchive*>(QStringLiteral("FrameArchive1"));
    ASSERT_NE(archive, nullptr);
    device::ArchiveRecord r;
    r.cells[device::ColMode] = QStringLiteral("Поверка МПД");
    r.cells[device::ColDate] = QStringLiteral("04.03.2025");
    r.cells[device::ColSerial] = QStringLiteral("A-55");
    r.cells[device::ColRangeLow] = QStringLiteral("0 МПа");
    r.cells[device::ColRangeHigh] = QStringLiteral("1.6 МПа");
    r.cells[device::ColReference] = QStringLiteral("0.8 МПа");
    r.cells[device::ColMeasured] = QStringLiteral("0.801 МПа");
    r.cells[device::ColTolerance] = QStringLiteral("0.25 %");
    r.cells[device::ColError] = QStringLiteral("0.06 %");
    r.cells[device::ColResult] = QStringLiteral("Cоответствует");
    archive->Model().SetRecords({r});
    archive->Model().SetChecked(0, true);
    archive->btnToExcellClick();
    ASSERT_EQ(verification::Results().count, 1);
    w->SetReportField(QStringLiteral("amp_D1_TYPE"), QStringLiteral("ДИ-20"));

    Results(*w)->btn_ToHistoryClick();
    ASSERT_EQ(asked.size(), 1u);
    auto db = OpenDb();
    history::Event e;
    ASSERT_TRUE(db->GetEvent(w->History().Session().LastRecorded(), &e).ok());
    ASSERT_EQ(e.points.size(), 1u);
    EXPECT_TRUE(e.points[0].fromArchive);
    EXPECT_EQ(e.points[0].kind, -1);
    EXPECT_TRUE(e.points[0].pass);
    EXPECT_NEAR(e.points[0].error, 0.06, 1e-6);
    EXPECT_EQ(e.points[0].errorUnit, QStringLiteral("%"));
    w->CloseSequence();
}

TEST_F(HistoryUi, TheDueCountIsInTheStatusBarAtStart)
{
    {
        auto db = OpenDb();
        // one verified 13 months ago (overdue), one 11.5 months ago (due within 30 days), one today
        const struct {
            const char* serial;
            int daysAgo;
        } rows[] = {{"D-1", 396}, {"D-2", 350}, {"D-3", 0}};
        for (const auto& row : rows) {
            history::Instrument i;
            i.serial = QString::fromLatin1(row.serial);
            i.type = QStringLiteral("ДД-150");
            ASSERT_TRUE(db->AddInstrument(i, history::CurrentActor()).ok());
            history::Event e;
            e.instrumentId = i.id;
            e.performedUtc = QDateTime::currentDateTimeUtc().addDays(-row.daysAgo);
            e.passed = true;
            ASSERT_TRUE(db->RecordEvent(e, history::CurrentActor()).ok());
        }
    }
    auto w = Start();
    EXPECT_EQ(w->HistoryStatusText(), QString()); // once the start has ended
    QApplication::processEvents();
    EXPECT_EQ(w->HistoryStatusText(), QStringLiteral("К поверке: 2 (просрочено 1)"));
    w->CloseSequence();
}

TEST_F(HistoryUi, EquipmentPastItsDueDateWarnsOnceAndTheEventRecordsIt)
{
    auto w = StartPressure();
    const QString serial = QString::fromLatin1(w->Link()->DeviceSerialNumber());
    {
        auto db = OpenDb();
        history::EquipmentItem item;
        item.role = history::EquipmentRole::Calibrator;
        item.name = QStringLiteral("ЛОРИК");
        item.serial = serial;
        item.due = QDate::currentDate().addDays(-1);
        ASSERT_TRUE(db->SaveEquipment(item, history::CurrentActor()).ok());
    }
    Instrument(*w, "E-1", "ДД-150");
    messages.Clear();
    Run(*w, 1);
    // the run went on (the point is there); the message came once it had started
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].kind, platform::MessageService::Kind::Warning);
    EXPECT_TRUE(messages.Entries()[0].text.contains(serial)) << messages.Entries()[0].text.toStdString();
    EXPECT_TRUE(messages.Entries()[0].text.startsWith(QStringLiteral("Истёк срок поверки")));
    Run(*w, 1); // the same calibrator again: said once
    EXPECT_EQ(messages.Entries().size(), 1u);

    Results(*w)->btn_ToHistoryClick();
    auto db = OpenDb();
    history::Event e;
    ASSERT_TRUE(db->GetEvent(w->History().Session().LastRecorded(), &e).ok());
    bool overdue = false;
    for (const history::EquipmentUse& u : e.equipment)
        if (u.role == history::EquipmentRole::Calibrator) overdue = u.overdue && u.due == QDate::currentDate().addDays(-1);
    EXPECT_TRUE(overdue);
    w->CloseSequence();
}

TEST_F(HistoryUi, ADatabaseThatCannotBeUsedKeepsTheRecordUntilItIsBack)
{
    auto w = Start();
    Answering(*w);
    const QString blocker = DataDir() + QStringLiteral("/not-a-folder");
    const history::Target bad = Unusable();
    w->SetHistoryTarget(bad);
    EXPECT_EQ(w->HistoryStatusText(), QString()); // no database yet: nothing due, nothing made
    EXPECT_FALSE(QFileInfo::exists(bad.file));

    verification::ResultRow row;
    row.tolerance = 0.25f;
    row.pass = 1;
    row.kind = 0;
    verification::AppendRow(verification::Results(), row);
    Instrument(*w, "F-1", "ДД-150");
    messages.Clear();
    Results(*w)->btn_ToHistoryClick();
    ASSERT_EQ(asked.size(), 1u); // still asked: the stage is the user's
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_TRUE(messages.Entries()[0].text.contains(blocker)) << messages.Entries()[0].text.toStdString();
    EXPECT_TRUE(messages.Entries()[0].text.contains(QStringLiteral("history-pending.json")));
    EXPECT_EQ(w->History().Session().Pending().Count(), 1);
    EXPECT_EQ(w->HistoryStatusText(), QStringLiteral("История: база недоступна"));
    // the results and the protocol record are as they were
    EXPECT_EQ(verification::Results().count, 1);

    // the settings file keeps the target; no password key is ever written
    {
        QFile f(SettingsPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("[History]"));
        EXPECT_FALSE(text.toLower().contains("password"));
    }

    // the database is back: what waited is recorded
    history::Target good;
    good.file = DataDir() + QStringLiteral("/history.sqlite");
    w->SetHistoryTarget(good);
    EXPECT_EQ(w->History().Session().Pending().Count(), 0);
    auto db = OpenDb();
    const auto instruments = All(*db);
    ASSERT_EQ(instruments.size(), 1u);
    EXPECT_EQ(instruments[0].instrument.serial, QStringLiteral("F-1"));
    EXPECT_EQ(db->History(instruments[0].instrument.id).size(), 1u);
    w->CloseSequence();
    // and the next start reads the target back
    const ProgramSettings s = ReadSettings(SettingsPath(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(s.history.file, good.file);
}


TEST_F(HistoryUi, InEnglishTheDueCountTheWindowAndTheRecordingMessageFollowTheSwitch)
{
    {
        auto db = OpenDb();
        for (const auto& [serial, daysAgo] : {std::pair{"D-1", 396}, std::pair{"D-2", 350}}) {
            history::Instrument i;
            i.serial = QString::fromLatin1(serial);
            i.type = QStringLiteral("PX-10");
            ASSERT_TRUE(db->AddInstrument(i, history::CurrentActor()).ok());
            history::Event e;
            e.instrumentId = i.id;
            e.performedUtc = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
            ASSERT_TRUE(db->RecordEvent(e, history::CurrentActor()).ok());
        }
    }
    auto w = Start();
    Answering(*w);
    QApplication::processEvents();
    ASSERT_EQ(w->HistoryStatusText(), QStringLiteral("К поверке: 2 (просрочено 1)"));
    history::TForm_History* window = w->History().OpenWindow();
    ASSERT_EQ(window->windowTitle(), QStringLiteral("История поверок"));

    // at once, without asking the database again; the open window with it
    ASSERT_TRUE(w->SwitchLanguage(platform::kEnglish));
    EXPECT_EQ(w->HistoryStatusText(), QStringLiteral("Due for calibration: 2 (overdue 1)"));
    const QStringList left = testsupport::Russian(testsupport::WindowTexts(*window));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Calibration history"));
    EXPECT_EQ(window->pc_History->tabText(1), QStringLiteral("Due dates (2)"));
    ASSERT_TRUE(w->SwitchLanguage(platform::kRussian));
    EXPECT_EQ(w->HistoryStatusText(), QStringLiteral("К поверке: 2 (просрочено 1)"));
    EXPECT_EQ(window->pc_History->tabText(1), QStringLiteral("Сроки поверки (2)"));
    ASSERT_TRUE(w->SwitchLanguage(platform::kEnglish));

    // a database that cannot be used: the record waits, and the one message says so in English
    const history::Target bad = Unusable();
    w->SetHistoryTarget(bad);
    verification::ResultRow row;
    row.tolerance = 0.25f;
    row.pass = 1;
    verification::AppendRow(verification::Results(), row);
    w->SetReportField(QStringLiteral("amp_D1_SERIAL"), QStringLiteral("F-2"));
    w->SetReportField(QStringLiteral("amp_D1_TYPE"), QStringLiteral("PX-10"));
    messages.Clear();
    Results(*w)->btn_ToHistoryClick();
    ASSERT_EQ(messages.Entries().size(), 1u);
    const auto& said = messages.Entries()[0];
    EXPECT_EQ(said.kind, platform::MessageService::Kind::Warning);
    EXPECT_EQ(said.caption, QStringLiteral("Calibration history"));
    EXPECT_TRUE(said.text.startsWith(QStringLiteral("Calibration history, file %1: opening - the database could not "
                                                    "be opened.")
                                         .arg(bad.file)))
        << said.text.toStdString();
    EXPECT_TRUE(said.text.endsWith(QStringLiteral("will be added to the history when the database becomes available.")))
        << said.text.toStdString();
    EXPECT_FALSE(testsupport::HasCyrillic(said.text)) << said.text.toStdString();
    EXPECT_EQ(w->HistoryStatusText(), QStringLiteral("History: database unavailable"));
    EXPECT_EQ(w->History().Session().Pending().Count(), 1);
    w->CloseSequence();
}
