// The application shell against the virtual calibrator in process, offscreen.
#include "device/ui/archiveframe.h"
#include "link/ui/findframe.h"
#include "measure/reportmodel.h"
#include "measure/ui/chartview.h"
#include "measure/ui/emulateframe.h"
#include "measure/ui/mesureframe.h"
#include "measure/ui/stepsframe.h"
#include "platform/cp1251.h"
#include "platform/delay.h"
#include "platform/ini.h"
#include "platform/messageservice.h"
#include "sensors/ui/labelededit.h"
#include "sensors/ui/sensorframe.h"
#include "shell/boxes.h"
#include "shell/commands.h"
#include "shell/components.h"
#include "shell/ddepublisher.h"
#include "shell/mainwindow.h"
#include "shell/paths.h"
#include "shell/project.h"
#include "shell/radiogroup.h"
#include "shell/settings.h"
#include "shell/translation.h"
#include "simulator/virtualcalibrator.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/widgets.h"
#include "verification/ui/chkframe.h"
#include "verification/ui/ktframe.h"
#include "verification/ui/reportparam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace shell;

using shelltest::kConnectFailed;
using shelltest::kLinkLost;

namespace {
using Shell = shelltest::ShellTest<platform::ScopedMessageRecorder>;
} // namespace

// Each call to Start builds and starts its own main window, so the page sets of the four switches
// are compared side by side: a switch the program does not know gives the same six pages as no
// switch at all.
TEST_F(Shell, SwitchesPagesAndDebugGroup)
{
    const QStringList six = {QStringLiteral("Connection"), QStringLiteral("Configuration"),
                             QStringLiteral("Emulation"),  QStringLiteral("Measure"),
                             QStringLiteral("TestTab"),    QStringLiteral("Archive")};
    EXPECT_EQ(Start()->PageNames(), six);
    EXPECT_EQ(Start("whatever")->PageNames(), six);
    // The admin switch adds a seventh page but leaves the debug group hidden; isVisibleTo asks
    // about the widget within the window rather than on a screen, since the tests run offscreen.
    auto admin = Start("admin");
    EXPECT_EQ(admin->PageNames().size(), 7);
    EXPECT_FALSE(admin->findChild<QGroupBox*>(QStringLiteral("GroupBox_Debug"))->isVisibleTo(admin.get()));
    // DEBUG turns on debug mode and admin mode together, puts the calibration page second and
    // shows the debug group that admin alone keeps hidden.
    auto debug = Start("DEBUG");
    EXPECT_TRUE(debug->DebugMode());
    EXPECT_TRUE(debug->AdminMode());
    EXPECT_EQ(debug->PageNames()[1], QStringLiteral("Calibration"));
    EXPECT_TRUE(debug->findChild<QGroupBox*>(QStringLiteral("GroupBox_Debug"))->isVisibleTo(debug.get()));
    // With no calibrator on any virtual port, status panel 0 reads the no-link text right after
    // the deferred start.
    EXPECT_EQ(debug->StatusPanelText(0), QStringLiteral("Нет связи"));
    // Every page frame must be found by its object name under the debug window; the stream
    // operator names the frame that is missing when the check fails.
    for (const char* page :
         {"FrameFindDevice1", "FrameGrad1", "FrameSettingsLorik1", "FrameEmulate1", "FrameMesure1",
          "Frame_Chk1", "Frame_ReportParam1", "Frame_Chk_result1", "FrameArchive1"})
        EXPECT_NE(debug->findChild<QWidget*>(QString::fromLatin1(page)), nullptr) << page;
}

TEST_F(Shell, ArchivePageReachesTheReportFieldsAndTheResults)
{
    // No calibrator is started, so this checks only how the window reaches its report fields,
    // switches pages and resets the archive list.
    auto w = Start();
    // a report field of the verification page (a labelled edit)
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("amp_CD_DATE"));
    ASSERT_NE(edit, nullptr);
    // SetReportField finds the field by its object name; an existing name changes the edit's text,
    // and the unknown name below must change nothing and must not fail.
    w->SetReportField(QStringLiteral("amp_CD_DATE"), QStringLiteral("2025-03-04"));
    EXPECT_EQ(edit->text(), QStringLiteral("2025-03-04"));
    w->SetReportField(QStringLiteral("amp_NOWHERE"), QStringLiteral("x")); // no such field: nothing
    // ShowResults switches the page widget to the TestTab page.
    w->ShowResults();
    EXPECT_EQ(w->PagesWidget()->currentWidget()->objectName(), QStringLiteral("TestTab"));
    // a new project empties the archive list
    auto* archive = w->findChild<device::TFrameArchive*>(QStringLiteral("FrameArchive1"));
    ASSERT_NE(archive, nullptr);
    // Three default records stand in the list, so the row count dropping to 0 shows that the new
    // project emptied it.
    archive->Model().SetRecords(std::vector<device::ArchiveRecord>(3));
    // The dialog hook is replaced so that NewProject takes a file inside the test's private home
    // and no file dialog opens.
    w->Commands().chooseFile = [this](TMainCommands::Dialog) {
        return homeDir.filePath(QStringLiteral("new.aip"));
    };
    w->Commands().NewProject();
    EXPECT_EQ(archive->Model().rowCount(), 0);
}

