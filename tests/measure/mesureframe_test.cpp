// The Measurement page against the virtual calibrator in process, offscreen.
#include "tests/support/widgets.h"
#include "link/registers.h"
#include "measure/ui/chartview.h"
#include "measure/ui/mesureframe.h"
#include "measure/reportmodel.h"
#include "measure/ui/reportview.h"
#include "platform/delay.h"
#include "platform/messageservice.h"
#include "base/numbers.h"
#include "sensors/ui/sensorframe.h"
#include "simulator/virtualcalibrator.h"
#include "tests/support/busy_load.h"
#include "tests/support/fake_host.h"
#include "tests/support/scoped_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace measure;

namespace {

// Tests count this text to check that a lost link is reported exactly once.
const QString kLinkLost = QStringLiteral("Обрыв связи с ЛОРИК!");

// Loads the bench scenario and sets the reference type: Page uses 42, PageWithoutReference uses 0
// and PageWithAnOddUnit uses 13.
sim::World Bench(int referenceType = 42)
{
    sim::World w;
    QString e;
    sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(QStringLiteral("bench")), &w, &e);
    w.referenceType = referenceType;
    return w;
}

// Each test starts with the virtual calibrator on a linked port, the page built on a fake host
// whose data directory is temporary, and the link connected.
class Page : public ::testing::Test {
protected:
    // The world is passed in so subclasses can choose the reference without repeating the setup.
    explicit Page(sim::World world = Bench()) : vc(std::move(world)) {}
    void SetUp() override
    {
        ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
        // Set before the page is built, so journals go into the temporary directory.
        host.dataDir = data.path();
        page = std::make_unique<TFrameMesure>(&host, nullptr, QStringLiteral(POLYNOMS_LIBRARY));
        page->SetSheetoutLibrary(QStringLiteral(STANDIN_LIBRARY));
        page->resize(1100, 700);
        page->show();
        // Connecting last means every test starts with the page present and the link up.
        ASSERT_EQ(host.Connect(vc.PortPath()), devlink::LinkSession::Handshake::Connected);
    }
    // The page goes first, while the host, recorder and calibrator it uses still exist.
    void TearDown() override { page.reset(); }
    // Counts the calibrator's requests that begin with prefix; rfind(prefix, 0) == 0 is a
    // starts-with test.
    int Requests(const char* prefix)
    {
        int n = 0;
        for (const std::string& r : vc.Transport().Requests())
            n += r.rfind(prefix, 0) == 0;
        return n;
    }
    // Counts recorded messages equal to text, for checks that something was said exactly once.
    int Count(const QString& text) const
    {
        int n = 0;
        for (const QString& t : messages.Texts())
            n += t == text;
        return n;
    }
    QString Cell(int row, int column) const { return page->ListModel()->Cell(row, column); }

    // Declared before vc, so the link directory exists when vc starts and is removed only after vc
    // is gone.
    testsupport::ScopedSimDir simDir;
    sim::VirtualCalibrator vc;
    QTemporaryDir data;
    platform::ScopedNoDelay noDelay;
    // Catches the page's messages instead of showing them and hands out answers queued by
    // QueueAnswer.
    platform::ScopedMessageRecorder messages;
    // Records what the page publishes, which folders it opens and how many no-link messages it
    // gives, and holds the session.
    testsupport::FakePageHost host;
    std::unique_ptr<TFrameMesure> page;
};

class PageWithoutReference : public Page {
protected:
    // Reference type 0: no reference-unit reads, an empty reference column and no skipped first
    // tick.
    PageWithoutReference() : Page(Bench(0)) {}
};

// A pressure reference that reports a unit index outside the table.
class PageWithAnOddUnit : public Page {
protected:
    static sim::World World()
    {
        sim::World w = Bench(13);
        // The unit index 12 is what the reference reports.
        w.referenceUnit = 12;
        return w;
    }
    PageWithAnOddUnit() : Page(World()) {}
};

} // namespace

