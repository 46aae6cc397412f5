// The window "История поверок" offscreen on a register of its own: an instrument with its
// verifications over two years, the last one as found and as left side by side, the drift chart's
// trend and the date it reaches the tolerance, the due list's colours, the search, the equipment
// edited, a correction kept beside the record it corrects, a protocol made again from a record
// without touching the program's own record and list, and a list sent to a spreadsheet.
#include "history/audit.h"
#include "history/store.h"
#include "history/ui/driftchart.h"
#include "history/ui/historydialogs.h"
#include "history/ui/historymodels.h"
#include "history/ui/historysession.h"
#include "history/ui/historywindow.h"
#include "platform/messageservice.h"
#include "verification/protocoldata.h"
#include "verification/protocolmodule.h"
#include "verification/results.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace history;

namespace {

Point P(double reference, double error, double tolerance)
{
    Point p;
    p.reference = reference;
    p.measured = reference + error / 100 * 1.6;
    p.error = error;
    p.tolerance = tolerance;
    p.limit = tolerance;
    p.rangeHigh = 1.6;
    p.kind = 0;
    p.pass = std::fabs(error) < tolerance;
    p.errorUnit = QStringLiteral("%");
    return p;
}

class HistoryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session = std::make_unique<THistorySession>(dir.path());
        Result r;
        store = session->Store(&r);
        ASSERT_NE(store, nullptr) << r.message.toStdString();
        today = QDate::currentDate();
        now = QDateTime(today, QTime(10, 0), Qt::UTC);

        // the transmitter: three verifications a year apart, the last as found (failing by the
        // display's zero) and as left after the adjustment
        transmitter.serial = QStringLiteral("AF-2001");
        transmitter.type = QStringLiteral("ДД-150");
        transmitter.name = QStringLiteral("Датчик давления");
        transmitter.owner = QStringLiteral("Цех 3");
        transmitter.rangeHigh = 1.6;
        transmitter.unit = QStringLiteral("МПа");
        transmitter.permissibleError = 0.25;
        ASSERT_TRUE(store->AddInstrument(transmitter, CurrentActor()).ok());
        Add(transmitter.id, now.addDays(-730), Stage::Single, {P(0.8, 0.05, 0.25), P(1.6, -0.03, 0.25)});
        Add(transmitter.id, now.addDays(-365), Stage::Single, {P(0.8, -0.10, 0.25), P(1.6, 0.02, 0.25)});
        asFound = Add(transmitter.id, now, Stage::AsFound, {P(0.8, 0.15, 0.25), P(1.6, 0.31, 0.25)});
        asLeft = Add(transmitter.id, now.addSecs(3600), Stage::AsLeft, {P(0.8, 0.01, 0.25), P(1.6, 0.02, 0.25)},
                     asFound);

        // an overdue one and one due within the month
        overdue = Plain("OD-1", now.addDays(-400));
        soon = Plain("SN-1", now.addDays(-350));
        messages.Clear();
    }

    RowId Add(RowId instrument, const QDateTime& when, Stage stage, std::vector<Point> points, RowId found = 0)
    {
        Event e;
        e.instrumentId = instrument;
        e.performedUtc = when;
        e.stage = stage;
        e.asFoundId = found;
        e.protocolNumber = QStringLiteral("П-%1").arg(when.date().year());
        e.performer = QStringLiteral("Петров П.П.");
        e.inspectionPassed = true;
        bool all = true;
        for (const Point& p : points)
            all = all && p.pass;
        e.passed = all;
        e.points = std::move(points);
        const Result r = store->RecordEvent(e, CurrentActor());
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return e.id;
    }
    RowId Plain(const char* serial, const QDateTime& when)
    {
        Instrument i;
        i.serial = QString::fromLatin1(serial);
        i.type = QStringLiteral("ДИ-20");
        i.kind = InstrumentKind::SecondaryInstrument;
        EXPECT_TRUE(store->AddInstrument(i, CurrentActor()).ok());
        Add(i.id, when, Stage::Single, {P(1, 0.01, 0.25)});
        return i.id;
    }
    std::unique_ptr<TForm_History> Open(HistoryWindowEnv env = {})
    {
        auto w = std::make_unique<TForm_History>(*session, env);
        w->SetToday(today);
        w->show();
        return w;
    }
    static int RowOf(const TInstrumentsModel& m, RowId id)
    {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.Row(r).instrument.id == id) return r;
        return -1;
    }

    QTemporaryDir dir;
    platform::ScopedMessageRecorder messages;
    std::unique_ptr<THistorySession> session;
    HistoryStore* store = nullptr;
    QDate today;
    QDateTime now;
    Instrument transmitter;
    RowId asFound = 0, asLeft = 0, overdue = 0, soon = 0;
};

} // namespace

