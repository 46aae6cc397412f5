// The Emulation page against the virtual calibrator in process, offscreen.
#include "tests/support/widgets.h"
#include "link/registers.h"
#include "measure/ui/emulateframe.h"
#include "measure/reportmodel.h"
#include "measure/ui/stepsframe.h"
#include "measure/ui/valuecontrolframe.h"
#include "platform/delay.h"
#include "platform/messageservice.h"
#include "sensors/ui/ioutframe.h"
#include "sensors/ui/sensorframe.h"
#include "simulator/virtualcalibrator.h"
#include "tests/support/busy_load.h"
#include "tests/support/fake_host.h"
#include "tests/support/scoped_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <cmath>

using namespace measure;
using namespace Qt::StringLiterals;

namespace {

// The text the message recorder must show, exactly once, when the calibrator stops answering.
const QString kLinkLost = QStringLiteral("Обрыв связи с ЛОРИК!");

// Loads a named scenario from the virtual calibrator's scenario folder. The error text from the
// load is not checked.
sim::World Scenario(const QString& name)
{
    sim::World w;
    QString e;
    sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(name), &w, &e);
    w.loop.lagS = 0; // the ticks here come faster than a second
    return w;
}

// The fixture starts the virtual calibrator on a link in the scoped simulator folder, shows the
// page over a fake host, and then connects the host. Members are built in the order they are
// declared, so simDir exists before vc starts and is destroyed after it.
class Emulation : public ::testing::Test {
protected:
    explicit Emulation(const QString& scenario = u"bench"_s) : vc(Scenario(scenario)) {}
    void SetUp() override
    {
        // Start must return 0 for the link to be usable before the host connects to it.
        ASSERT_EQ(vc.Start(simDir.Link(u"ttyLORIK0"_s)), 0);
        host.dataDir = data.path();
        page = std::make_unique<TFrameEmulate>(&host, nullptr, QStringLiteral(POLYNOMS_LIBRARY));
        page->resize(1100, 800);
        page->show();
        // The page already exists and is shown when the session connects, so it sees the
        // connection like any page on screen.
        ASSERT_EQ(host.Connect(vc.PortPath()), devlink::LinkSession::Handshake::Connected);
    }
    // The page is destroyed first, while the host and the calibrator it talks to are still alive.
    void TearDown() override { page.reset(); }
    void Value(const QString& text)
    {
        // "No fixed steps" is chosen, so the start uses exactly the value typed into the field.
        page->Frame_steps1->EFixedSteps->setCurrentIndex(kStepsNone);
        page->Frame_steps1->ESignalValue->setText(text);
    }
    /// Index of the first write starting with `prefix` at or after `from`; -1 when none.
    static int Find(const std::vector<std::string>& w, const char* prefix, int from = 0)
    {
        // `rfind(prefix, 0) == 0` is a starts-with test on each recorded write.
        for (int i = from; i < int(w.size()); ++i)
            if (w[i].rfind(prefix, 0) == 0) return i;
        return -1;
    }
    std::vector<std::string> Writes() { return vc.Model().Writes(); }
    QString Cell(int row, int column) const { return page->ListModel()->Cell(row, column); }

    testsupport::ScopedSimDir simDir;
    sim::VirtualCalibrator vc;
    QTemporaryDir data;
    // Its Count is read to tell whether the page flashed a field.
    platform::ScopedNoDelay noDelay;
    platform::ScopedMessageRecorder messages;
    testsupport::FakePageHost host;
    std::unique_ptr<TFrameEmulate> page;
};

class LoopEmulation : public Emulation {
protected:
    LoopEmulation() : Emulation(u"loop"_s) {}
};

} // namespace