TEST_F(Shell, SaveLngGeneratesTheLanguageFileAndDoesNoWork)
{
    // A calibrator is listening on a virtual port, so its request count of 0 below shows that
    // save_lng never tried to connect.
    sim::VirtualCalibrator vc;
    ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    const QString file = ProgramDir() + QStringLiteral("/soft_generated.lng");
    // An older generated file is removed first, so the exists check below proves that this run
    // wrote it.
    QFile::remove(file);
    auto w = Start("save_lng");
    // With save_lng the window ends at start, holds no link, and reports the written file through
    // the message service.
    EXPECT_TRUE(w->EndAtStart());
    EXPECT_EQ(w->Link(), nullptr);
    EXPECT_EQ(vc.Transport().RequestCount(), 0);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(messages.Texts()
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral("soft_generated.lng--    possible created.")));
    platform::IniFile lng;
    ASSERT_TRUE(lng.Load(file));
    // Keys in the Translate section are TextId of the widget's path; the value is the widget's own
    // text, leading spaces included.
    const QString id = TextId(QStringLiteral("Form_Main/FrameFindDevice1/btnLink"));
    EXPECT_EQ(lng.Value(QStringLiteral("Translate"), id), QStringLiteral("   Подключить"));
    // Closing after save_lng must not write the settings file, which the next check confirms.
    w->CloseSequence();
    EXPECT_FALSE(QFile::exists(SettingsPath()));
    // The generated file sits in the program folder, outside the private home, so it is deleted
    // again by hand.
    QFile::remove(file);
}

TEST_F(Shell, TranslationFromALanguageFile)
{
    // generate, change one text, drop another, load it through the settings file
    const QString name = QStringLiteral("test_ru.lng");
    const QString path = ProgramDir() + QLatin1Char('/') + name;
    {
        // A window that is built but never started is enough to generate the full language file:
        // the final true argument asks TranslateWindow to fill lng rather than apply it.
        TForm_Main w(StartOptions{});
        platform::IniFile lng;
        TranslateWindow(&w, lng, true);
        // One text is changed to English and another key is removed, so the loaded file covers
        // three cases: a changed text, a missing one and an unchanged one.
        lng.SetValue(QStringLiteral("Translate"),
                     TextId(QStringLiteral("Form_Main/FrameFindDevice1/btnLink")), QStringLiteral("Connect"));
        lng.RemoveKey(QStringLiteral("Translate"),
                      TextId(QStringLiteral("Form_Main/FrameFindDevice1/ButtonRefreshList")));
        ASSERT_TRUE(lng.Save(path));
    }
    platform::IniFile settings;
    // The language file is named only in the settings file, and Start applies it during the
    // deferred start.
    settings.SetValue(QStringLiteral("Main"), QStringLiteral("LanguageFile"), name);
    ASSERT_TRUE(settings.Save(SettingsPath()));
    auto w = Start();
    auto* find = w->FindFrame();
    EXPECT_EQ(find->btnLink->text(), QStringLiteral("Connect"));
    // A key missing from the language file makes the widget show "?-id " followed by its id, not
    // keep its own text.
    EXPECT_EQ(find->ButtonRefreshList->text(),
              QStringLiteral("?-id ") +
                  TextId(QStringLiteral("Form_Main/FrameFindDevice1/ButtonRefreshList")));
    // A key left unchanged in the file shows the original Russian text, padding included.
    EXPECT_EQ(find->btnDisLink->text(), QStringLiteral("   Отключить"));
    // Phrase lists such as strConst_Msg are translated too; entry 2 is the connected status text.
    EXPECT_EQ(w->ListText(QStringLiteral("strConst_Msg"), 2), QStringLiteral("Есть связь"));
    QFile::remove(path);
}

TEST_F(Shell, AutoConnectsWithOnePortOnly)
{
    // With exactly one port present, the deferred start connects on its own.
    sim::VirtualCalibrator vc(Bench());
    ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    {
        auto w = Start();
        EXPECT_TRUE(w->IsConnected());
        EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Есть связь"));
        // Connecting puts the calibrator into remote mode and restarts it once, as its model state
        // shows.
        EXPECT_EQ(vc.Model().State().remoteMode, 1);
        EXPECT_EQ(vc.Model().State().extRestarts, 1);
        // The serial number is read from the bench scenario's calibrator during connection.
        EXPECT_STREQ(w->Link()->DeviceSerialNumber(), "100001");
        EXPECT_TRUE(w->FindFrame()->btnLink->isHidden());
        EXPECT_TRUE(w->DeviceFrame(QStringLiteral("FrameMesure1"))->LinkUp());
        // the user disconnects: no link-lost message, the calibrator goes back to stand-alone work
        w->FindFrame()->btnDisLinkClick();
        EXPECT_FALSE(w->IsConnected());
        EXPECT_EQ(vc.Model().State().remoteMode, 0);
        EXPECT_EQ(vc.Model().State().measMode, -1);
        EXPECT_EQ(Count(kLinkLost), 0);
    }
    // The first window and its calibrator scope ended above; with two ports listed, no connection
    // is made by itself, so the user must choose.
    sim::VirtualCalibrator second(Bench());
    ASSERT_EQ(second.Start(simDir.Link(QStringLiteral("ttyLORIK1"))), 0);
    auto w = Start();
    EXPECT_FALSE(w->IsConnected());
    EXPECT_EQ(w->FindFrame()->ListBox_Ports->count(), 2);
    // With two free ports the first row is selected and the connect button is enabled, so clicking
    // it connects to that row.
    EXPECT_EQ(w->FindFrame()->ListBox_Ports->currentRow(), 0);
    EXPECT_TRUE(w->FindFrame()->btnLink->isEnabled());
    w->FindFrame()->btnLinkClick();
    EXPECT_TRUE(w->IsConnected());
}

