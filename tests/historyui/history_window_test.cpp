// The window "История поверок" offscreen on a register of its own: an instrument with its
// verifications over two years, the last one as found and as left side by side, the drift chart's
// trend and the date it reaches the tolerance, the due list's colours, the search, the equipment
// edited, a correction kept beside the record it corrects, a protocol made again from a record
// without touching the program's own record and list, and a list sent to a spreadsheet; in English,
// the window, its dialogs and messages, following a switch while open and coming back to Russian.
#include "history/audit.h"
#include "history/store.h"
#include "history/ui/driftchart.h"
#include "history/ui/historydialogs.h"
#include "history/ui/historymodels.h"
#include "history/ui/historysession.h"
#include "history/ui/historywindow.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "tests/support/window_texts.h"
#include "verification/protocoldata.h"
#include "verification/protocolmodule.h"
#include "verification/results.h"

#include <QAbstractSeries>
#include <QAbstractAxis>
#include <QBrush>
#include <QChart>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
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

// --- the interface's language --------------------------------------------------------------------

namespace {

using testsupport::HasCyrillic;
using testsupport::Russian;

// The language as the program switches it: the phrases of the shipped English file (or the program's
// own Russian), then Qt's notice of a new language to the window. Russian again at the end of a test.
class Language {
public:
    ~Language() { platform::SetLanguage(platform::kRussian, nullptr); }
    void English(std::initializer_list<QWidget*> windows)
    {
        ASSERT_TRUE(m_english.Load(QStringLiteral(LORIK_SOURCE_DIR "/shell/en.lng")));
        platform::SetLanguage(platform::kEnglish, &m_english);
        Notify(windows);
    }
    void Back(std::initializer_list<QWidget*> windows)
    {
        platform::SetLanguage(platform::kRussian, nullptr);
        Notify(windows);
    }

private:
    static void Notify(std::initializer_list<QWidget*> windows)
    {
        for (QWidget* w : windows) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(w, &change);
        }
    }
    platform::IniFile m_english;
};

// What the window shows in words beyond the shared walk: hints in empty fields, the drift chart's
// title, series and axes, and the cells of its lists whose texts the program makes (not the data).
QMap<QString, QString> Texts(QWidget& w)
{
    QMap<QString, QString> out = testsupport::WindowTexts(w);
    for (QLineEdit* e : w.findChildren<QLineEdit*>())
        if (!e->placeholderText().isEmpty())
            out.insert(testsupport::PathOf(e) + QStringLiteral("#placeholder"), e->placeholderText());
    for (TDriftChart* c : w.findChildren<TDriftChart*>()) {
        const QString at = testsupport::PathOf(c);
        out.insert(at + QStringLiteral("#chart"), c->chart()->title());
        for (QAbstractSeries* series : c->chart()->series())
            out.insert(at + QStringLiteral("#series:") + QString::number(c->chart()->series().indexOf(series)),
                       series->name());
        for (QAbstractAxis* axis : c->chart()->axes())
            out.insert(at + QStringLiteral("#axis:") + QString::number(int(axis->alignment())), axis->titleText());
        out.insert(at + QStringLiteral("#summary"), c->Summary());
    }
    return out;
}

// The cells of `columns` in every row of `model`.
QMap<QString, QString> Cells(const QAbstractItemModel& model, std::initializer_list<int> columns, const char* name)
{
    QMap<QString, QString> out;
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column : columns)
            out.insert(QStringLiteral("%1[%2,%3]").arg(QString::fromLatin1(name)).arg(row).arg(column),
                       model.data(model.index(row, column), Qt::DisplayRole).toString());
    return out;
}

} // namespace