TEST_F(Page, StartWithAReferenceWaitsForItsUnitAndSkipsTheFirstTick)
{
    // Cleared so the count below covers only this start.
    vc.Transport().ClearRequests();
    const int restarts = vc.Model().State().extRestarts;
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    EXPECT_TRUE(page->StartMeasurement->isHidden());
    EXPECT_FALSE(page->StopMeasurement->isHidden());
    EXPECT_FALSE(page->FrameSensor1->isEnabled());
    // Starting raises extRestarts by exactly one.
    EXPECT_EQ(vc.Model().State().extRestarts, restarts + 1);
    // three reads answer -333 while the reference is being found, the fourth gives °C
    EXPECT_EQ(Requests("1;37;33;"), 4);
    // The reference unit uses a Latin C and titles the right axis; the left axis keeps the
    // reading's unit with a Cyrillic С.
    EXPECT_EQ(page->ReferenceUnit(), QStringLiteral("°C"));
    EXPECT_EQ(page->MeasurementGraph->AxisTitle(ChartAxis::Right), QStringLiteral("°C"));
    EXPECT_EQ(page->MeasurementGraph->AxisTitle(ChartAxis::Left), QStringLiteral("°С"));

    // With a reference the first tick after a start gives no row.
    page->Timer_MeasureTimer(); // skipped
    EXPECT_EQ(page->ListModel()->Rows(), 0);
    for (int i = 0; i < 3; ++i)
        page->Timer_MeasureTimer();
    // Three further ticks give rows numbered 1 to 3.
    ASSERT_EQ(page->ListModel()->Rows(), 3);
    EXPECT_EQ(Cell(2, 0), QStringLiteral("3"));
    // The reading has five decimals after a decimal comma, then its unit; the reference is
    // compact, with decimals only if it has any.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+,\\d{5} °С$")).match(Cell(2, 1)).hasMatch())
        << Cell(2, 1).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(,\\d+)? °C$")).match(Cell(2, 2)).hasMatch())
        << Cell(2, 2).toStdString();
    const float current = sensors::ReadNumberOr0(page->MCurrent->text());
    EXPECT_NEAR(current, 100.0, 0.5); // the bath
    // Every tick hands the current value's text to the host.
    EXPECT_EQ(host.published.last(), page->MCurrent->text());
    EXPECT_EQ(page->MeasurementGraph->Data(0).Count(), 3);
    EXPECT_EQ(page->MeasurementGraph->Data(1).Count(), 3);
    EXPECT_EQ(page->Statistics().count, 3);
    // The fields show the compact form of the statistics; the deviation shown is the population
    // one.
    EXPECT_EQ(page->MAverage->text(), sensors::CompactText(page->Statistics().mean));
    EXPECT_EQ(page->MSko->text(), sensors::CompactText(page->Statistics().populationDeviation));
    EXPECT_TRUE(messages.Texts().isEmpty());

    page->StopMeasurementClick();
    EXPECT_FALSE(page->Running());
    // Stopping leaves the calibrator's measMode at -1.
    EXPECT_EQ(vc.Model().State().measMode, -1);
    EXPECT_TRUE(page->FrameSensor1->isEnabled());
    EXPECT_EQ(page->ListModel()->Rows(), 3); // kept for saving and export
    // A tick after the stop adds nothing.
    page->Timer_MeasureTimer();
    EXPECT_EQ(page->ListModel()->Rows(), 3);

    // the journal holds the rows as the list shows them
    TJournal::Content c;
    // Stopping closes the journal.
    ASSERT_TRUE(TJournal::Read(page->Journal().Path(), &c));
    EXPECT_TRUE(c.closed);
    ASSERT_EQ(c.rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const JournalRow& r = c.rows[std::size_t(i)];
        EXPECT_EQ(r.number, i + 1);
        // A list cell is rebuilt from the journal row: FixedText with 5 digits, comma for decimal
        // point, a space, the unit.
        EXPECT_EQ(sensors::CommaText(sensors::FixedText(r.measured, 5)) + QStringLiteral(" ") + r.unit,
                  Cell(i, 1));
        EXPECT_EQ(sensors::CommaText(sensors::CompactText(r.reference)) + QStringLiteral(" ") +
                      r.referenceUnit,
                  Cell(i, 2));
        EXPECT_EQ(r.relay1, QStringLiteral("разомкнут")); // 100 °C is below the relay's 140
    }

    // export: a reference in the first row gives three columns
    QTemporaryDir out;
    // The export library set in SetUp writes what it was handed to the file named by STANDIN_OUT.
    testsupport::ScopedEnv where("STANDIN_OUT", out.filePath(QStringLiteral("x")).toLocal8Bit());
    page->BitToExcelClick();
    QFile f(out.filePath(QStringLiteral("x")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The first line gives the column count, then each row as number, reading and reference
    // separated by tabs.
    EXPECT_EQ(lines[0], QByteArray("columns=3"));
    EXPECT_EQ(QString::fromUtf8(lines[1]),
              QStringLiteral("1\t") + Cell(0, 1) + QLatin1Char('\t') + Cell(0, 2));
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(Page, EnterInTheFieldsStartsTheMeasurement)
{
    // A keypad Enter carries KeypadModifier, as a real one does; Return carries none. Each must
    // start the run.
    auto enter = [](QWidget* w, Qt::Key key) {
        QKeyEvent e(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // Enter is tried in the sensor type box, the compensation field and the list.
    const std::pair<QWidget*, Qt::Key> from[] = {{testsupport::Child<QComboBox>(page->FrameSensor1, "cbType"), Qt::Key_Return},
                                                 {testsupport::Child<QLineEdit>(page->FrameSensor1, "ebCompensVal"), Qt::Key_Enter},
                                                 {page->ListView3, Qt::Key_Return}};
    for (const auto& [field, key] : from) {
        const QString what = field->objectName();
        ASSERT_FALSE(page->Running()) << what.toStdString();
        enter(field, key);
        EXPECT_TRUE(page->Running()) << what.toStdString();
        EXPECT_TRUE(page->StartMeasurement->isHidden());
        // Stopped again so the next field starts from a stopped page.
        page->StopMeasurementClick();
    }
    // Three starts and stops never lose the link.
    EXPECT_EQ(Count(kLinkLost), 0);
}

TEST_F(PageWithoutReference, NoValidReadingShowsNoStatistics)
{
    // every reading fails: the statistics have nothing to say, and a 0 would read as a value
    vc.Model().InjectDeviceError(devlink::MeasuredValue, 6);
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    page->Timer_MeasureTimer();
    page->Timer_MeasureTimer();
    EXPECT_EQ(page->Statistics().count, 0);
    for (QLineEdit* e : {page->MAverage, page->MMin, page->MMax, page->MDelta, page->MSko})
        EXPECT_EQ(e->text(), QStringLiteral("<<<.<<<")) << e->objectName().toStdString();
    // the first valid one gives them
    vc.Model().ClearDeviceErrors();
    // One valid reading gives count 1, so minimum equals maximum and the spread is 0.
    page->Timer_MeasureTimer();
    EXPECT_EQ(page->Statistics().count, 1);
    EXPECT_EQ(page->MMin->text(), page->MMax->text());
    EXPECT_EQ(page->MDelta->text(), QStringLiteral("0"));
}

TEST_F(PageWithoutReference, FirstTickGivesRowOneAndTheReferenceStaysEmpty)
{
    vc.Transport().ClearRequests();
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    // Without a reference no reference-unit read is sent.
    EXPECT_EQ(Requests("1;37;33;"), 0);
    // With no reference unit the right axis gets the generic Russian title for a reference.
    EXPECT_EQ(page->MeasurementGraph->AxisTitle(ChartAxis::Right), QStringLiteral("Эталон"));
    // Without a reference the first tick already gives row 1.
    page->Timer_MeasureTimer();
    ASSERT_EQ(page->ListModel()->Rows(), 1);
    EXPECT_TRUE(Cell(0, 2).isEmpty());
    EXPECT_EQ(page->MeasurementGraph->Data(1).Count(), 0);

    // a failed reading: "<<<.<<<" in the field, the row, the live value and the journal; no point,
    // no change of the statistics, whose fields are shown all the same
    vc.Model().InjectDeviceError(devlink::MeasuredValue, 6);
    // Taken before the failed tick to show it changes nothing.
    const measure::TStatistics before = page->Statistics();
    // Cleared so the check shows the field is written again even though the statistics stay the
    // same.
    page->MAverage->clear();
    page->Timer_MeasureTimer();
    vc.Model().ClearDeviceErrors();
    ASSERT_EQ(page->ListModel()->Rows(), 2);
    EXPECT_EQ(page->MCurrent->text(), QStringLiteral("<<<.<<<"));
    // The row keeps the placeholder with the unit after it.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("<<<.<<< °С"));
    EXPECT_EQ(host.published.last(), QStringLiteral("<<<.<<<"));
    // A failed reading adds no point to the chart.
    EXPECT_EQ(page->MeasurementGraph->Data(0).Count(), 1);
    EXPECT_EQ(page->Statistics().count, before.count);
    EXPECT_EQ(page->Statistics().mean, before.mean);
    EXPECT_EQ(page->MAverage->text(), sensors::CompactText(before.mean));
    page->Timer_MeasureTimer();
    EXPECT_EQ(Cell(2, 0), QStringLiteral("3")); // numbers go on without a gap
    EXPECT_TRUE(page->Running());

    // export: two columns without a reference
    QTemporaryDir out;
    testsupport::ScopedEnv where("STANDIN_OUT", out.filePath(QStringLiteral("x")).toLocal8Bit());
    page->BitToExcelClick();
    QFile f(out.filePath(QStringLiteral("x")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without a reference the export has two columns.
    EXPECT_TRUE(f.readAll().startsWith("columns=2\n1\t"));
    TJournal::Content c;
    ASSERT_TRUE(TJournal::Read(page->Journal().Path(), &c));
    ASSERT_EQ(c.rows.size(), 3u);
    // The failed second reading is kept in the journal as NaN.
    EXPECT_TRUE(std::isnan(c.rows[1].measured));
    EXPECT_FALSE(c.rows[0].hasReference);
}

TEST_F(PageWithAnOddUnit, GivesAnEmptyUnitAndTheRightAxisTitledEtalon)
{
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    // A unit index the page cannot name gives an empty unit text, and the axis falls back to the
    // generic title.
    EXPECT_TRUE(page->ReferenceUnit().isEmpty());
    EXPECT_EQ(page->MeasurementGraph->AxisTitle(ChartAxis::Right), QStringLiteral("Эталон"));
    page->Timer_MeasureTimer();
    page->Timer_MeasureTimer();
    // The first tick is skipped because a reference is present, so two ticks give one row.
    ASSERT_EQ(page->ListModel()->Rows(), 1);
    // The reference cell is the value, a space and the empty unit.
    EXPECT_TRUE(page->ListModel()->Cell(0, 2).endsWith(QLatin1Char(' '))) << Cell(0, 2).toStdString();
}

TEST_F(Page, PulledCableStopsTheRunOnceAndKeepsEveryRow)
{
    page->StartMeasurementClick();
    for (int i = 0; i < 4; ++i)
        page->Timer_MeasureTimer(); // the first is skipped
    ASSERT_EQ(page->ListModel()->Rows(), 3);
    // The next tick's requests find no calibrator.
    vc.Unplug();
    page->Timer_MeasureTimer();
    // The run stops; Start is shown but disabled until the link is back.
    EXPECT_FALSE(page->Running());
    EXPECT_FALSE(page->StartMeasurement->isEnabled());
    EXPECT_FALSE(page->StartMeasurement->isHidden());
    // The rows, points and statistics from before the loss are kept.
    EXPECT_EQ(page->ListModel()->Rows(), 3);
    EXPECT_EQ(page->MeasurementGraph->Data(0).Count(), 3);
    EXPECT_EQ(page->Statistics().count, 3);
    EXPECT_EQ(Count(kLinkLost), 1);
    page->Timer_MeasureTimer();
    page->StopWork();
    // A later tick and StopWork add no second loss message.
    EXPECT_EQ(Count(kLinkLost), 1);
    TJournal::Content c;
    ASSERT_TRUE(TJournal::Read(page->Journal().Path(), &c));
    // The journal is closed even though a lost link ended the run.
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.rows.size(), 3u);
}

TEST_F(Page, NotConnectedGivesTheNoLinkMessageOnly)
{
    host.Session().Disconnect();
    vc.Transport().ClearRequests();
    messages.Clear();
    page->StartMeasurementClick();
    // Only the host's no-link message is given: nothing through the message service, no request,
    // no journal folder.
    EXPECT_EQ(host.noLinkMessages, 1);
    EXPECT_FALSE(page->Running());
    EXPECT_TRUE(vc.Transport().Requests().empty());
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_FALSE(QDir(TJournal::FolderIn(data.path())).exists());
}

TEST_F(Page, ExportMessages)
{
    // an empty list starts no office
    QTemporaryDir out;
    testsupport::ScopedEnv where("STANDIN_OUT", out.filePath(QStringLiteral("x")).toLocal8Bit());
    // An empty list is reported and the export library is never called, so no output file appears.
    page->BitToExcelClick();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Нет данных для сохранения")});
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("x"))));

    page->StartMeasurementClick();
    page->Timer_MeasureTimer();
    page->Timer_MeasureTimer();
    page->StopMeasurementClick();
    messages.Clear();
    {
        // Result -5 gives the message that LibreOffice is not installed.
        testsupport::ScopedEnv result("STANDIN_RESULT", "-5");
        page->BitToExcelClick();
    }
    // A library that cannot be loaded is reported by its name.
    page->SetSheetoutLibrary(QStringLiteral("libnothing-here.so"));
    page->BitToExcelClick();
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("Офисный пакет LibreOffice не установлен!"),
                                             QStringLiteral("Библиотека libnothing-here.so не найдена!")}));
}