TEST_F(HistoryWindow, TheInstrumentItsAsFoundAndAsLeftRunsAndTheDriftTrend)
{
    auto w = Open();
    ASSERT_EQ(w->InstrumentsModel()->rowCount(), 3);
    w->ShowInstrument(transmitter.id);
    EXPECT_TRUE(w->lab_Instrument->text().contains(QStringLiteral("AF-2001")));

    // three lines: two single runs, then the as-found run with its as-left run beside it
    const TEventsModel& m = *w->EventsModel();
    ASSERT_EQ(m.rowCount(), 3);
    const auto cell = [&m](int row, int column) { return m.data(m.index(row, column), Qt::DisplayRole).toString(); };
    EXPECT_EQ(cell(2, TEventsModel::ColFoundError), QStringLiteral("0.31 %"));
    EXPECT_EQ(cell(2, TEventsModel::ColFoundVerdict), QStringLiteral("не годен"));
    EXPECT_EQ(cell(2, TEventsModel::ColLeftError), QStringLiteral("0.02 %"));
    EXPECT_EQ(cell(2, TEventsModel::ColLeftVerdict), QStringLiteral("годен"));
    EXPECT_EQ(cell(2, TEventsModel::ColStage), QStringLiteral("до и после регулировки"));
    EXPECT_EQ(cell(0, TEventsModel::ColLeftError), QString());
    EXPECT_EQ(m.data(m.index(2, TEventsModel::ColFoundVerdict), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(255, 0, 0));
    w->SelectEvent(2, true);
    ASSERT_NE(w->SelectedEvent(), nullptr);
    EXPECT_EQ(w->SelectedEvent()->id, asLeft);
    w->SelectEvent(2, false);
    EXPECT_EQ(w->SelectedEvent()->id, asFound);

    // the drift: one point per as-found or single run (the as-left run shows the adjustment)
    const TDriftChart& drift = *w->Drift();
    ASSERT_EQ(drift.Series().size(), 3u);
    EXPECT_NEAR(drift.Series()[0].error, 0.05, 1e-9);
    EXPECT_NEAR(drift.Series()[1].error, -0.10, 1e-9);
    EXPECT_NEAR(drift.Series()[2].error, 0.31, 1e-9);
    EXPECT_DOUBLE_EQ(drift.Tolerance(), 0.25);
    ASSERT_TRUE(drift.GetTrend().valid);
    // |error| 0.05, 0.10, 0.31 at -730, -365 and 0 days: slope 0.26 / 730 per day
    EXPECT_NEAR(drift.GetTrend().slopePerDay, 0.26 / 730, 1e-6);
    // the last point is beyond the tolerance: the trend has no crossing ahead
    EXPECT_TRUE(drift.AlreadyBeyond());
    EXPECT_FALSE(drift.Crossing().isValid());
    // the trend runs on to the next due date, a year after the last run
    const QList<QPointF> line = drift.TrendPoints();
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(line[1].x()), Qt::UTC).date(), today.addMonths(12));
    EXPECT_TRUE(w->lab_Drift->text().contains(QStringLiteral("уже вне допуска")));
    EXPECT_TRUE(w->lab_Drift->text().contains(today.addMonths(12).toString(QStringLiteral("dd.MM.yyyy"))));
}