// An instrument with Latin data (the data of the register is shown as it was typed): every word
// the window shows of its own is English after the switch, the window keeps what was chosen, and
// the Russian texts come back exactly.
TEST_F(HistoryWindow, TheOpenWindowFollowsTheLanguageAndComesBack)
{
    Instrument latin;
    latin.serial = QStringLiteral("LT-7");
    latin.type = QStringLiteral("PX-10");
    latin.name = QStringLiteral("Transmitter");
    latin.owner = QStringLiteral("Shop 3");
    latin.tag = QStringLiteral("PT-101");
    latin.rangeHigh = 1.6;
    latin.unit = QStringLiteral("МПа"); // kept as the program writes it; shown in the interface's words
    ASSERT_TRUE(store->AddInstrument(latin, CurrentActor()).ok());
    const auto record = [this, &latin](const QDateTime& when, Stage stage, std::vector<Point> points, RowId found) {
        Event e;
        e.instrumentId = latin.id;
        e.performedUtc = when;
        e.stage = stage;
        e.asFoundId = found;
        e.isPeriodic = true;
        e.protocolNumber = QStringLiteral("N-%1").arg(int(stage));
        e.performer = QStringLiteral("Smith J.");
        e.passed = points.front().pass;
        e.points = std::move(points);
        e.points.front().fromArchive = stage == Stage::Single;
        e.equipment.push_back({EquipmentRole::Reference, QStringLiteral("PR-1"), QStringLiteral("LX-1"), {}, true});
        // the name the program gives the pressure reference, kept in Russian
        e.equipment.push_back({EquipmentRole::Reference, QStringLiteral("эталон давления"), {}, {}, false});
        EXPECT_TRUE(store->RecordEvent(e, CurrentActor()).ok());
        return e.id;
    };
    record(now.addDays(-365), Stage::Single, {P(0.8, 0.05, 0.25)}, 0);
    const RowId found = record(now, Stage::AsFound, {P(0.8, 0.30, 0.25)}, 0);
    record(now.addSecs(600), Stage::AsLeft, {P(0.8, 0.01, 0.25)}, found);
    EquipmentItem reference;
    reference.role = EquipmentRole::Reference;
    reference.name = QStringLiteral("PR-1");
    reference.due = today.addDays(-1);
    ASSERT_TRUE(store->SaveEquipment(reference, CurrentActor()).ok());

    auto w = Open();
    w->ShowInstrument(latin.id);
    w->SelectEvent(1, true);
    w->pc_History->setCurrentIndex(1);
    const RowId chosen = w->SelectedEvent()->id;
    const auto cells = [&w] {
        QMap<QString, QString> out = Cells(*w->EventsModel(), {}, "events");
        for (int c = 0; c < TEventsModel::ColumnCount; ++c) // the Latin instrument's own lines: every cell
            out.insert(Cells(*w->EventsModel(), {c}, "events"));
        out.insert(Cells(*w->InstrumentsModel(),
                         {TInstrumentsModel::ColKind, TInstrumentsModel::ColVerdict, TInstrumentsModel::ColInterval},
                         "instruments"));
        out.insert(Cells(*w->DueModel(), {TInstrumentsModel::ColKind, TInstrumentsModel::ColVerdict}, "due"));
        out.insert(Cells(*w->EquipmentModel(), {TEquipmentModel::ColRole, TEquipmentModel::ColName}, "equipment"));
        return out;
    };
    const QMap<QString, QString> russian = Texts(*w), russianCells = cells();
    ASSERT_FALSE(Russian(russian).isEmpty());
    ASSERT_FALSE(Russian(russianCells).isEmpty());

    Language language;
    language.English({w.get()});
    const QMap<QString, QString> english = Texts(*w);
    EXPECT_TRUE(Russian(english).isEmpty()) << Russian(english).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Russian(cells()).isEmpty()) << Russian(cells()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Calibration history"));
    EXPECT_EQ(w->pc_History->tabText(0), QStringLiteral("Instruments (4)"));
    EXPECT_EQ(w->lab_DueCount->text(), QStringLiteral("  total: 2, overdue: 1"));
    EXPECT_EQ(w->lab_Instrument->text(),
              QStringLiteral("Transmitter PX-10 serial no. LT-7, Shop 3, tag PT-101; range 0 ... 1.6 MPa; interval 12 months"));
    const TEventsModel& events = *w->EventsModel();
    EXPECT_EQ(events.data(events.index(1, TEventsModel::ColStage), Qt::DisplayRole).toString(),
              QStringLiteral("as found and as left"));
    EXPECT_EQ(events.data(events.index(1, TEventsModel::ColFoundVerdict), Qt::DisplayRole).toString(),
              QStringLiteral("fail"));
    EXPECT_EQ(events.data(events.index(0, TEventsModel::ColPoints), Qt::DisplayRole).toString(),
              QStringLiteral("1 (from the LORIK archive)"));
    EXPECT_EQ(events.data(events.index(1, TEventsModel::ColEquipment), Qt::DisplayRole).toString(),
              QStringLiteral("PR-1 no. LX-1 (verification overdue), pressure reference"));
    EXPECT_EQ(events.headerData(TEventsModel::ColFoundError, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("As found: max. error"));
    EXPECT_TRUE(w->lab_Drift->text().startsWith(QStringLiteral("The trend error is already beyond the tolerance 0.25 %.")))
        << w->lab_Drift->text().toStdString();
    // nothing but the words changed
    EXPECT_EQ(w->CurrentInstrument(), latin.id);
    ASSERT_NE(w->SelectedEvent(), nullptr);
    EXPECT_EQ(w->SelectedEvent()->id, chosen);
    EXPECT_EQ(w->pc_History->currentIndex(), 1);
    EXPECT_EQ(w->cb_Kind->count(), 4);

    language.Back({w.get()});
    const QMap<QString, QString> back = Texts(*w);
    for (auto it = russian.begin(); it != russian.end(); ++it)
        EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(back.size(), russian.size());
    EXPECT_EQ(cells(), russianCells);
}

// Each dialog made in Russian follows a switch while open and comes back; made in English, it
// opens in English.
TEST_F(HistoryWindow, TheDialogsFollowTheLanguage)
{
    Instrument typed;
    typed.serial = QStringLiteral("LT-9");
    typed.type = QStringLiteral("PX-10");
    Instrument similar = typed;
    similar.id = 5;
    similar.serial = QStringLiteral("00-LT-9");
    Event open;
    open.id = 8;
    open.performedUtc = now;
    open.protocolNumber = QStringLiteral("N-8");
    open.performer = QStringLiteral("Smith J.");
    RecordQuestion question;
    question.recording.instrument = typed;
    question.recording.event.performer = QStringLiteral("Smith J.");
    question.exact = 3; // the register's own, with an as-found record no as-left one follows
    question.near = {similar};
    question.openAsFound[3] = {open};
    Target server;
    server.engine = Engine::Postgresql;
    server.database = QStringLiteral("lab");
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        const char* title;
        const char* ok;
    } rows[] = {
        {"record", [&] { return std::unique_ptr<QDialog>(new TRecordDialog(question)); },
         "Record in the calibration history", "Record"},
        {"database", [&] { return std::unique_ptr<QDialog>(new TDatabaseDialog(server)); },
         "Calibration history database", "OK"},
        {"correction", [&] { return std::unique_ptr<QDialog>(new TCorrectionDialog(open)); }, "Record correction",
         "OK"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QDialog> d = row.make();
        const QMap<QString, QString> russian = Texts(*d);
        ASSERT_FALSE(Russian(russian).isEmpty());
        {
            Language language;
            language.English({d.get()});
            EXPECT_TRUE(Russian(Texts(*d)).isEmpty()) << Russian(Texts(*d)).join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(d->windowTitle(), QString::fromLatin1(row.title));
            EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("btn_Ok"))->text(), QString::fromLatin1(row.ok));
            EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("btn_Cancel"))->text(), QStringLiteral("Cancel"));
            std::unique_ptr<QDialog> made = row.make();
            EXPECT_TRUE(Russian(Texts(*made)).isEmpty()) << Russian(Texts(*made)).join(QLatin1Char('\n')).toStdString();
            language.Back({d.get()});
        }
        EXPECT_EQ(Texts(*d), russian);
    }
    // the record dialog's lists keep their choice: the similar instrument and its open record
    TRecordDialog d(question);
    Language language;
    language.English({&d});
    EXPECT_EQ(d.cb_Instrument->itemText(1), QStringLiteral("similar in the register: PX-10 serial no. 00-LT-9"));
    EXPECT_TRUE(d.rb_AsLeft->isChecked());
    EXPECT_TRUE(d.cb_AsFound->itemText(0).endsWith(QStringLiteral(", protocol no. N-8, fail")))
        << d.cb_AsFound->itemText(0).toStdString();
    EXPECT_EQ(d.Choice().asFoundId, 8);
}