// Only the writes made after the start are checked. The sensor kind (10=) and the mode (20=) must
// come before the single value write (25=). A Pt100 at 100 °C is about 138.5 Ω, which is the
// resistance the calibrator should hold.
TEST_F(Emulation, Pt100StartsInItsKindFirstAndStopWritesZeroFirst)
{
    // with the current input on, the setpoint still shows the emulated signal's unit
    page->FrameSensor1->Iout()->cbEnable->setChecked(true);
    page->FrameSensor1->Update();
    ASSERT_TRUE(page->FrameSensor1->Iout()->Enabled());
    Value(u"100"_s);
    const size_t before = Writes().size();
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    EXPECT_EQ(host.otherWorkStopped, 1);
    std::vector<std::string> w = Writes();
    w.erase(w.begin(), w.begin() + before);
    const int kind = Find(w, "10="), mode = Find(w, "20="), value = Find(w, "25=");
    ASSERT_GE(kind, 0);
    ASSERT_GE(value, 0);
    EXPECT_LT(kind, value);
    EXPECT_LT(mode, value);
    EXPECT_EQ(Find(w, "25=", value + 1), -1) << "one value written";
    EXPECT_NEAR(vc.Model().State().emulValue, 138.5, 0.05);
    EXPECT_TRUE(page->Label_RealEl_val->text().endsWith(u" Ом)"_s))
        << page->Label_RealEl_val->text().toStdString();
    EXPECT_EQ(page->ECurrent->text(), u"100.000"_s);

    // One timer tick adds one row to the list.
    page->Timer1Timer();
    ASSERT_EQ(page->ListModel()->Rows(), 1);
    EXPECT_EQ(Cell(0, 1), u"100 °С"_s);

    const size_t running = Writes().size();
    // Stopping must write a zero value (25=0) before it turns the mode off (20=-1).
    page->StopEmulationClick();
    EXPECT_FALSE(page->Running());
    w = Writes();
    w.erase(w.begin(), w.begin() + running);
    const int zero = Find(w, "25=0"), off = Find(w, "20=-1");
    ASSERT_GE(zero, 0);
    ASSERT_GE(off, 0);
    EXPECT_LT(zero, off);
    EXPECT_TRUE(page->Label_RealEl_val->text().isEmpty()) << "the output is 0: no setpoint shown";
    EXPECT_EQ(page->ListModel()->Rows(), 1) << "the list survives the stop";

    const size_t stopped = Writes().size();
    // While the page is stopped, a spinner press and release must not reach the calibrator.
    page->Frame_ValueControl1->Spinner().Press(12);
    page->Frame_ValueControl1->Release();
    EXPECT_EQ(Writes().size(), stopped) << "the spinner alone writes nothing while stopped";
    page->Timer1Timer(); // a late tick
    EXPECT_EQ(page->ListModel()->Rows(), 1);
}