TEST_F(Page, TheUserLearnsWhereTheTableWentOrWhyItDidNot)
{
    page->StartMeasurementClick();
    page->Timer_MeasureTimer();
    page->Timer_MeasureTimer();
    page->StopMeasurementClick();
    ASSERT_GT(page->ListModel()->Rows(), 0);
    QTemporaryDir out;
    testsupport::ScopedEnv where("STANDIN_OUT", out.filePath(QStringLiteral("x")).toLocal8Bit());
    const QString reports = out.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(reports));
    // A Russian file name with spaces must come back unchanged in the message and as the folder to
    // open.
    const QString table = reports + QStringLiteral("/Таблица от 2026_12_13__120000.ods");
    const QString missing = out.filePath(QStringLiteral("gone/Таблица.ods"));
    struct Case {
        const char* result;
        QString stored;
        bool answer;
        QString text;
        bool question;
        QStringList opened;
    } cases[] = {
        {"0", table, true,
         QStringLiteral("Таблица сохранена в файл\n ") + table + QStringLiteral("\n\nОткрыть папку с таблицей?"),
         true, {reports}},
        {"0", table, false,
         QStringLiteral("Таблица сохранена в файл\n ") + table + QStringLiteral("\n\nОткрыть папку с таблицей?"),
         true, {}},
        {"-6", missing, true,
         QStringLiteral("Таблица не сохранена в файл\n ") + missing + QStringLiteral("\nПричина: папка не существует."),
         false, {}},
        {"-6", table, true,
         QStringLiteral("Таблица не сохранена в файл\n ") + table +
             QStringLiteral("\nПричина: LibreOffice Calc не записал файл."),
         false, {}},
    };
    // Result 0 asks whether to open the folder and opens it only on yes; -6 says why, and the
    // reason depends on whether the stored file's folder exists: gone/ gives the missing folder,
    // reports gives that Calc did not write the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        messages.Clear();
        // Cleared so each case's opened folders are checked alone.
        host.opened.clear();
        testsupport::ScopedEnv result("STANDIN_RESULT", c.result);
        testsupport::ScopedEnv stored("STANDIN_STORED", c.stored.toUtf8());
        messages.QueueAnswer(c.answer);
        page->BitToExcelClick();
        ASSERT_EQ(messages.Entries().size(), 1u);
        EXPECT_EQ(messages.Entries()[0].text, c.text);
        EXPECT_EQ(messages.Entries()[0].question, c.question);
        EXPECT_EQ(host.opened, c.opened);
    }
}