TEST_F(Shell, BusyFirstEntryLeavesNoSelection)
{
    // Two calibrators make auto-connect impossible, and the first port is then taken by another
    // holder before the window starts.
    sim::VirtualCalibrator a(Bench()), b(Bench());
    ASSERT_EQ(a.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    ASSERT_EQ(b.Start(simDir.Link(QStringLiteral("ttyLORIK1"))), 0);
    platform::TInterface_RS232 holder;
    // Holding ttyLORIK0 open at 115200 baud makes the port list mark it as busy; the returned
    // handle is -1 on failure.
    const int h = holder.OpenPort(QStringLiteral("ttyLORIK0"), 115200, 150, 8, 0, 0);
    ASSERT_NE(h, -1);
    auto w = Start();
    auto* list = w->FindFrame()->ListBox_Ports;
    ASSERT_EQ(list->count(), 2);
    // The busy port stays in the list with a busy suffix, but no row is selected and the connect
    // button stays disabled.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ttyLORIK0 (занят)"));
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(w->FindFrame()->btnLink->isEnabled());
    // The port is released so the next test finds its virtual ports free.
    holder.ClosePort(h);
}

TEST_F(Shell, WrongIdentityIsRejectedAndThePortClosed)
{
    // This fake device answers only the request "1;0;" and with a reply that the program does not
    // accept as its calibrator; any other request gets an empty reply.
    sim::PtyTransport other([](const std::string& req) { return sim::Reply{req == "1;0;" ? "51" : ""}; });
    ASSERT_EQ(other.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    auto w = Start();
    EXPECT_FALSE(w->IsConnected());
    // A failed identity check reports the connect failure once and not the link-lost message,
    // because no link was ever up.
    EXPECT_EQ(Count(kConnectFailed), 1);
    EXPECT_EQ(Count(kLinkLost), 0);
    // The port is closed after the rejection, and the request list shows that nothing was sent
    // after the first request.
    EXPECT_FALSE(w->Link()->IsOpen());
    EXPECT_EQ(other.Requests(), (std::vector<std::string>{"1;0;"}));
}

TEST_F(Shell, LinkLossDuringWorkIsAnnouncedOnce)
{
    sim::VirtualCalibrator vc(Bench());
    ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    auto w = Start();
    ASSERT_TRUE(w->IsConnected());
    sim::Faults f;
    // A noReply of -1 makes the virtual calibrator stop answering for the rest of the test.
    f.noReply = -1;
    vc.SetFaults(f);
    float v;
    // Both reads fail with -1; after these two failures the window counts the link as lost.
    EXPECT_EQ(w->Link()->ReadRegisterReal(devlink::MeasuredValue, &v), -1);
    EXPECT_EQ(w->Link()->ReadRegisterReal(devlink::MeasuredValue, &v), -1);
    EXPECT_FALSE(w->IsConnected());
    // The loss is announced once despite the two failed reads, and every view returns to the
    // disconnected state: status text, the measurement page's link flag and the visible connect
    // button.
    EXPECT_EQ(Count(kLinkLost), 1);
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Нет связи"));
    EXPECT_FALSE(w->DeviceFrame(QStringLiteral("FrameMesure1"))->LinkUp());
    EXPECT_FALSE(w->FindFrame()->btnLink->isHidden());
}

// What a newcomer does on the run command: measure the bench bath with its reference, then pull
// the virtual cable. (The Pt100's resistance is measured here: the characteristic library lives
// beside the program, not beside the tests.)
TEST_F(Shell, MeasuresTheBenchBathAndKeepsEveryRowWhenTheCableIsPulled)
{
    sim::VirtualCalibrator vc(Bench());
    ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    // ScopedNoDelay removes the program's waits for this scope, so the timer ticks below run at
    // once.
    platform::ScopedNoDelay noDelay;
    auto w = Start();
    ASSERT_TRUE(w->IsConnected());
    auto* page = w->findChild<measure::TFrameMesure*>(QStringLiteral("FrameMesure1"));
    ASSERT_NE(page, nullptr);
    // Both combo boxes are set by index before the run, so the measurement takes a resistance from
    // the sensor frame.
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(2); // a unified signal
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_Std")->setCurrentIndex(2); // "Сопротивление ( Ом )"
    page->StartMeasurementClick();
    ASSERT_TRUE(page->Running());
    // The reference channel reads in degrees Celsius while the sensor reads ohms.
    EXPECT_EQ(page->ReferenceUnit(), QStringLiteral("°C"));
    for (int i = 0; i < 4; ++i)
        page->Timer_MeasureTimer(); // the first after the unit wait is skipped
    // Four ticks, less the skipped first one, give three rows; row 2 is the last, and its column 1
    // ends in the ohm unit.
    ASSERT_EQ(page->ListModel()->Rows(), 3);
    EXPECT_NEAR(page->MCurrent->text().toDouble(), 138.5, 0.5); // a Pt100 at 100 °C
    EXPECT_TRUE(page->ListModel()->Cell(2, 1).endsWith(QStringLiteral(" Ом")));
    // The published live value is the same text as the current-value field.
    EXPECT_EQ(w->Dde()->Value(), page->MCurrent->text());
    EXPECT_EQ(w->StatusPanelText(4), QStringLiteral("разомкнут"));
    EXPECT_EQ(w->StatusPanelText(7), QStringLiteral("разомкнут"));

    // Unplugging the virtual cable makes the next timer tick fail, and that tick stops the run.
    vc.Unplug();
    page->Timer_MeasureTimer();
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(Count(kLinkLost), 1);
    EXPECT_EQ(w->StatusPanelText(0), QStringLiteral("Нет связи"));
    // The three rows taken before the loss stay in the list, in the chart's first series and in
    // the journal file.
    EXPECT_EQ(page->ListModel()->Rows(), 3);
    EXPECT_EQ(page->MeasurementGraph->Data(0).Count(), 3);
    measure::TJournal::Content c;
    ASSERT_TRUE(measure::TJournal::Read(page->Journal().Path(), &c));
    // The journal lives under the data folder in journal, with a name starting with measurement-,
    // and it is marked closed once the run has stopped.
    EXPECT_TRUE(page->Journal().Path().startsWith(DataDir() + QStringLiteral("/journal/measurement-")));
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.rows.size(), 3u);
    w->CloseSequence();
}

TEST_F(Shell, SettingsRoundTripKeepsHelpTopics)
{
    platform::IniFile ini;
    // Two help topics are stored, one naming a real frame and one naming no widget; both names
    // must survive reading and writing.
    ini.SetValue(QStringLiteral("HelpIDs"), QStringLiteral("FrameMesure1"), QStringLiteral("mesure.htm"));
    ini.SetValue(QStringLiteral("HelpIDs"), QStringLiteral("NoSuchThing"), QStringLiteral("x.htm"));
    ASSERT_TRUE(ini.Save(SettingsPath()));
    {
        auto w = Start();
        EXPECT_EQ(w->Settings().helpTopicNames,
                  (QStringList{QStringLiteral("FrameMesure1"), QStringLiteral("NoSuchThing")}));
        // The geometry is set before closing, so the Form section written on close carries this
        // rectangle.
        w->setGeometry(37, 41, 1100, 700);
        w->CloseSequence();
    }
    platform::IniFile after;
    ASSERT_TRUE(after.Load(SettingsPath()));
    EXPECT_EQ(after.Value(QStringLiteral("HelpIDs"), QStringLiteral("FrameMesure1")),
              QStringLiteral("mesure.htm"));
    EXPECT_EQ(after.IntValue(QStringLiteral("Form"), QStringLiteral("Width"), 0), 1100);
    auto w = Start();
    // The window started next reads the stored bounds back unchanged, because they fit on the
    // tests' screen.
    EXPECT_EQ(w->geometry(), QRect(37, 41, 1100, 700));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("АРМ ЛОРИК   ")); // no project chosen yet
    // The default project file exists after the first window's close even though no project was
    // chosen.
    EXPECT_TRUE(QFile::exists(DefaultProjectPath())); // closing without a project writes default.aip
}