// Type K with a typed 0 °C junction has a range that ends at 1300 °C. Typing 1350 and pressing
// Enter must emulate the EMF of 1300 °C and show 1300 in the field.
TEST_F(Emulation, EnterAboveTheRangeEmulatesTheClampedValue)
{
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(1);
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_TP")->setCurrentIndex(1); // type K
    testsupport::Child<QCheckBox>(page->FrameSensor1, "cbIsAutoCompens")->setChecked(false); // a typed 0 °C junction
    page->FrameSensor1->Update();
    testsupport::Child<QLineEdit>(page->FrameSensor1, "ebCompensVal")->setText(u"0"_s);
    ASSERT_EQ(page->FrameSensor1->Setup().rangeMax, 1300);
    const float emf1300 = page->FrameSensor1->Channel().PhysToEl(1300);
    Value(u"100"_s);
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    page->Frame_steps1->ESignalValue->setText(u"1350"_s);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key event is sent directly to the field, as a real Enter press would reach it.
    QCoreApplication::sendEvent(page->Frame_steps1->ESignalValue, &enter);
    ASSERT_TRUE(page->Running());
    const float emitted = vc.Model().State().emulValue;
    EXPECT_EQ(page->ECurrent->text(), u"1300.000"_s);
    EXPECT_FLOAT_EQ(emf1300, emitted);
    // the typed field shows what is emulated, and the line under the buttons why
    EXPECT_EQ(page->Frame_steps1->ESignalValue->text(), u"1300"_s);
    EXPECT_EQ(page->Label_Limits->text(),
              u"Выход параметра за границу диапазона. Допустимый диапазон: -210 ... 1300 °С"_s);
    for (int i = 0; i < 3; ++i)
        page->Timer1Timer();
    ASSERT_EQ(page->ListModel()->Rows(), 1) << "a thermocouple skips two ticks";
    EXPECT_EQ(Cell(0, 1), u"1300 °С"_s);

    // below the range the other end; a value within it is sent as typed and clears the line
    struct Row {
        const char* typed;
        const char* shown;
        float emulated;
        bool outside;
    } rows[] = {{"-5000", "-210", -210, true}, {"250.5", "250.5", 250.5f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        page->Frame_steps1->ESignalValue->setText(QString::fromUtf8(r.typed));
        QCoreApplication::sendEvent(page->Frame_steps1->ESignalValue, &enter);
        ASSERT_TRUE(page->Running());
        EXPECT_EQ(page->Frame_steps1->ESignalValue->text(), QString::fromUtf8(r.shown));
        EXPECT_FLOAT_EQ(vc.Model().State().emulValue, page->FrameSensor1->Channel().PhysToEl(r.emulated));
        EXPECT_EQ(page->Label_Limits->text().isEmpty(), !r.outside);
    }
}

// Before the start, a value outside the range refuses the start, shows the allowed range and
// flashes the field once. The field keeps the typed text so it can be corrected. A lone "-" is not
// a number, so only the range is shown.
TEST_F(Emulation, AValueOutsideTheRangeBeforeTheStartSaysTheAllowedRange)
{
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(1);
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_TP")->setCurrentIndex(1); // type K
    page->FrameSensor1->Update();
    struct Row {
        const char* typed;
        const char* line;
    } rows[] = {
        {"5000", "Выход параметра за границу диапазона. Допустимый диапазон: -210 ... 1300 °С"},
        {"-300", "Выход параметра за границу диапазона. Допустимый диапазон: -210 ... 1300 °С"},
        {"-", "Допустимый диапазон: -210 ... 1300 °С"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        Value(QString::fromUtf8(r.typed));
        // Each flash goes through the no-delay hook, so its count rises by exactly one per refused
        // start.
        const int flashes = noDelay.Count();
        page->StartEmulationClick();
        EXPECT_FALSE(page->Running());
        EXPECT_EQ(page->Label_Limits->text(), QString::fromUtf8(r.line));
        EXPECT_EQ(noDelay.Count(), flashes + 1) << "the field is flashed too";
        EXPECT_EQ(page->Frame_steps1->ESignalValue->text(), QString::fromUtf8(r.typed)) << "left to correct";
    }
    Value(u"1300"_s); // the end itself is allowed
    page->StartEmulationClick();
    EXPECT_TRUE(page->Running());
    EXPECT_TRUE(page->Label_Limits->text().isEmpty());
}

// Device error 6 on register 22 gives a row with the missing value "<<<.<<<", which is also
// published to the host, and the emulation runs on. Error 3 on the same register stops it.
TEST_F(Emulation, OutOfRangeReadingLogsAMissingValueAndRunsOn)
{
    Value(u"50.25"_s);
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    vc.Model().InjectDeviceError(22, 6);
    page->Timer1Timer();
    ASSERT_TRUE(page->Running());
    ASSERT_EQ(page->ListModel()->Rows(), 1);
    EXPECT_EQ(Cell(0, 1), u"50.25 °С"_s);
    EXPECT_EQ(Cell(0, 2), u"<<<.<<<"_s);
    EXPECT_EQ(host.published.last(), u"<<<.<<<"_s);
    vc.Model().ClearDeviceErrors();
    page->Timer1Timer();
    EXPECT_EQ(Cell(1, 1), u"50,25 °С"_s);
    vc.Model().InjectDeviceError(22, 3);
    page->Timer1Timer();
    EXPECT_FALSE(page->Running()) << "another device error stops";
}

// Three refusals, each leaving the page stopped: a value the mV standard does not accept, text
// that is not a number, and a start with no link. Only the last one produces a no-link message.
TEST_F(Emulation, RefusedValueOrNoLinkStartsNothing)
{
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(2);
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_Std")->setCurrentIndex(0); // mV
    page->FrameSensor1->Update();
    Value(u"100.5"_s);
    page->StartEmulationClick();
    EXPECT_FALSE(page->Running());
    EXPECT_FALSE(page->Frame_steps1->Running());
    EXPECT_TRUE(page->Panel_ValueCorr->isEnabled() == false);

    Value(u"abc"_s);
    page->StartEmulationClick();
    EXPECT_FALSE(page->Running());

    host.Session().Disconnect();
    Value(u"10"_s);
    page->StartEmulationClick();
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(host.noLinkMessages, 1);
}

// The loop scenario is used with a 0..600 °C current output and 10 % steps over 0..600, so each
// step is 60 °C. The step program is ticked together with the page timer.
TEST_F(LoopEmulation, RampWithAutoStepsIsFollowedByTheTransmitter)
{
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(1);
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_TP")->setCurrentIndex(1); // type K
    page->FrameSensor1->Update();
    testsupport::Child<QCheckBox>(page->FrameSensor1, "cbIsAutoCompens")->setChecked(true);
    sensors::TFrame_std_Iout_tune* iout = page->FrameSensor1->Iout();
    iout->cbEnable->setChecked(true);
    iout->rb_4_20->setChecked(true);
    iout->ebFizMin->setText(u"0"_s);
    iout->ebFizMax->setText(u"600"_s);
    page->FrameSensor1->Update();
    ASSERT_TRUE(iout->Enabled());
    TFrame_steps* s = page->Frame_steps1;
    s->EFixedSteps->setCurrentIndex(kStepsTenPercent);
    s->ERangeStart->setText(u"0"_s);
    s->ERangeEnd->setText(u"600"_s);
    s->EAutoStep->setChecked(true);
    s->EAutoStepInterval->setValue(1);
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    for (int i = 0; i < 6; ++i) {
        s->Program().Tick();
        page->Timer1Timer();
    }
    ASSERT_EQ(page->ListModel()->Rows(), 4);
    EXPECT_EQ(page->EStep->text(), u"6"_s);
    // Step 6 of 60 °C is 360 °C.
    EXPECT_EQ(Cell(3, 1), u"360 °С"_s);
    // a 0..600 °C transmitter read back through a 0..600 °C current input, the cold junction followed
    const float t = Cell(3, 2).section(u' ', 0, 0).replace(u',', u'.').toFloat();
    EXPECT_NEAR(t, 360, 1) << Cell(3, 2).toStdString();
}

TEST_F(Emulation, ExportsThreeColumnsAndAFailedStopStillEndsTheMode)
{
    Value(u"100"_s);
    page->StartEmulationClick();
    page->Timer1Timer();
    page->Timer1Timer();
    // the zero write fails once: the calibrator still leaves the emulation mode
    vc.Model().InjectDeviceErrorOnce(devlink::EmulValue, 6);
    page->StopEmulationClick();
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(vc.Model().State().measMode, -1);
    page->SetSheetoutLibrary(QStringLiteral(STANDIN_LIBRARY));
    QTemporaryDir out;
    // The export library writes its output to the file named by this variable. The first line
    // gives the column count, and each data line starts with the row number counted from 1, so
    // lines[2] belongs to model row 1.
    testsupport::ScopedEnv where("STANDIN_OUT", out.filePath(u"x"_s).toLocal8Bit());
    page->BitToExcelClick();
    QFile f(out.filePath(u"x"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines[0], QByteArray("columns=3"));
    EXPECT_EQ(QString::fromUtf8(lines[2]), u"2\t"_s + Cell(1, 1) + u'\t' + Cell(1, 2));
    EXPECT_TRUE(messages.Texts().isEmpty());
    {
        // a library that names its file: the user is told, and the folder opens on OK
        const QString table = out.filePath(u"Таблица.ods"_s);
        // With this variable set, the library reports where it stored its file, which triggers the
        // question. The recorded answer opens the folder.
        testsupport::ScopedEnv stored("STANDIN_STORED", table.toUtf8());
        page->BitToExcelClick();
        EXPECT_EQ(messages.Texts(),
                  QStringList{u"Таблица сохранена в файл\n "_s + table + u"\n\nОткрыть папку с таблицей?"_s});
        EXPECT_EQ(host.opened, QStringList{out.path()});
        messages.Clear();
    }
    // A library that cannot be loaded is reported by its name.
    page->SetSheetoutLibrary(u"libnothing-here.so"_s);
    page->BitToExcelClick();
    EXPECT_EQ(messages.Texts(), QStringList{u"Библиотека libnothing-here.so не найдена!"_s});
}

// The junction is compensated automatically at 300 °C. An unchanged ambient must not rewrite the
// value, while 3 degrees warmer must lower the EMF that is written.
TEST_F(Emulation, TheSetpointFollowsTheColdJunctionAsTheCalibratorWarms)
{
    testsupport::Child<QComboBox>(page->FrameSensor1, "cbType")->setCurrentIndex(1);
    testsupport::Child<QComboBox>(page->FrameSensor1, "cb_TP")->setCurrentIndex(1); // type K
    testsupport::Child<QCheckBox>(page->FrameSensor1, "cbIsAutoCompens")->setChecked(true);
    page->FrameSensor1->Update();
    Value(u"300"_s);
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    const float first = vc.Model().State().emulValue;
    const size_t writes = Writes().size();
    page->Timer1Timer(); // the compensator has not moved: nothing written
    EXPECT_EQ(Find(Writes(), "25=", int(writes)), -1);
    ASSERT_TRUE(vc.Model().Set("ambient", vc.Model().Ambient() + 3));
    page->Timer1Timer();
    ASSERT_TRUE(page->Running());
    EXPECT_GE(Find(Writes(), "25=", int(writes)), 0);
    EXPECT_LT(vc.Model().State().emulValue, first - 0.05f) << "a warmer junction needs less EMF";
}

// Replies 140 ms late on a loaded machine: the emulation runs on, and each row shows the reply to
// its own reading (the bench's input hovers at the edge of its range, so some readings answer
// "out of range": those rows, and only those, show the missing value).
TEST_F(Emulation, RepliesLateOnALoadedMachineKeepTheEmulationAndItsReadings)
{
    // The first tick fills a row before the delay, and rows are then counted from there.
    Value(u"100"_s);
    page->StartEmulationClick();
    ASSERT_TRUE(page->Running());
    page->Timer1Timer();
    const int before = page->ListModel()->Rows();
    // The trace callback stores replies through this lock, so each push is made under the mutex.
    std::mutex m;
    std::vector<std::string> readings; // the calibrator's replies to the readings
    {
        testsupport::BusyLoad load;
        sim::Faults f;
        f.delayMs = 140;
        vc.SetFaults(f);
        vc.Transport().SetTrace([&](const std::string& request, const std::string& reply) {
            std::lock_guard lock(m);
            // Only the replies to the reading request are kept, in order, so that row i can be
            // matched to reply i.
            if (request == "1;37;22;") readings.push_back(reply);
        });
        for (int i = 0; i < 6; ++i)
            page->Timer1Timer();
        // The trace and the faults are cleared before the load ends, so later ticks run without
        // delay.
        vc.Transport().SetTrace({});
        vc.SetFaults({});
    }
    EXPECT_TRUE(page->Running());
    EXPECT_TRUE(host.IsConnected());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(u'|').toStdString();
    ASSERT_EQ(readings.size(), 6u);
    ASSERT_EQ(page->ListModel()->Rows(), before + 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(readings[std::size_t(i)]);
        EXPECT_EQ(Cell(before + i, 1), u"100 °С"_s);
        // A row shows the missing value exactly when its own reply was the error "1;$6;".
        EXPECT_EQ(Cell(before + i, 2) == u"<<<.<<<"_s, readings[std::size_t(i)] == "1;$6;");
    }
}

// Three silent replies, from the reading or from the relay read after it: one loss said once, the
// emulation over, and the next connection succeeds without a word.
TEST_F(Emulation, ACalibratorFallingSilentIsOneLossSaidOnceAndTheNextConnectionWorks)
{
    // The silence starts either before the tick's first request (the reading) or after one
    // answered request, so that it hits the relay read that follows.
    struct Row {
        const char* name;
        int answered; // requests of the tick answered before the silence
    } rows[] = {{"reading", 0}, {"relay", 1}};
    Value(u"100"_s);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row ends with the link down, so the second row reconnects first.
        if (!host.IsConnected()) {
            ASSERT_EQ(host.Connect(vc.PortPath()), devlink::LinkSession::Handshake::Connected);
        }
        messages.Clear();
        page->StartEmulationClick();
        ASSERT_TRUE(page->Running());
        page->Timer1Timer();
        {
            testsupport::BusyLoad load;
            int count = 0;
            vc.Transport().SetTrace([&](const std::string&, const std::string&) {
                // The faults are set from inside the trace, right after the given number of
                // requests has been answered.
                if (++count == row.answered) {
                    sim::Faults f;
                    f.noReply = 3;
                    vc.SetFaults(f);
                }
            });
            if (row.answered == 0) {
                sim::Faults f;
                f.noReply = 3;
                vc.SetFaults(f);
            }
            page->Timer1Timer();
            vc.Transport().SetTrace({});
        }
        // The lost link is only noticed on the next tick, which ends the emulation.
        page->Timer1Timer(); // the next tick finds the link down
        EXPECT_FALSE(page->Running());
        EXPECT_FALSE(host.IsConnected());
        EXPECT_EQ(messages.Texts(), QStringList{kLinkLost});
        EXPECT_EQ(host.Connect(vc.PortPath()), devlink::LinkSession::Handshake::Connected);
        // Reconnecting adds no message, so the loss is still the only text recorded.
        EXPECT_EQ(messages.Texts(), QStringList{kLinkLost});
        // Reconnecting leaves no silent replies pending on the transport.
        EXPECT_EQ(vc.Transport().GetFaults().noReply, 0);
    }
}