TEST_F(Page, AJournalLeftByACrashIsOfferedAndLoadedBack)
{
    page->StartMeasurementClick();
    // Four ticks, the first skipped, give three rows.
    for (int i = 0; i < 4; ++i)
        page->Timer_MeasureTimer();
    page->StopMeasurementClick();
    ASSERT_EQ(page->ListModel()->Rows(), 3);
    QStringList shown;
    for (int i = 0; i < 3; ++i)
        shown << Cell(i, 1) + QLatin1Char('|') + Cell(i, 2);

    // what a crash leaves: the same journal without its closing line (a second run of that second)
    const QString folder = TJournal::FolderIn(data.path());
    QFile done(page->Journal().Path());
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    QByteArray bytes = done.readAll();
    // Cutting at the last #end removes the closing line, leaving what a crash would leave.
    bytes.truncate(bytes.lastIndexOf("#end"));
    // chopped(4) drops .csv and -2.csv is added, the name a second run in the same second gets.
    const QString crashed = page->Journal().Path().chopped(4) + QStringLiteral("-2.csv");
    // measurement- is 12 characters and yyyyMMdd-HHmmss is 15, so this extracts the start from the
    // name.
    const QString started = QFileInfo(page->Journal().Path()).fileName().mid(12, 15);
    {
        QFile f(crashed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    {
        QFile old(folder + QStringLiteral("/measurement-20000101-000000.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Closed and dated 2000, so it is offered only as an old journal, not for recovery.
        old.write(bytes + "#end,2000-01-01T01:00:00+00:00,3\n");
    }

    // A new page on the same host and data directory finds the journals as a program started after
    // a crash would.
    TFrameMesure fresh(&host, nullptr, QStringLiteral(POLYNOMS_LIBRARY));
    fresh.resize(1100, 700);
    fresh.show();
    messages.Clear();
    messages.QueueAnswer(true);  // load it
    messages.QueueAnswer(false); // keep the old journals
    // OfferRecovery returns the number of rows loaded back.
    EXPECT_EQ(fresh.OfferRecovery(), 3);
    ASSERT_EQ(messages.Entries().size(), 2u);
    const QString when = QDateTime::fromString(started, QStringLiteral("yyyyMMdd-HHmmss"))
                             .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    EXPECT_TRUE(messages.Entries()[0].text.startsWith(QStringLiteral("Измерение, начатое ") + when +
                                                      QStringLiteral(", не было завершено")))
        << messages.Entries()[0].text.toStdString();
    // The second question names the old journals.
    EXPECT_TRUE(messages.Entries()[1].text.contains(QStringLiteral("measurement-20000101-000000.csv")));
    ASSERT_EQ(fresh.ListModel()->Rows(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fresh.ListModel()->Cell(i, 1) + QLatin1Char('|') + fresh.ListModel()->Cell(i, 2), shown[i]);
    EXPECT_EQ(fresh.MeasurementGraph->Data(0).Count(), 3);
    // The labels of the reloaded points begin with 0:.
    EXPECT_EQ(fresh.MeasurementGraph->Data(0).Label(0).left(2), QStringLiteral("0:"));
    EXPECT_EQ(fresh.Statistics().count, 3);
    EXPECT_EQ(fresh.MeasurementGraph->AxisTitle(ChartAxis::Right), QStringLiteral("°C"));
    // Declining keeps the old journal on disk.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/measurement-20000101-000000.csv")));
    // offered once: it has its closing line now
    messages.Clear();
    // Loading it marked the crashed journal finished, so a second offer finds nothing and says
    // nothing.
    EXPECT_EQ(fresh.OfferRecovery(), 0);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(Page, AJournalThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn)
{
    // A file named journal takes the place of the journals folder.
    QFile blocker(data.filePath(QStringLiteral("journal")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    // The run starts anyway, with one message saying the journal cannot be written.
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith(QStringLiteral("Журнал измерения не может быть записан")));
    for (int i = 0; i < 3; ++i)
        page->Timer_MeasureTimer();
    // Lets any queued message arrive before the count.
    QApplication::processEvents();
    // Three ticks, the first skipped, give two rows without a journal.
    EXPECT_EQ(page->ListModel()->Rows(), 2);
    // The journal failure is reported only once, not on every tick.
    EXPECT_EQ(messages.Texts().size(), 1);
}

TEST_F(Page, LinkDownAndNewProject)
{
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    page->SetLinkUp(false); // as the session's link-lost reaction tells it
    EXPECT_FALSE(page->Running());
    EXPECT_FALSE(page->StartMeasurement->isEnabled());
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(1); // a thermocouple with a hand-set cold junction
    testsupport::Child<QLineEdit>(page->FrameSensor1, "ebCompensVal")->setText(QStringLiteral("21"));
    // NewProject empties the compensation value set by hand.
    page->NewProject();
    EXPECT_TRUE(testsupport::Child<QLineEdit>(page->FrameSensor1, "ebCompensVal")->text().isEmpty());
}

// Replies 140 ms late on a loaded machine: every tick's reply is taken as its own request's (a reply
// taken for the next request would put the reference's type into the reference or a relay's state
// into the reading), and the link stays up.
TEST_F(Page, RepliesLateOnALoadedMachineKeepTheRunAndEveryValueInItsPlace)
{
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    page->Timer_MeasureTimer(); // skipped
    {
        // The machine is loaded while replies come late, so every reply is still matched to its
        // own request under load.
        testsupport::BusyLoad load;
        sim::Faults f;
        // Each reply comes 140 ms late.
        f.delayMs = 140;
        vc.SetFaults(f);
        for (int i = 0; i < 4; ++i)
            page->Timer_MeasureTimer();
        // Faults are cleared before the load ends so the stop below runs normally.
        vc.SetFaults({});
    }
    EXPECT_TRUE(page->Running());
    EXPECT_TRUE(host.IsConnected());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(u'|').toStdString();
    page->StopMeasurementClick();
    TJournal::Content c;
    ASSERT_TRUE(TJournal::Read(page->Journal().Path(), &c));
    // All four ticks give rows, each reading, reference and relay state close to the bath.
    ASSERT_EQ(c.rows.size(), 4u);
    for (const JournalRow& r : c.rows) {
        EXPECT_NEAR(r.measured, 100.0, 0.5) << r.number;
        ASSERT_TRUE(r.hasReference) << r.number;
        EXPECT_NEAR(r.reference, 100.0, 0.5) << r.number;
        EXPECT_EQ(r.relay1, QStringLiteral("разомкнут")) << r.number;
    }
}

// A calibrator that stops answering for three replies, whichever request falls first into the
// silence: one loss, said once, the run stopped with its rows; the next connection succeeds at once
// (its identification is sent again) and says nothing.
TEST_F(Page, ACalibratorFallingSilentIsOneLossSaidOnceAndTheNextConnectionWorks)
{
    struct Row {
        const char* name;
        int requestsIntoTheTick; // requests of the tick answered before the silence
        int newRows;             // the reading taken before the loss is still a row
    } rows[] = {{"relay", 0, 0}, {"measured value", 2, 0}, {"reference", 4, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each case ends with the link lost, so later cases connect again first.
        if (!host.IsConnected()) {
            ASSERT_EQ(host.Connect(vc.PortPath()), devlink::LinkSession::Handshake::Connected);
        }
        messages.Clear();
        page->StartMeasurementClick();
        ASSERT_TRUE(page->Running());
        page->Timer_MeasureTimer(); // skipped
        page->Timer_MeasureTimer();
        const int rows0 = page->ListModel()->Rows();
        ASSERT_EQ(rows0, 1);
        {
            testsupport::BusyLoad load;
            // Shared so each copy of the lambda counts the same calls.
            auto count = std::make_shared<int>(0);
            vc.Transport().SetTrace([this, count, row](const std::string&, const std::string&) {
                // On call number requestsIntoTheTick the next three replies are silenced; for 2
                // that is the second call. With 0 the match never happens, so the faults are set
                // below before the tick.
                if ((*count)++ == row.requestsIntoTheTick - 1) {
                    sim::Faults f;
                    f.noReply = 3;
                    vc.SetFaults(f);
                }
            });
            if (row.requestsIntoTheTick == 0) {
                sim::Faults f;
                f.noReply = 3;
                vc.SetFaults(f);
            }
            page->Timer_MeasureTimer();
            // Removed so the lambda, holding this and the counter, is not called after the case.
            vc.Transport().SetTrace({});
        }
        EXPECT_FALSE(page->Running());
        // The loss ends both the run and the host's connection.
        EXPECT_FALSE(host.IsConnected());
        EXPECT_EQ(page->ListModel()->Rows(), rows0 + row.newRows);
        EXPECT_EQ(messages.Texts(), QStringList{kLinkLost});
        page->Timer_MeasureTimer(); // a late tick: nothing more
        EXPECT_EQ(messages.Texts(), QStringList{kLinkLost});
        // the third silent reply falls on the identification, whose resend is answered
        EXPECT_EQ(host.Connect(vc.PortPath()), devlink::LinkSession::Handshake::Connected);
        EXPECT_EQ(messages.Texts(), QStringList{kLinkLost});
        // The silence is used up by the new connection, so nothing carries over into the next
        // case.
        EXPECT_EQ(vc.Transport().GetFaults().noReply, 0);
    }
}