// The messages of the window and the session in English: a correction without a reason, the
// question before an equipment item goes, equipment past its due date, the store's own failures.
TEST_F(HistoryWindow, TheMessagesAreInTheLanguageShown)
{
    EquipmentItem reference;
    reference.role = EquipmentRole::Reference;
    reference.name = QStringLiteral("PR-1");
    reference.serial = QStringLiteral("LX-1");
    reference.due = today.addDays(-1);
    ASSERT_TRUE(store->SaveEquipment(reference, CurrentActor()).ok());
    Language language;
    auto w = Open();
    language.English({w.get()});

    w->ShowInstrument(transmitter.id);
    w->SelectEvent(0);
    w->runCorrection = [](TCorrectionDialog& d) {
        d.accept();
        return false;
    };
    w->btn_CorrectClick();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("The reason for the correction is not given!")});

    messages.Clear();
    w->lv_Equipment->setCurrentIndex(w->EquipmentModel()->index(0, 0));
    messages.QueueAnswer(false);
    w->btn_RemoveEquipmentClick();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Remove PR-1 LX-1 from the list of verification equipment?")});
    EXPECT_EQ(w->EquipmentModel()->rowCount(), 1);
    // a new item is named in the language shown, until the user names it
    w->cb_EquipmentRole->setCurrentIndex(int(EquipmentRole::Auxiliary));
    w->btn_AddEquipmentClick();
    bool named = false;
    for (const EquipmentItem& item : store->Equipment())
        named = named || (item.role == EquipmentRole::Auxiliary && item.name == QStringLiteral("new equipment"));
    EXPECT_TRUE(named);

    messages.Clear();
    session->WarnOverdueEquipment({{EquipmentRole::Reference, QStringLiteral("PR-1"), QStringLiteral("LX-1"), {}, false}},
                                  today);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].caption, QStringLiteral("Calibration history"));
    EXPECT_EQ(messages.Entries()[0].text,
              QStringLiteral("Verification equipment past its due date:\n - reference PR-1 serial no. LX-1 (due %1)\n"
                             "The verification may go on; the history will note it.")
                  .arg(reference.due.toString(QStringLiteral("dd.MM.yyyy"))));

    // the store's failures name the database, the step and the reason in English
    Instrument again = transmitter;
    again.id = 0;
    again.type = QStringLiteral("PX-10");
    again.serial = QStringLiteral("AF-2001");
    ASSERT_TRUE(store->AddInstrument(again, CurrentActor()).ok());
    const Result taken = store->AddInstrument(again, CurrentActor());
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.message, QStringLiteral("Calibration history, file %1: adding the instrument - the data cannot be "
                                            "stored.\nInstrument PX-10 serial no. AF-2001 is already in the register.")
                                 .arg(QDir::toNativeSeparators(session->GetTarget().file)));
    // a database that cannot be opened: the window says so in English
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    THistorySession lost(dir.path());
    Target bad;
    bad.file = blocker + QStringLiteral("/history.sqlite");
    lost.SetTarget(bad);
    TForm_History closed(lost, {});
    closed.Reload();
    EXPECT_TRUE(closed.lab_Status->text().startsWith(QStringLiteral("Calibration history, file ")))
        << closed.lab_Status->text().toStdString();
    EXPECT_FALSE(HasCyrillic(closed.lab_Status->text())) << closed.lab_Status->text().toStdString();
    EXPECT_EQ(DueSummaryText(lost.Summary(today, 30)), QStringLiteral("History: database unavailable"));
}