TEST_F(HistoryWindow, ARisingTrendShowsTheDateItReachesTheTolerance)
{
    Instrument i;
    i.serial = QStringLiteral("TR-1");
    i.type = QStringLiteral("ДД-150");
    ASSERT_TRUE(store->AddInstrument(i, CurrentActor()).ok());
    // |error| 0.05, 0.10, 0.15 a year apart: 0.05 a year, 0.25 two years after the last
    Add(i.id, now.addDays(-730), Stage::Single, {P(1, 0.05, 0.25)});
    Add(i.id, now.addDays(-365), Stage::Single, {P(1, -0.10, 0.25)});
    Add(i.id, now, Stage::Single, {P(1, 0.15, 0.25)});
    auto w = Open();
    w->ShowInstrument(i.id);
    const TDriftChart& drift = *w->Drift();
    ASSERT_TRUE(drift.GetTrend().valid);
    EXPECT_FALSE(drift.AlreadyBeyond());
    ASSERT_TRUE(drift.Crossing().isValid());
    EXPECT_LE(std::abs(drift.Crossing().daysTo(today.addDays(730))), 1) << drift.Crossing().toString().toStdString();
    EXPECT_TRUE(w->lab_Drift->text().contains(drift.Crossing().toString(QStringLiteral("dd.MM.yyyy"))))
        << w->lab_Drift->text().toStdString();
}

TEST_F(HistoryWindow, TheDueListColoursAndTheSearch)
{
    auto w = Open();
    const TInstrumentsModel& due = *w->DueModel();
    // within 30 days: the overdue one red, the one due soon amber; the transmitter is not due
    ASSERT_EQ(due.rowCount(), 2);
    EXPECT_EQ(due.Row(0).instrument.id, overdue); // earliest first
    EXPECT_EQ(due.State(0), DueState::Overdue);
    EXPECT_EQ(due.data(due.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), DueColor(DueState::Overdue));
    EXPECT_EQ(due.State(1), DueState::Soon);
    EXPECT_EQ(due.data(due.index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), DueColor(DueState::Soon));
    EXPECT_EQ(due.data(due.index(1, TInstrumentsModel::ColNextDue), Qt::DisplayRole).toString(),
              DateText(now.addDays(-350).date().addMonths(12)));
    w->se_DueDays->setValue(0); // overdue only
    EXPECT_EQ(due.rowCount(), 1);

    // the register: search and kind
    const TInstrumentsModel& all = *w->InstrumentsModel();
    w->ed_Search->setText(QStringLiteral("af-2"));
    w->ApplyFilter();
    ASSERT_EQ(all.rowCount(), 1);
    EXPECT_EQ(all.Row(0).instrument.id, transmitter.id);
    w->ed_Search->clear();
    w->cb_Kind->setCurrentIndex(1 + int(InstrumentKind::SecondaryInstrument));
    EXPECT_EQ(all.rowCount(), 2);
    EXPECT_EQ(RowOf(all, transmitter.id), -1);
    // choosing a due row shows that instrument's history
    w->lv_Due->setCurrentIndex(due.index(0, 0));
    EXPECT_EQ(w->CurrentInstrument(), overdue);
}

TEST_F(HistoryWindow, TheEquipmentIsEditedInTheWindow)
{
    auto w = Open();
    w->cb_EquipmentRole->setCurrentIndex(int(EquipmentRole::TemperatureCalibrator));
    w->btn_AddEquipmentClick();
    TEquipmentModel& m = *w->EquipmentModel();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_TRUE(m.setData(m.index(0, TEquipmentModel::ColName), QStringLiteral("КТ-500"), Qt::EditRole));
    EXPECT_TRUE(m.setData(m.index(0, TEquipmentModel::ColSerial), QStringLiteral("K-9"), Qt::EditRole));
    EXPECT_TRUE(m.setData(m.index(0, TEquipmentModel::ColDue), QStringLiteral("31.01.2020"), Qt::EditRole));
    EXPECT_FALSE(m.setData(m.index(0, TEquipmentModel::ColDue), QStringLiteral("31.02.2020"), Qt::EditRole));
    EXPECT_FALSE(m.setData(m.index(0, TEquipmentModel::ColRole), QStringLiteral("эталон"), Qt::EditRole));
    const std::vector<EquipmentItem> kept = store->Equipment();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].role, EquipmentRole::TemperatureCalibrator);
    EXPECT_EQ(kept[0].name, QStringLiteral("КТ-500"));
    EXPECT_EQ(kept[0].serial, QStringLiteral("K-9"));
    EXPECT_EQ(kept[0].due, QDate(2020, 1, 31));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), DueColor(DueState::Overdue));
    // removed after the question
    w->lv_Equipment->setCurrentIndex(m.index(0, 0));
    messages.QueueAnswer(true);
    w->btn_RemoveEquipmentClick();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_TRUE(store->Equipment().empty());
    EXPECT_TRUE(store->VerifyAudit().intact);
}