// The uncertainty method is a setting of the program, not of a project: the verification page
// shows it with its k, closing keeps the user's choice, and a value the program does not know
// reads as the documented budgets.
TEST_F(Shell, TheUncertaintyMethodIsASettingOfTheProgram)
{
    platform::IniFile ini;
    // The method is stored as a number; 1 is read as the GUM method.
    ini.SetValue(QStringLiteral("Uncertainty"), QStringLiteral("Method"), QStringLiteral("1"));
    ASSERT_TRUE(ini.Save(SettingsPath()));
    {
        auto w = Start();
        auto* chk = w->findChild<verification::TFrame_Chk*>();
        ASSERT_NE(chk, nullptr);
        // The verification page shows the stored method in its combo box, and its caption tells
        // which method is in force.
        EXPECT_EQ(chk->cb_UncMethod->currentIndex(), 1);
        EXPECT_EQ(chk->Run().Method(), verification::UncertaintyMethod::Gum);
        EXPECT_EQ(chk->lab_U_caption->text(), QStringLiteral("Расш. неопр. U (GUM):"));
        // Changing the combo box switches the run's method at once, and the caption shows k = 2
        // for the documented method.
        chk->cb_UncMethod->setCurrentIndex(0);
        EXPECT_EQ(chk->Run().Method(), verification::UncertaintyMethod::Documented);
        EXPECT_EQ(chk->lab_U_caption->text(), QStringLiteral("Расш. неопр. U (k = 2):"));
        w->CloseSequence();
    }
    platform::IniFile after;
    ASSERT_TRUE(after.Load(SettingsPath()));
    // The close writes the user's last choice, 0, back to the settings file.
    EXPECT_EQ(after.IntValue(QStringLiteral("Uncertainty"), QStringLiteral("Method"), -1), 0);
    QFile project(DefaultProjectPath());
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    const QByteArray kept = project.readAll();
    // The default project holds the page's decision rule but not the method, since the method
    // belongs to the settings file alone.
    EXPECT_TRUE(kept.contains("cb_DecisionRule")); // the page's own choices are the project's
    EXPECT_FALSE(kept.contains("cb_UncMethod"));
    // Only the stored value "1" reads as GUM; an unknown number, a negative one or a non-number
    // all read as the documented method.
    for (const char* stored : {"1", "7", "-1", "x"}) {
        platform::IniFile s;
        s.SetValue(QStringLiteral("Uncertainty"), QStringLiteral("Method"), QString::fromLatin1(stored));
        ASSERT_TRUE(s.Save(SettingsPath()));
        EXPECT_EQ(shell::ReadSettings(SettingsPath(), QRect(0, 0, 800, 600)).uncertaintyMethod,
                  std::string(stored) == "1" ? verification::UncertaintyMethod::Gum
                                             : verification::UncertaintyMethod::Documented)
            << stored;
    }
}

TEST(QtTexts, RussianWhereQtsCatalogueIsInstalledAndBoxTitlesWhole)
{
    // a box's title is its caption alone (the platform adds nothing: the program sets no display name)
    EXPECT_EQ(BoxTitle(QStringLiteral("Ошибка")), QStringLiteral("Ошибка"));
    // An empty caption gives the program's name as the title.
    EXPECT_EQ(BoxTitle(QString()), QStringLiteral("АРМ ЛОРИК"));

    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The rest of the test needs Qt's Russian catalogue on disk and is skipped without it.
    if (!QFile::exists(dir + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "Qt's Russian catalogue is not installed in " << dir.toStdString()
                     << " (Debian package qt6-translations-l10n)";
    // Before the catalogue is installed, Qt's own button texts come out in English.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QTranslator* qt = InstallQtTranslation(QCoreApplication::instance());
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Сохранить"));
    // The translator is removed and deleted so that later tests see Qt's English texts again.
    QCoreApplication::removeTranslator(qt);
    delete qt;
}

TEST(WindowBounds, AreKeptWholeOnTheScreen)
{
    // The minimum window size passed to FitWindowBounds for every case below.
    const QSize minimum(1024, 539);
    const QRect desk(0, 0, 1920, 1040);      // a panel below
    const QRect right(1920, 24, 1280, 1000); // a second monitor to the right, a panel above
    struct Case {
        const char* what;
        QRect stored, available, expected;
    } const cases[] = {
        {"fits: kept", QRect(37, 41, 1100, 700), desk, QRect(37, 41, 1100, 700)},
        {"from a larger desk: moved in", QRect(2500, 1300, 1100, 700), desk, QRect(820, 340, 1100, 700)},
        {"partly off the right and bottom", QRect(1500, 900, 1100, 700), desk, QRect(820, 340, 1100, 700)},
        {"off to the left and top", QRect(-300, -50, 1100, 700), desk, QRect(0, 0, 1100, 700)},
        {"too large: the free area", QRect(0, 0, 32767, 32767), desk, QRect(0, 0, 1920, 1040)},
        {"smaller than the minimum: the minimum", QRect(10, 10, 80, 60), desk, QRect(10, 10, 1024, 539)},
        {"no size: the free area", QRect(0, 0, 0, -5), desk, QRect(0, 0, 1920, 1040)},
        {"numbers at the limits", QRect(2000000000, -2000000000, 32767, 1), desk, QRect(0, 0, 1920, 539)},
        {"the second monitor's corner", QRect(0, 0, 1100, 700), right, QRect(1920, 24, 1100, 700)},
        {"beyond the second monitor", QRect(4000, 2000, 1100, 700), right, QRect(2100, 324, 1100, 700)},
        {"a screen smaller than the minimum: its corner", QRect(300, 200, 1100, 700), QRect(0, 0, 800, 600),
         QRect(0, 0, 1024, 600)},
    };
    // Worked examples: a 1100×700 window stored at 2500,1300 on the 1920×1040 desk is moved to
    // 1920−1100 = 820 and 1040−700 = 340; on the right monitor (1920,24, 1280×1000) the same size
    // goes to 1920+1280−1100 = 2100 and 24+1000−700 = 324; an 800×600 screen keeps the 1024
    // minimum width at its corner while the height is cut to 600.
    for (const Case& c : cases) {
        const QRect got = FitWindowBounds(c.stored, c.available, minimum);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(Shell, BoundsFromAnotherDeskAreFittedAndOnlySaneOnesSaved)
{
    // Each case writes the four Form values, starts a window on the tests' 1920×1080 screen and
    // then closes it, so the fit is checked on reading and again on writing.
    struct Case {
        const char* what;
        int left, top, width, height;
        QRect expected; // on the tests' 1920×1080 desk
    } const cases[] = {
        {"from a larger desk", 2500, 1300, 1100, 700, QRect(820, 380, 1100, 700)},
        {"nonsense", 0, -40000, 32767, 0, QRect(0, 0, 1920, 1080)},
    };
    for (const Case& c : cases) {
        platform::IniFile ini;
        ini.SetInt(QStringLiteral("Form"), QStringLiteral("Left"), c.left);
        ini.SetInt(QStringLiteral("Form"), QStringLiteral("Top"), c.top);
        ini.SetInt(QStringLiteral("Form"), QStringLiteral("Width"), c.width);
        ini.SetInt(QStringLiteral("Form"), QStringLiteral("Height"), c.height);
        ASSERT_TRUE(ini.Save(SettingsPath()));
        auto w = Start();
        ASSERT_NE(w->screen(), nullptr);
        // The expected rectangles assume this screen size; the assertion stops the case early on
        // any other screen.
        ASSERT_EQ(w->screen()->availableGeometry(), QRect(0, 0, 1920, 1080)) << "the tests' desk";
        EXPECT_EQ(w->size(), c.expected.size()) << c.what;
        // a window as large as the screen may be moved in by its frame's width
        EXPECT_LE((w->pos() - c.expected.topLeft()).manhattanLength(), 4) << c.what;
        // whatever the window was given meanwhile, what is written fits the screen
        w->setGeometry(-5000, 7000, 30000, 20000);
        w->CloseSequence();
        platform::IniFile after;
        ASSERT_TRUE(after.Load(SettingsPath()));
        const QRect saved(after.IntValue(QStringLiteral("Form"), QStringLiteral("Left"), -1),
                          after.IntValue(QStringLiteral("Form"), QStringLiteral("Top"), -1),
                          after.IntValue(QStringLiteral("Form"), QStringLiteral("Width"), -1),
                          after.IntValue(QStringLiteral("Form"), QStringLiteral("Height"), -1));
        // The saved rectangle must lie inside the screen and be at least the 1024×539 minimum.
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(saved)) << c.what;
        EXPECT_GE(saved.width(), 1024) << c.what;
        EXPECT_GE(saved.height(), 539) << c.what;
    }
}

TEST_F(Shell, LiveValueOnAPrivateSessionBus)
{
    // Both programs are needed: the daemon provides a private bus and dbus-send acts as the
    // outside client.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        GTEST_SKIP() << "dbus-daemon and dbus-send are needed (package dbus)";
    QProcess daemon;
    // With --print-address the daemon's first output line is its bus address, which
    // waitForReadyRead and readLine pick up.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // The publisher connects through this address for the rest of the scope, so it never touches
    // the user's own session bus.
    testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
    {
        DdePublisher dde(QStringLiteral("lorikws"));
        ASSERT_TRUE(dde.Register());
        // Each call runs a dbus-send client that reads the MEAS_VALUE property and returns its
        // printed reply.
        auto get = [&] {
            QProcess client;
            client.start(QStringLiteral("dbus-send"),
                         {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                          QStringLiteral("--dest=lorikws.DDE"), QStringLiteral("/NOVAR"),
                          QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                          QStringLiteral("string:lorikws.NOVAR"), QStringLiteral("string:MEAS_VALUE")});
            QEventLoop loop; // the call is served by this thread's event loop
            QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
            // The 10-second single shot ends the loop if the client never finishes, so the test
            // cannot hang.
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            return QString::fromUtf8(client.readAllStandardOutput());
        };
        // Before any Publish the property reads as "--.-"; the stream operator prints the reply
        // when the check fails.
        EXPECT_TRUE(get().contains(QStringLiteral("\"--.-\""))) << get().toStdString();
        dde.Publish(QStringLiteral("100.01234"));
        EXPECT_TRUE(get().contains(QStringLiteral("\"100.01234\"")));
    }
    // The daemon runs with --nofork as a child of the test, so it is killed and waited for here.
    daemon.kill();
    daemon.waitForFinished();
}

namespace {
// A calibrator list with one device under Transfer, lines ending in CR LF; its Cyrillic name makes
// the file's encoding matter.
const char kKtIni[] = "[Transfer]\r\n"
                      "dev_0=Печь-1 {0.000000,600.000000}, {0.500000,0.001000}, {0.100000,0.000000}, "
                      "{0.200000,0.000000}, {0.100000,0.000000}, 0.100000\r\n";
void WriteKt(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is converted from UTF-8 to CP1251 before writing, since the file is kept in that
    // encoding.
    f.write(platform::ToCp1251(QString::fromUtf8(kKtIni)));
}
// Returns the file's bytes, or an empty array when it cannot be opened, so a missing file compares
// as empty.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(Shell, ReportParametersInProjectsAndLanguageFiles)
{
    // The list is written to the data folder before the window is built, and the frame then reads
    // it from there, as ListPath below shows.
    WriteKt(DataDir() + QStringLiteral("/kt.ini"));
    TForm_Main w(StartOptions{});
    verification::TForm_KT editor;
    // The program's window list names both the main window and the editor for this test.
    ProgramWindows().assign({&w, &editor});
    auto* report = w.findChild<verification::TFrame_ReportParam*>();
    ASSERT_NE(report, nullptr);
    auto* kt = report->Frame_KT1;
    kt->SetEditor(&editor);
    int editorRuns = 0;
    // The editor hook only counts its calls and returns false, so no dialog opens and the count
    // shows whether anything asked for the editor.
    kt->runEditor = [&](verification::TForm_KT&) { return ++editorRuns, false; };
    EXPECT_EQ(kt->ListPath(), DataDir() + QStringLiteral("/kt.ini"));
    // Two entries: the calibrator from kt.ini at index 0 and the add item at index 1.
    ASSERT_EQ(kt->cb_KT->count(), 2);

    report->amp_D1_OWNER->setText(QStringLiteral("ООО Ромашка"));
    kt->cb_KT->setCurrentIndex(1); // "- добавить -"
    const QString path = homeDir.filePath(QStringLiteral("p.aip"));
    // LoadSaveProject with true saves the project to path and returns 0 on success.
    ASSERT_EQ(LoadSaveProject(path, true), 0);
    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // Section names are built from the widget path with underscores, and the nested calibrator
    // frame adds its own name to the section.
    const QString section = QStringLiteral("_Form_Main_Frame_Chk1_Frame_ReportParam1_");
    EXPECT_EQ(ini.Value(section, QStringLiteral("amp_D1_OWNER")), QStringLiteral("ООО Ромашка"));
    // The date field is empty in this window, so no key is written for it.
    EXPECT_FALSE(ini.HasKey(section, QStringLiteral("amp_CD_DATE")));
    EXPECT_EQ(ini.Value(section + QStringLiteral("Frame_KT1_"), QStringLiteral("cb_KT")),
              QStringLiteral("1"));
    // No value anywhere in the project may be the caption of a labelled edit; only the typed text
    // is stored.
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.Keys(s))
            EXPECT_NE(ini.Value(s, k), QStringLiteral("Владелец (собственник)")) << k.toStdString();

    report->amp_D1_OWNER->clear();
    kt->cb_KT->setCurrentIndex(0);
    // With false the same call loads the project back, refilling the cleared owner field and
    // selecting index 1 again.
    ASSERT_EQ(LoadSaveProject(path, false), 0);
    EXPECT_EQ(report->amp_D1_OWNER->text(), QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(kt->cb_KT->currentIndex(), 1);
    EXPECT_EQ(editorRuns, 0); // a project never opens the editor
    // Loading the add item selects no calibrator and does not run the editor.
    EXPECT_EQ(kt->SelectedCalibrator(), nullptr);

    // the language file carries the labelled edits' captions (an interface in another language
    // shows them too), never the calibrators' names, nor the add item (a phrase of the code)
    platform::IniFile lng;
    // The language file is generated from the same window with the report page present.
    TranslateWindow(&w, lng, true);
    const QStringList keys = lng.Keys(QStringLiteral("Translate"));
    QStringList texts;
    for (const QString& k : keys)
        texts << lng.Value(QStringLiteral("Translate"), k);
    EXPECT_TRUE(texts.contains(QStringLiteral("Владелец (собственник)")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Печь-1")));
    EXPECT_FALSE(texts.contains(QStringLiteral("- добавить -")));
    EXPECT_TRUE(texts.contains(QStringLiteral("  Параметры расчёта неопределённости  ")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Укажите серийный номер подключеного ИВТМ для считывания параметров окружающей среды")));
    platform::IniFile empty;
    // Applying an empty language file turns each translatable text into "?-id", but the calibrator
    // names and the typed text stay as they are.
    TranslateWindow(&w, empty, false); // every text "?-id": the list of calibrators stays as it is
    EXPECT_EQ(kt->cb_KT->itemText(0), QStringLiteral("Печь-1"));
    EXPECT_TRUE(report->amp_D1_OWNER->EditLabel()->text().startsWith(QStringLiteral("?-id ")));
    EXPECT_EQ(report->amp_D1_OWNER->text(), QStringLiteral("ООО Ромашка")); // the typed text is the user's
    EXPECT_TRUE(kt->CheckBox_KT->text().startsWith(QStringLiteral("?-id ")));
    // The window list is left holding only the main window before the editor goes out of scope.
    ProgramWindows().assign({&w});
}

TEST_F(Shell, CloseSequenceOffersToSaveTheCalibratorList)
{
    const QString kt = DataDir() + QStringLiteral("/kt.ini");
    // Deletes the selected calibrator from the list, which marks the list as changed; the recorder
    // confirms the delete.
    auto changed = [](TForm_Main& w) {
        auto* f = w.findChild<verification::TFrame_KT*>();
        f->btn_KT_DelClick(); // the recorder answers OK
        return f;
    };
    struct Row {
        bool unattended;
        bool answer;
        bool saved;
    } rows[] = {{false, false, false}, {false, true, true}, {true, true, true}};
    for (const Row& r : rows) {
        // The list is rewritten and a new window started for each row, so the rows do not depend
        // on each other.
        WriteKt(kt);
        const QByteArray before = Bytes(kt);
        auto w = Start();
        changed(*w);
        // Messages are cleared after the delete, so only what the close shows is counted.
        messages.Clear();
        // An attended close asks once and takes the queued answer; an unattended one never asks
        // and saves anyway.
        if (!r.unattended) messages.QueueAnswer(r.answer);
        w->SetUnattendedClose(r.unattended);
        w->CloseSequence();
        EXPECT_EQ(Count(QStringLiteral("Список калибраторов температуры изменён!\n Сохранить?")),
                  r.unattended ? 0 : 1);
        // Saving is detected by comparing the file's bytes with those taken before the window
        // started.
        EXPECT_EQ(Bytes(kt) != before, r.saved) << r.unattended << r.answer;
    }
    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(kt));
    // The last row saved the list, so its only device is gone and the Transfer section has no
    // keys.
    EXPECT_TRUE(ini.Keys(QStringLiteral("Transfer")).isEmpty());

    // a list that cannot be written: the message names the file, the close goes on
    WriteKt(kt);
    auto w = Start();
    changed(*w);
    QFile::remove(kt);
    // A folder now stands where the list file should be, so writing the list fails.
    ASSERT_TRUE(QDir().mkpath(kt + QStringLiteral("/x"))); // a folder where the file should be
    // The default project is removed first, so finding it after the close shows that the close
    // went on past the failed save.
    QFile::remove(DefaultProjectPath());
    messages.Clear();
    w->CloseSequence();
    // The error message names the full path of the list and the reason, and is shown once.
    EXPECT_EQ(Count(QStringLiteral("Невозможно создать файл \n ") + kt +
                    QStringLiteral(" !\nПричина: на месте файла находится папка.")),
              1)
        << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFile::exists(DefaultProjectPath()));
    // The folder made in place of the file is removed so later tests can write the list again.
    QDir(kt).removeRecursively();
}

TEST_F(Shell, CalibratorLineAndConditionLimits)
{
    platform::IniFile settings;
    // The lowest allowed room temperature is set to 18 before the window starts.
    settings.SetValue(QStringLiteral("Conditions"), QStringLiteral("TempMin"), QStringLiteral("18"));
    ASSERT_TRUE(settings.Save(SettingsPath()));
    sim::VirtualCalibrator vc(Bench());
    ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    auto w = Start();
    ASSERT_TRUE(w->IsConnected());
    auto* report = w->findChild<verification::TFrame_ReportParam*>();
    // Connecting fills the calibrator line with its serial number, and disconnecting leaves it as
    // it was.
    EXPECT_EQ(report->ed_se_lorik->text(), QStringLiteral("ЛОРИК зав.№100001"));
    w->FindFrame()->btnDisLinkClick();
    EXPECT_EQ(report->ed_se_lorik->text(), QStringLiteral("ЛОРИК зав.№100001")); // kept while down
    report->amp_CD_TEMP->setText(QStringLiteral("17"));
    // A temperature of 17, below the 18 minimum, colours the edit's background with this amber
    // colour.
    EXPECT_EQ(report->amp_CD_TEMP->palette().color(QPalette::Base), QColor(255, 191, 0));
}

// The Emulation page in the main window: it stops a running measurement, keeps its programme (the
// interval, not the countdown) in the project, and ends at the first tick after the cable is pulled.
TEST_F(Shell, EmulationStopsTheMeasurementKeepsItsProgrammeAndEndsWhenTheCableIsPulled)
{
    sim::VirtualCalibrator vc(Bench());
    ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
    platform::ScopedNoDelay noDelay;
    auto w = Start();
    ASSERT_TRUE(w->IsConnected());
    auto* mesure = w->findChild<measure::TFrameMesure*>(QStringLiteral("FrameMesure1"));
    auto* page = w->findChild<measure::TFrameEmulate*>(QStringLiteral("FrameEmulate1"));
    ASSERT_NE(page, nullptr);
    // A measurement runs first so that starting the emulation can be seen stopping it.
    mesure->StartMeasurementClick();
    ASSERT_TRUE(mesure->Running());

    // a unified resistance: the characteristic library lives beside the program, not the tests
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(2);
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_Std")->setCurrentIndex(2);
    // Update is called so the sensor frame applies the two new choices before the run starts.
    page->FrameSensor1->Update();
    measure::TFrame_steps* s = page->Frame_steps1;
    // A programmed sequence with step 2 at 50 and an auto-step interval of 7.
    s->EFixedSteps->setCurrentIndex(measure::kStepsProgrammed);
    s->EStep[1]->setChecked(true);
    s->EStepValue[1]->setText(QStringLiteral("50"));
    s->EAutoStep->setChecked(true);
    s->EAutoStepInterval->setValue(7);
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    EXPECT_FALSE(mesure->Running());
    // Each tick counts the interval field down by one: two ticks take 7 to 5.
    s->Program().Tick();
    s->Program().Tick();
    EXPECT_EQ(s->EAutoStepInterval->value(), 5); // the countdown

    const QString path = homeDir.filePath(QStringLiteral("e.aip"));
    // Saving during the run writes the programme: the interval as set (7) and not the countdown
    // (5); the steps mode is stored as index 2, and step index 1 under the one-based key
    // EStep2Value.
    ASSERT_EQ(LoadSaveProject(path, true), 0);
    platform::IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    const QString section = QStringLiteral("_Form_Main_FrameEmulate1_Frame_steps1_");
    EXPECT_EQ(ini.Value(section, QStringLiteral("EAutoStepInterval")), QStringLiteral("7"));
    EXPECT_EQ(ini.Value(section, QStringLiteral("EFixedSteps")), QStringLiteral("2"));
    EXPECT_EQ(ini.Value(section, QStringLiteral("EStep2Value")), QStringLiteral("50"));

    // After the cable is pulled, the timer ticks below end the emulation, and the loss is
    // announced once.
    vc.Unplug();
    page->Timer1Timer();
    page->Timer1Timer();
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(Count(kLinkLost), 1);

    // The step and the interval are changed so that loading the project must restore them.
    s->EStep[1]->setChecked(false);
    s->EAutoStepInterval->setValue(30);
    ASSERT_EQ(LoadSaveProject(path, false), 0);
    EXPECT_TRUE(s->EStep[1]->isChecked());
    // Loading a checked step also enables its value field, and the interval returns to the stored
    // 7.
    EXPECT_TRUE(s->EStepValue[1]->isEnabled());
    EXPECT_EQ(s->EAutoStepInterval->value(), 7);
    w->CloseSequence();
}