TEST_F(HistoryWindow, ACorrectionIsANewRecordNamingTheOneItCorrects)
{
    auto w = Open();
    w->ShowInstrument(transmitter.id);
    w->SelectEvent(1);
    const RowId corrected = w->SelectedEvent()->id;
    // without a reason the dialog stays open
    w->runCorrection = [this](TCorrectionDialog& d) {
        d.ed_ProtocolNumber->setText(QStringLiteral("П-2025/7"));
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(messages.Texts().count(QStringLiteral("Не указана причина исправления!")), 1);
        d.ed_Reason->setPlainText(QStringLiteral("номер протокола записан с ошибкой"));
        d.accept();
        return d.result() == QDialog::Accepted;
    };
    w->btn_CorrectClick();
    const std::vector<Event> effective = store->History(transmitter.id);
    ASSERT_EQ(effective.size(), 4u);
    bool replaced = false;
    for (const Event& e : effective) {
        EXPECT_NE(e.id, corrected);
        if (e.corrects == corrected) {
            replaced = true;
            EXPECT_EQ(e.protocolNumber, QStringLiteral("П-2025/7"));
            EXPECT_EQ(e.reason, QStringLiteral("номер протокола записан с ошибкой"));
            EXPECT_EQ(e.points.size(), 2u);
        }
    }
    EXPECT_TRUE(replaced);
    Event old;
    ASSERT_TRUE(store->GetEvent(corrected, &old).ok()); // kept as it was
    EXPECT_EQ(old.protocolNumber, QStringLiteral("П-%1").arg(now.addDays(-365).date().year()));
    EXPECT_TRUE(store->VerifyAudit().intact);
    // the window shows the corrected history; with the box ticked, the old record too
    EXPECT_EQ(w->EventsModel()->Events().size(), 4u);
    w->cb_ShowAll->setChecked(true);
    EXPECT_EQ(w->EventsModel()->Events().size(), 5u);
}

TEST_F(HistoryWindow, AListToASpreadsheetWithoutTheExportLibrarySaysSo)
{
    HistoryWindowEnv env;
    env.sheetLibrary = dir.filePath(QStringLiteral("libabsent_sheetout.so"));
    auto w = Open(env);
    w->btn_ExportClick();
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains(QStringLiteral("libabsent_sheetout.so"))) << messages.Texts()[0].toStdString();
}

TEST_F(HistoryWindow, AProtocolIsMadeAgainFromTheRecordLeavingTheProgramsOwnAlone)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin")))
        GTEST_SKIP() << "LibreOffice (libreoffice-calc) is needed to make a protocol";
    // the program's own record and list, in the middle of another verification
    reports::Protocol() = reports::ProtocolData();
    reports::Protocol().verificationType = 1;
    verification::ClearRows(verification::Results());
    verification::ResultRow mine;
    mine.reference = 42;
    verification::AppendRow(verification::Results(), mine);

    reports::ProtocolMakerModule maker{QStringLiteral(PROTOCOL_MAKER)};
    HistoryWindowEnv env;
    env.templateDir = QStringLiteral(LORIK_BIN_DIR "/template_xml");
    env.reportsDir = dir.filePath(QStringLiteral("reports"));
    env.maker = &maker;
    QStringList opened;
    env.open = [&opened](const QString& path) { opened << path; };
    auto w = Open(env);
    w->ShowInstrument(transmitter.id);
    w->SelectEvent(2); // the as-found run, the first protocol of the visit
    w->btn_RemakeClick();
    EXPECT_EQ(w->LastRemakeResult(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo(w->LastRemakePath()).isFile()) << w->LastRemakePath().toStdString();
    EXPECT_TRUE(w->LastRemakePath().startsWith(env.reportsDir));
    maker.Shutdown();
    EXPECT_EQ(reports::Protocol().verificationType, 1);
    ASSERT_EQ(verification::Results().count, 1);
    EXPECT_EQ(verification::Results().rows[0].reference, 42.0f);
    verification::ClearRows(verification::Results());
    reports::Protocol() = reports::ProtocolData();
}
