// The configuration, calibration and archive pages against the virtual calibrator, through a fake
// page host.
#include "device/ui/archiveframe.h"
#include "device/ui/gradframe.h"
#include "device/ui/settingsframe.h"
#include "platform/cp1251.h"
#include "platform/delay.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "sensors/polynoms.h"
#include "simulator/archive.h"
#include "simulator/virtualcalibrator.h"
#include "tests/support/fake_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_texts.h"
#include "verification/protocoldata.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

using namespace devlink;
using namespace device;

namespace {

// Each test starts the virtual calibrator on a port inside a temporary simulation folder, connects
// the fake host, and clears the request log, so Requests holds only what the test's own clicks
// sent. messages records every dialog, and tests queue its answers in advance.
class Page : public ::testing::Test {
protected:
    explicit Page(sim::World w = {}) : vc(std::move(w)) {}
    void SetUp() override
    {
        ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
        ASSERT_EQ(host.Connect(vc.PortPath()), LinkSession::Handshake::Connected);
        vc.Transport().ClearRequests();
    }
    std::vector<std::string> Requests() { return vc.Transport().Requests(); }
    // The search covers the model's whole log of writes, kept as "register=value", not just the
    // last entry.
    bool Wrote(const std::string& w)
    {
        for (const std::string& x : vc.Model().Writes())
            if (x == w) return true;
        return false;
    }
    /// The link is lost at request number `n` from now (no reply from then on).
    void LoseLinkAt(int n)
    {
        // For n of 1 or less, replies stop at once.
        sim::Faults silent;
        silent.noReply = -1;
        if (n <= 1) {
            vc.Transport().SetFaults(silent);
            return;
        }
        // Otherwise a trace callback counts exchanges and silences the transport after the
        // (n-1)th, so request n goes unanswered. With n = 3, two requests are answered and the
        // third is not. The counter sits in a shared pointer because the callback is copied into
        // the transport and outlives this call.
        auto count = std::make_shared<std::atomic<int>>(0);
        vc.Transport().SetTrace([this, count, n, silent](const std::string&, const std::string&) {
            if (++*count == n - 1) vc.Transport().SetFaults(silent);
        });
    }
    testsupport::ScopedSimDir simDir;
    platform::ScopedMessageRecorder messages;
    platform::ScopedNoDelay noDelay;
    sim::VirtualCalibrator vc;
    testsupport::FakePageHost host;
};

// The PC time carries a fixed zone, MSK at 10800 s, so clock texts and differences do not depend
// on the machine running the test.
PcTime FixedPc(DeviceClock c)
{
    return {c, QStringLiteral("MSK"), 10800};
}

class Settings : public Page {
protected:
    // admin is set once the frame exists, so it first takes effect at SetLinkUp in SetUp. The PC
    // clock callback reads pc on every call, so a test can move the PC time between clicks.
    Settings() : frame(&host) { host.admin = true; }
    void SetUp() override
    {
        Page::SetUp();
        frame.SetLinkUp(true);
        frame.SetPcClock([this] { return FixedPc(pc); });
    }
    DeviceClock pc{2026, 2, 15, 12, 30, 30};
    TFrameSettingsLorik frame;
};

} // namespace

TEST_F(Settings, ReadsInOrderAndShowsTheEncodings)
{
    // Before any read, the spin box is disabled, both combos have no selection, and writing is
    // disabled. Only the serial from the connection handshake is shown.
    EXPECT_FALSE(frame.GroupBox11->findChild<QSpinBox*>(QStringLiteral("CSpinEdit2"))->isEnabled());
    EXPECT_EQ(frame.cbLCDoffTime->currentIndex(), -1);
    EXPECT_EQ(frame.AutoOff->currentIndex(), -1);
    EXPECT_FALSE(frame.WriteConf->isEnabled());
    EXPECT_EQ(frame.Edit_Serial->text(), QStringLiteral("100001"));
    vc.Model().SetRaw(Brightness, "92");
    vc.Model().SetRaw(AutoOffTime, "45");
    // A read sends fifteen requests in a fixed order and then reads the six clock registers once
    // more. Register value 92 shows as position 1, and 45 minutes of auto-off shows as the never
    // entry.
    frame.ReadConfClick();
    const std::vector<std::string> order = {"1;37;66;", "1;37;65;",  "1;37;64;", "1;37;63;", "1;37;60;",
                                            "1;37;62;", "1;37;310;", "1;37;61;", "1;37;80;", "1;37;73;",
                                            "1;37;74;", "1;37;75;",  "1;37;70;", "1;37;71;", "1;37;72;"};
    std::vector<std::string> expected = order;
    expected.insert(expected.end(), order.end() - 6, order.end()); // the clock is read once more
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(frame.Bright->value(), 1);
    EXPECT_EQ(frame.AutoOff->currentText(), QStringLiteral("никогда"));
    EXPECT_EQ(frame.cbLCDoffTime->currentText(), QStringLiteral("30 сек."));
    EXPECT_EQ(frame.CSpinEdit3->value(), 3);
    EXPECT_TRUE(frame.WriteConf->isEnabled());
    EXPECT_TRUE(frame.CSpinEdit2->isEnabled());

    vc.Model().SetRaw(Brightness, "94");
    // 45 s has no backlight item, so the combo keeps the "30 сек." chosen at the first read, while
    // brightness 94 moves the slider to 7.
    vc.Model().SetRaw(BacklightOffTime, "45"); // no item: the selection stays
    frame.ReadConfClick();
    EXPECT_EQ(frame.Bright->value(), 7);
    EXPECT_EQ(frame.cbLCDoffTime->currentText(), QStringLiteral("30 сек."));
    EXPECT_TRUE(messages.Entries().empty());
}

TEST_F(Settings, WritesInOrderAndSkipsWhatIsNotSelected)
{
    frame.ReadConfClick();
    vc.Transport().ClearRequests();
    frame.Bright->setValue(100);
    // Clearing the backlight selection leaves its register out. The write sends seven requests in
    // a fixed order, none of them for the backlight.
    frame.cbLCDoffTime->setCurrentIndex(-1);
    frame.CSpinEdit2->setValue(7);
    frame.WriteConfClick();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"1;38;66;7;", "1;38;65;3;", "1;38;62;1;", "1;38;64;1;",
                                                    "1;38;60;1;", "1;38;63;0;", "1;38;67;111;"}));
    EXPECT_TRUE(frame.WriteConf->isEnabled());
    // a refused write leaves "Записать" disabled until the next read
    vc.Model().InjectDeviceError(BuzzerOn, 6);
    frame.WriteConfClick();
    EXPECT_FALSE(frame.WriteConf->isEnabled());
    EXPECT_EQ(Requests().back(), "1;38;64;1;");
}

TEST_F(Settings, DeviceErrorStopsTheReadLinkLossStopsEverything)
{
    // Code 5 on the third read stops the configuration reads, but the clock is still read next.
    // The buttons stay usable because a device error does not drop the link.
    vc.Model().InjectDeviceError(BuzzerOn, 5); // the third read
    frame.ReadConfClick();
    std::vector<std::string> r = Requests();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[2], "1;37;64;");
    EXPECT_EQ(r[3], "1;37;73;"); // then only the clock
    EXPECT_TRUE(frame.WriteConf->isEnabled());
    EXPECT_TRUE(frame.Buzzer->isEnabled());
    vc.Model().ClearDeviceErrors();

    // Toggling the link resets the page before the link-loss half of the test.
    frame.SetLinkUp(false);
    frame.SetLinkUp(true);
    vc.Transport().ClearRequests();
    // The third read goes unanswered and is sent once more. The host then disconnects and every
    // button of the page is disabled.
    LoseLinkAt(3);
    frame.ReadConfClick();
    EXPECT_FALSE(host.IsConnected());
    // the lost read was sent once more, and nothing followed it
    ASSERT_EQ(Requests().size(), 4u);
    EXPECT_EQ(Requests()[3], Requests()[2]);
    EXPECT_FALSE(frame.ReadConf->isEnabled());
    EXPECT_FALSE(frame.WriteConf->isEnabled());
    EXPECT_FALSE(frame.Buzzer->isEnabled());
    EXPECT_FALSE(frame.btnReadDT->isEnabled());
}

TEST_F(Settings, ClockFromThePcAndItsDifference)
{
    // With the PC at :59 the seconds register gets 59, not a carried 00.
    pc = {2026, 2, 15, 12, 30, 59};
    frame.WriteSystemDTClick();
    EXPECT_TRUE(Wrote("72=59")); // no carry at :59
    pc = {2026, 2, 15, 12, 30, 30};
    // The device clock on 31 January is overwritten. The label shows the written time, PC plus one
    // second, and +1 because the difference is device minus PC.
    vc.Model().SetClock({2026, 1, 31, 23, 0, 0});
    frame.WriteSystemDTClick();
    EXPECT_TRUE(Wrote("72=31"));
    EXPECT_EQ(frame.lab_DeltaTime->text(),
              ClockText({2026, 2, 15, 12, 30, 31}) + QStringLiteral(" (Δ +1 с)"));
    // A device two seconds behind the PC gives -2 on the next read.
    vc.Model().SetClock({2026, 2, 15, 12, 30, 28});
    frame.btnReadDTClick();
    EXPECT_TRUE(frame.lab_DeltaTime->text().endsWith(QStringLiteral("(Δ −2 с)")))
        << frame.lab_DeltaTime->text().toStdString();
    // The timer's label shows the PC clock followed by its zone text.
    frame.TimerDataTimesysTimer();
    EXPECT_EQ(frame.Label_DT_now->text(), ClockText(pc) + QStringLiteral(" MSK, UTC+03:00"));

    // fields that form no date: shown as read, in red, without a box
    vc.Model().SetClock({2026, 2, 31, 25, 0, 0});
    frame.btnReadDTClick();
    EXPECT_EQ(frame.lab_DeltaTime->text(), QStringLiteral("2026-02-31 25:00:00"));
    EXPECT_EQ(frame.lab_DeltaTime->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(messages.Entries().empty());
}

TEST_F(Settings, SerialNumberIsCommittedAndTheLinkFollows)
{
    // "12a" is not an integer, so nothing is sent.
    frame.Edit_Serial->setText(QStringLiteral("12a"));
    frame.WriteSerialNoClick();
    EXPECT_TRUE(Requests().empty()); // not an integer: nothing is sent
    frame.Edit_Serial->setText(QStringLiteral("4242"));
    // Writing the serial sends the new value, then two further writes, then reads the serial
    // register twice. Both the field and the link's own serial take the new number.
    frame.WriteSerialNoClick();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"1;38;310;4242;", "1;38;300;735;", "1;38;301;628;",
                                                    "1;37;310;", "1;37;310;"}));
    EXPECT_EQ(frame.Edit_Serial->text(), QStringLiteral("4242"));
    EXPECT_STREQ(host.Link()->DeviceSerialNumber(), "4242");

    // Without admin rights, re-enabling the link leaves the serial button disabled.
    host.admin = false;
    frame.SetLinkUp(true);
    EXPECT_FALSE(frame.WriteSerialNo->isEnabled());
}

TEST_F(Settings, DebugSwitchActsOnlyWhenConnectedAndCpuLoadOnlyInDebug)
{
    // For a host without debug both groups are hidden.
    EXPECT_TRUE(frame.GroupBox_CPU->isHidden());
    EXPECT_TRUE(frame.GroupBox_SendDebug->isHidden());
    // Ticking sends "500=1" and then reads register 500 back, which is the last request.
    frame.CheckBox1_sendDebug->setChecked(true);
    frame.CheckBox1_sendDebugClick();
    EXPECT_TRUE(Wrote("500=1"));
    EXPECT_EQ(Requests().back(), "1;37;500;");
    // After a disconnect, a click signal emitted as a project load would send nothing.
    host.Session().Disconnect();
    vc.Transport().ClearRequests();
    Q_EMIT frame.CheckBox1_sendDebug->clicked(false); // as a project load does
    EXPECT_TRUE(Requests().empty());

    // A second host with debug and admin connects to the same calibrator. Its page shows the CPU
    // group, and a read fills the load label and the progress bar.
    testsupport::FakePageHost debugHost;
    debugHost.debug = debugHost.admin = true;
    ASSERT_EQ(debugHost.Connect(vc.PortPath()), LinkSession::Handshake::Connected);
    TFrameSettingsLorik debugFrame(&debugHost);
    EXPECT_FALSE(debugFrame.GroupBox_CPU->isHidden());
    debugFrame.ReadConfClick();
    EXPECT_TRUE(debugFrame.Label_CPU_Load->text().endsWith(QLatin1Char('%')));
    EXPECT_GT(debugFrame.ProgressBar_CPUload->value(), 0);
}

namespace {

// The Ohm emulation output has gain 0.02 and offset 0.1, so a high point of 320 Ω comes out as 320
// × 1.02 + 0.1 = 326.5 Ω.
sim::World Drifted()
{
    sim::World w;
    w.input = sim::Input::Source;
    w.noise = 0;
    w.measError[0] = {0.02, 0};   // mV reads 2 % high
    w.emulError[2] = {0.02, 0.1}; // the Ohm output is 2 % high and 0.1 Ohm off
    return w;
}

class Grad : public Page {
protected:
    // The frame's backup folder is the fixture's temporary folder, so Backups counts every backup
    // the page takes.
    Grad() : Page(Drifted()), frame(&host)
    {
        host.admin = true;
        frame.SetBackupDir(backups.path());
    }
    void SetUp() override
    {
        Page::SetUp();
        frame.SetLinkUp(true);
    }
    QStringList Backups() { return QDir(backups.path()).entryList(QDir::Files); }
    QTemporaryDir backups;
    TFrameGrad frame;
};

} // namespace

TEST_F(Grad, HiddenErrorsAreCorrected)
{
    // measuring channel mV: 50 mV applied reads 51; the factor from the sample corrects it
    frame.GradModes->setCurrentIndex(1);
    frame.CMSampleValue->setText(QStringLiteral("50"));
    frame.ReadMeasClick();
    ASSERT_TRUE(frame.Measuring());
    EXPECT_TRUE(frame.ReadMeas->isHidden());
    frame.TimerMeasTimer();
    EXPECT_NEAR(frame.CMMeasuredValue->text().toDouble(), 51.0, 1e-4);
    EXPECT_NEAR(frame.CMCalibFactor->text().toDouble(), 50.0 / 51.0, 1e-9);
    // No backup exists before the first calibration write. WriteRef then saves one and commits.
    EXPECT_TRUE(Backups().isEmpty());
    frame.WriteRefClick();
    EXPECT_EQ(Backups().size(), 1); // taken before the first calibration write
    EXPECT_TRUE(Wrote("300=1"));
    frame.TimerMeasTimer();
    EXPECT_NEAR(frame.CMMeasuredValue->text().toDouble(), 50.0, 1e-3);
    frame.btnStopClick();
    EXPECT_FALSE(frame.Measuring());
    EXPECT_EQ(vc.Model().State().measMode, -1);

    // emulation channel Ohm: the reference measures both points, then the output is right
    frame.GradModes->setCurrentIndex(0);
    frame.EmulationTabs->setCurrentIndex(2);
    frame.SetMinClick();
    frame.CEMinValue->setText(QString::number(vc.Model().TrueOutput(), 'f', 4));
    frame.WriteMinClick();
    frame.SetMaxClick();
    const double high = vc.Model().TrueOutput();
    EXPECT_NEAR(high, 320 * 1.02 + 0.1, 1e-9);
    frame.CEMaxValue->setText(QString::number(high, 'f', 4));
    frame.WriteMaxClick();
    // After the write, the field shows the value read back from the device.
    EXPECT_NEAR(frame.CEMaxValue->text().toDouble(), high, 1e-4); // read back
    frame.Edit1_EmulValue->setText(QStringLiteral("100"));
    // With both points corrected, a requested 100 Ω comes out at 100 within 1 mΩ. The run still
    // has a single backup.
    frame.BtnEmulValueClick();
    EXPECT_NEAR(vc.Model().TrueOutput(), 100.0, 1e-3);
    EXPECT_EQ(Backups().size(), 1); // one backup a run
}

TEST_F(Grad, FactorArithmeticAndTheCompensatorShift)
{
    frame.GradModes->setCurrentIndex(1);
    // The factor follows the fields as they are typed: 10 × 1.02 / 9.8 ≈ 1.0408163. A measured 0
    // leaves the last factor instead of dividing by zero.
    frame.EditDavCalib->setText(QStringLiteral("1.02"));
    frame.CMMeasuredValue->setText(QStringLiteral("9.8"));
    frame.CMSampleValue->setText(QStringLiteral("10"));
    EXPECT_TRUE(frame.CMCalibFactor->text().startsWith(QStringLiteral("1.0408163")));
    frame.CMMeasuredValue->setText(QStringLiteral("0"));
    frame.CMSampleValue->setText(QStringLiteral("11"));
    EXPECT_TRUE(frame.CMCalibFactor->text().startsWith(QStringLiteral("1.0408163"))); // M = 0: unchanged

    frame.MeasurementTabs->setCurrentIndex(4);
    // Tab 4 hides the reference-write button.
    EXPECT_TRUE(frame.WriteRef->isHidden());
    // a compensator shift of the size of its whole resistance is asked about, and not written
    frame.EditMeasShift->setText(QStringLiteral("-108.25"));
    // With No queued, the question is recorded word for word, and neither the write to register
    // 206 nor a backup happens.
    messages.QueueAnswer(false);
    frame.WriteShiftMeasClick();
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].text,
              QStringLiteral("Смещение -108.25 выглядит неправдоподобно. Записать в прибор?"));
    EXPECT_FALSE(Wrote("206=-108.250000"));
    EXPECT_TRUE(Backups().isEmpty());
    // -0.4 is written with six decimals without a question, so the message count stays at one.
    frame.EditMeasShift->setText(QStringLiteral("-0.4"));
    frame.WriteShiftMeasClick();
    EXPECT_TRUE(Wrote("206=-0.400000"));
    EXPECT_EQ(messages.Entries().size(), 1u); // a small shift is not asked about
}

namespace {

// The test and the page load the library from the same path, so both compute with the same Pt100
// polynomials.
const QString kPolynoms = QStringLiteral(POLYNOMS_LIBRARY);

/// A compensator reading 0.4 % and 0.35 Ohm high (about 2 °C at 21 °C), at a steady junction.
sim::World CompensatorOff()
{
    // The ambient base is the junction temperature that SetJunction changes. The compensator reads
    // R × 1.004 + 0.35, so the Pt100's 108.18 Ω at 21 °C shows as about 108.96 Ω, the reading used
    // in the device tests.
    sim::World w;
    w.noise = 0;
    w.ambient = {21.0, 0, 900, 0};
    w.measError[ChanCompensator] = {0.004, 0.35};
    return w;
}

class Compensator : public Page {
protected:
    Compensator() : Page(CompensatorOff()), lib(kPolynoms), frame(&host, nullptr, kPolynoms)
    {
        host.admin = true;
        frame.SetBackupDir(backups.path());
    }
    void SetUp() override
    {
        Page::SetUp();
        ASSERT_TRUE(lib.Usable());
        frame.SetLinkUp(true);
        frame.GradModes->setCurrentIndex(1);
        // SetUp fails the test if the library is not usable, then switches to measuring on the
        // compensator tab.
        frame.MeasurementTabs->setCurrentIndex(kCompensatorTab);
    }
    /// The junction's temperature as the calibrator's compensator gives it (its Pt100).
    double CompensatorTemp()
    {
        // The resistance is read over the link and converted to °C with the library, so the result
        // includes whatever shift the calibrator holds.
        float ohm = NAN;
        EXPECT_EQ(host.Link()->ReadRegisterReal(CompensatorValue, &ohm), 0);
        return lib.ElToGrad(0, ohm);
    }
    void SetJunction(double t)
    {
        // Only the world's ambient base changes. The hidden compensator error stays as it was.
        sim::World w = vc.Model().GetWorld();
        w.ambient.base = t;
        vc.Model().SetWorld(w);
    }
    /// The technician's calibration: the junction's true temperature typed, one reading, the
    /// proposed shift written, one reading more.
    void Calibrate(const QString& reference)
    {
        // The reference is typed before measuring starts. The first tick gives the reading the
        // proposal uses, and the second tick reads with the shift just written.
        frame.CMSampleTemp->setText(reference);
        frame.ReadMeasClick();
        ASSERT_TRUE(frame.Measuring());
        frame.TimerMeasTimer();
        frame.WriteShiftMeasClick();
        frame.TimerMeasTimer();
        frame.btnStopClick();
    }
    // The stored shift is read from the model's table, not over the link.
    float StoredShift() { return vc.Model().State().calibration.at(kCalibMeasShift[ChanCompensator]); }
    QTemporaryDir backups;
    sensors::TPolynoms lib;
    TFrameGrad frame;
};

} // namespace

TEST_F(Compensator, CalibrationAgainstTheJunctionTemperatureConverges)
{
    // the reference temperature is the compensator tab's own field
    EXPECT_FALSE(frame.CMSampleTemp->isHidden());
    EXPECT_EQ(frame.Label_CMSampleTemp->text(), QStringLiteral("Образцовая температура (°C):"));
    EXPECT_TRUE(frame.CMSampleValue->isHidden());
    // Uncalibrated, the hidden error puts the reading above 22.5 °C at a 21 °C junction, about 2
    // °C high.
    ASSERT_GT(CompensatorTemp(), 22.5); // the hidden error

    // a calibrator whose compensator was never calibrated, one that holds a wrong shift, and a
    // second calibration on top of the first at another junction temperature
    struct Case {
        std::optional<double> stored; ///< the shift the calibrator holds before (none: the last one's)
        double junction;
        const char* typed;
    };
    // A stored value is written over the link before its case. nullopt keeps the previous case's
    // result, so that case calibrates on top of it.
    const Case cases[] = {
        {0.0, 21.0, "21"}, {1.2, 21.0, "21.0"}, {std::nullopt, 28.5, "28.5"}, {std::nullopt, 17.25, "17.25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.stored) {
            ASSERT_EQ(host.Link()->WriteRegisterReal(kCalibMeasShift[ChanCompensator], float(*c.stored)), 0);
        }
        SetJunction(c.junction);
        const float before = StoredShift();
        Calibrate(QString::fromLatin1(c.typed));
        // After each calibration the compensator reads the junction to within 5 mK.
        EXPECT_NEAR(CompensatorTemp(), c.junction, 0.005);
        // the page reads the resistance of the Pt100 at the typed temperature from then on
        EXPECT_NEAR(frame.CMMeasuredValue->text().toDouble(), lib.GradToEl(0, float(c.junction)), 2e-4);
        // the shift corrects the channel, never the whole resistance
        EXPECT_LT(std::fabs(StoredShift()), 1.0);
        if (!c.stored) {
            // The error is mostly gain, so the shift barely moves between temperatures. From 21 to
            // 28.5 °C the Pt100 changes by about 2.9 Ω, and 0.4 % of that is about 0.012 Ω, well
            // inside 0.05.
            EXPECT_NEAR(StoredShift(), before, 0.05); // on top of the last calibration: it stays near
        }
    }
    // No implausibility question appeared, and the four calibrations share one backup, since the
    // serial never changes.
    EXPECT_TRUE(messages.Entries().empty()); // no implausible shift was proposed
    EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(Compensator, ProposalFollowsTheReadingTheReferenceAndTheStoredShift)
{
    frame.ReadMeasClick();
    frame.TimerMeasTimer();
    // no reference typed: the field keeps the shift the calibrator holds
    EXPECT_EQ(frame.EditMeasShift->text(), QStringLiteral("0.000000"));
    // Typing 21 proposes Pt100(21) minus the reading, with nothing stored: about 108.18 - 108.96 ≈
    // -0.78, which is below -0.5.
    frame.CMSampleTemp->setText(QStringLiteral("21"));
    const double proposed = frame.EditMeasShift->text().toDouble();
    EXPECT_NEAR(proposed, lib.GradToEl(0, 21.0f) - frame.CMMeasuredValue->text().toDouble(), 2e-5);
    EXPECT_LT(proposed, -0.5);
    // a reference the Pt100 has no resistance for proposes nothing that could be written
    frame.CMSampleTemp->setText(QStringLiteral("900"));
    EXPECT_EQ(frame.EditMeasShift->text(), QStringLiteral("<<<.<<<"));
    // Clicking write with the missing-value text in the field sends no write to register 206 at
    // all.
    frame.WriteShiftMeasClick();
    for (const std::string& w : vc.Model().Writes())
        EXPECT_NE(w.rfind("206=", 0), 0u) << w;

    frame.CMSampleTemp->setText(QStringLiteral("21"));
    // This write commits, and the stored shift equals the proposal.
    frame.WriteShiftMeasClick();
    EXPECT_NEAR(StoredShift(), proposed, 1e-5);
    EXPECT_TRUE(Wrote("300=1"));
    // the reading taken before the write is gone: a reference typed now proposes nothing until
    // the next reading, which already holds the new shift
    EXPECT_TRUE(frame.CMMeasuredValue->text().isEmpty());
    // With no reading left, typing 21.0 leaves the field at the value just written. The next
    // tick's reading already includes that shift, so stored plus Pt100 minus reading gives the
    // same shift again.
    frame.CMSampleTemp->setText(QStringLiteral("21.0"));
    EXPECT_NEAR(frame.EditMeasShift->text().toDouble(), proposed, 1e-5);
    frame.TimerMeasTimer();
    EXPECT_NEAR(frame.EditMeasShift->text().toDouble(), proposed, 1e-4);

    // measuring another channel: the reference field goes, the sample value comes back
    frame.MeasurementTabs->setCurrentIndex(0);
    EXPECT_TRUE(frame.CMSampleTemp->isHidden());
    EXPECT_TRUE(frame.Label_CMSampleTemp->isHidden());
    EXPECT_FALSE(frame.CMSampleValue->isHidden());
}

TEST_F(Grad, NothingIsSentForAFieldThatDoesNotParse)
{
    // None of the three fields parses, so neither a write nor the backup reads go out.
    frame.CEMinValue->clear();
    frame.WriteMinClick();
    frame.CEShift->setText(QStringLiteral("abc"));
    frame.WriteShiftEmulClick();
    frame.Edit1_EmulValue->clear();
    frame.BtnEmulValueClick();
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Backups().isEmpty());
}

TEST_F(Grad, TabChangeAndLinkLossStopMeasuring)
{
    frame.GradModes->setCurrentIndex(1);
    frame.ReadMeasClick();
    frame.TimerMeasTimer();
    ASSERT_FALSE(frame.CMMeasuredValue->text().isEmpty());
    // Switching the measurement tab stops measuring: the timer stops, the stop button is hidden,
    // the value is cleared, and the device leaves measuring mode.
    frame.MeasurementTabs->setCurrentIndex(1);
    EXPECT_FALSE(frame.Measuring());
    EXPECT_FALSE(frame.TimerMeas->isActive());
    EXPECT_TRUE(frame.btnStop->isHidden());
    EXPECT_FALSE(frame.ReadMeas->isHidden());
    EXPECT_TRUE(frame.CMMeasuredValue->text().isEmpty());
    EXPECT_EQ(vc.Model().State().measMode, -1);

    frame.ReadMeasClick();
    ASSERT_TRUE(frame.Measuring());
    // Replies stop at once, so the next tick loses the link and stops measuring and the timer. A
    // later tick sends nothing.
    LoseLinkAt(1);
    frame.TimerMeasTimer();
    EXPECT_FALSE(host.IsConnected());
    EXPECT_FALSE(frame.Measuring());
    EXPECT_FALSE(frame.TimerMeas->isActive());
    const size_t sent = Requests().size();
    frame.TimerMeasTimer();
    EXPECT_EQ(Requests().size(), sent); // the port is not reopened by a tick
    EXPECT_FALSE(frame.ReadMeas->isEnabled());
}

TEST_F(Grad, CalibrationFromABackupFile)
{
    // The save button writes a backup file. Messages are then cleared so that only the load's
    // dialogs are counted.
    frame.BitBtn_SaveClick();
    ASSERT_EQ(Backups().size(), 1);
    const QString file = backups.filePath(Backups().first());
    messages.Clear();
    // Changing a factor gives the load something to restore.
    ASSERT_EQ(host.Link()->WriteRegisterReal(kCalibMeasFactor[2], 1.25f), 0);
    messages.QueueAnswer(false);
    // The first load is answered No and writes nothing. The second, with no answer queued, asks
    // twice, reports the outcome, and puts the factor back to 1.0 from the file.
    frame.LoadCalibrationFile(file);
    EXPECT_FALSE(Wrote("204=1.000000")); // cancelled
    frame.LoadCalibrationFile(file);
    ASSERT_EQ(messages.Entries().size(), 3u); // two questions, then the outcome
    EXPECT_EQ(messages.Entries()[2].text,
              QStringLiteral("Калибровка из файла записана в прибор и проверена."));
    EXPECT_EQ(vc.Model().State().calibration.at(kCalibMeasFactor[2]), 1.0f);

    // another calibrator's file is confirmed with both serial numbers
    host.Link()->SetDeviceSerialNumber("777");
    messages.Clear();
    messages.QueueAnswer(false);
    frame.LoadCalibrationFile(file);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_TRUE(messages.Entries()[0].text.contains(QStringLiteral("зав.№ 100001")));
    EXPECT_TRUE(messages.Entries()[0].text.contains(QStringLiteral("зав.№ 777")));
}

namespace {

class Archive : public ::testing::Test {
protected:
    // The results table is shared between tests, so it is cleared before each one.
    Archive() : frame(&host) { verification::ClearRows(verification::Results()); }
    QString Write(int records)
    {
        // Each archive file name carries its record count, so several archives can sit in one
        // folder.
        const QString path = dir.filePath(QStringLiteral("arc%1.zip").arg(records));
        EXPECT_TRUE(sim::WriteArchive(path, records));
        return path;
    }
    /// A file that starts as a ZIP file and is none.
    QString Damaged()
    {
        const QString path = dir.filePath(QStringLiteral("bad.zip"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes begin with the ZIP local-header signature followed by plain text, so only the
        // contents fail to parse.
        f.write("PK\x03\x04 not really");
        return path;
    }
    void Tick(int row)
    {
        // The check state of column 0 is set through the model, as a click on the box would.
        frame.Model().setData(frame.Model().index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    QTemporaryDir dir;
    platform::ScopedMessageRecorder messages;
    testsupport::FakePageHost host;
    TFrameArchive frame;
};

} // namespace

TEST_F(Archive, LoadTickTransfer)
{
    // Right after a load nothing is ticked, so transfer is disabled and the count label is hidden.
    ASSERT_TRUE(frame.LoadArchive(Write(20)));
    EXPECT_EQ(frame.Label_FileInfo->text(), QStringLiteral("Загружено записей: 20"));
    EXPECT_FALSE(frame.btnToExcell->isEnabled());
    EXPECT_TRUE(frame.lab_cSelected->isHidden());
    // Ticking rows 2 and then 0 enables transfer, and the label counts two.
    Tick(2);
    Tick(0);
    EXPECT_TRUE(frame.btnToExcell->isEnabled());
    EXPECT_EQ(frame.lab_cSelected->text(), QStringLiteral("Выбрано: 2 точки"));

    // measured points exist: asked first, Cancel keeps them
    verification::AppendRow(verification::Results(), verification::ResultRow{5});
    // Because a measured row already exists, the transfer asks first. No keeps that one row and
    // shows no results.
    messages.QueueAnswer(false);
    frame.btnToExcellClick();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Удалить все измеренные значения!")});
    EXPECT_EQ(verification::Results().count, 1);
    EXPECT_EQ(host.resultsShown, 0);
    // The second click, with nothing queued, replaces the row with the two ticked records in
    // record order, not tick order. It also fills the report fields from the record: serial 1001,
    // date 2025-03-04.
    frame.btnToExcellClick();
    EXPECT_EQ(verification::Results().count, 2);
    EXPECT_EQ(verification::Results().rows[0].measured, 700.0f); // record 1 comes first
    EXPECT_EQ(host.resultsShown, 1);
    EXPECT_EQ(host.reportFields.value(QStringLiteral("amp_D1_SERIAL")), QStringLiteral("1001"));
    EXPECT_EQ(host.reportFields.value(QStringLiteral("amp_CD_DATE")), QStringLiteral("2025-03-04"));
    EXPECT_EQ(platform::GetText(reports::Protocol().device.serial), QStringLiteral("1001"));

    // NewProject empties the list, resets the label and disables transfer.
    frame.NewProject();
    EXPECT_EQ(frame.Model().rowCount(), 0);
    EXPECT_EQ(frame.Label_FileInfo->text(), QStringLiteral("Загружено записей: 0"));
    EXPECT_FALSE(frame.btnToExcell->isEnabled());
}

TEST_F(Archive, DamagedFileEmptiesTheListWithMessage9)
{
    ASSERT_TRUE(frame.LoadArchive(Write(3)));
    const QString bad = Damaged();
    // A damaged archive fails to load, shows its message, empties the list, and leaves the path
    // label on the damaged file.
    EXPECT_FALSE(frame.LoadArchive(bad));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Файл архива ЛОРИК повреждён!")});
    EXPECT_EQ(frame.Model().rowCount(), 0);
    EXPECT_EQ(frame.Label_FileInfo->text(), QStringLiteral("Загружено записей: 0"));
    EXPECT_EQ(frame.Label_ArcPath->text(), bad);
}

TEST_F(Archive, MoreThanTheListHoldsIsSaidAndCsvIsWritten)
{
    ASSERT_TRUE(frame.LoadArchive(Write(201)));
    for (int i = 0; i < 201; ++i)
        Tick(i);
    // All 201 records are ticked, but the results take only 200, and the message says "200 из
    // 201".
    frame.btnToExcellClick();
    EXPECT_EQ(verification::Results().count, 200);
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_TRUE(messages.Entries()[0].text.contains(QStringLiteral("200 из 201")));

    // SetRecords replaces the list with three unticked records. SaveCsv then writes a header and
    // every row, 4 lines in all.
    frame.Model().SetRecords(ReadArchiveFile(Write(3)).records);
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(frame.SaveCsv(csv)); // nothing ticked: all rows
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("№;Режим;дата;время;сер. номер;")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1;Поверка МПД;2025-03-04;13:07:45;1001;")));
    f.close();
    // With one row ticked, only that row is written: the header and one line, so two newlines.
    Tick(1);
    ASSERT_TRUE(frame.SaveCsv(csv));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).count(QLatin1Char('\n')), 2);
}

TEST_F(Archive, SaveCsvAddsTheExtensionToATypedName)
{
    frame.Model().SetRecords(ReadArchiveFile(Write(3)).records);
    const std::pair<const char*, const char*> cases[] = {{"typed", "typed.csv"}, {"named.csv", "named.csv"}};
    for (const auto& [typed, written] : cases) {
        // the dialog is answered from inside its own loop: the name typed, then "Save"
        bool answered = false;
        // The click opens a modal dialog and returns only after it closes, so the zero-time timer
        // answers from inside the dialog's own event loop. It finds the visible file dialog, sets
        // the folder, types the name and accepts.
        QTimer::singleShot(0, &frame, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                dialog->setDirectory(dir.path());
                dialog->selectFile(QString::fromUtf8(typed));
                static_cast<QDialog*>(dialog)->accept(); // "Save" (QFileDialog::accept)
                answered = true;
            }
        });
        frame.btnSaveCsvClick();
        ASSERT_TRUE(answered) << typed;
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8(written)))) << typed;
    }
    // Neither the bare typed name nor a doubled extension may be written.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("typed"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("named.csv.csv"))));
}

// The pages in English: what they show and say follows the language, a shown page follows a switch
// and comes back to Russian; what goes into files stays Russian.
namespace {

class English {
public:
    // The English language file is loaded from the source tree. The destructor switches back to
    // Russian so later tests see Russian texts again.
    English() { EXPECT_TRUE(m_file.Load(QStringLiteral(LORIK_SOURCE_DIR "/shell/en.lng"))); }
    ~English() { Switch(platform::kRussian); }
    /// Makes `code` current and tells `page`, as the main window tells its windows.
    void Switch(const QString& code, QWidget* page = nullptr)
    {
        // The language file is passed only for English, which is the only language that needs one.
        platform::SetLanguage(code, code == platform::kEnglish ? &m_file : nullptr);
        if (!page) return;
        // sendEvent delivers LanguageChange synchronously, so the page has retranslated by the
        // time Switch returns.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(page, &change);
    }

private:
    platform::IniFile m_file;
};

// The texts of a page that the code sets (the page's captions are the main window's to translate).
QStringList RussianLeft(QWidget& page, const QStringList& keys)
{
    // For every window text whose key contains one of the keys and still has Cyrillic letters, one
    // "key = value" line is produced. A key that contains two of the given keys appears twice. An
    // empty list means everything selected has been translated.
    const QMap<QString, QString> texts = testsupport::WindowTexts(page);
    QStringList out;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        for (const QString& k : keys)
            if (it.key().contains(k) && testsupport::HasCyrillic(it.value()))
                out << it.key() + QStringLiteral(" = ") + it.value();
    return out;
}

QStringList RussianMessages(const platform::RecordingMessageService& messages)
{
    QStringList out;
    // Caption and text are checked together, so Cyrillic in either lists the entry.
    for (const auto& e : messages.Entries())
        if (testsupport::HasCyrillic(e.caption + e.text)) out << e.caption + QStringLiteral(": ") + e.text;
    return out;
}

} // namespace

TEST_F(Archive, InEnglishAndBack)
{
    English english;
    ASSERT_TRUE(frame.LoadArchive(Write(201)));
    for (int i = 0; i < 201; ++i)
        Tick(i);
    const QStringList keys = {QStringLiteral("Label_FileInfo"), QStringLiteral("lab_cSelected"),
                              QStringLiteral("ListView1#column")};
    // Russian texts must exist before the switch, so an empty result afterwards proves they
    // changed rather than that nothing was matched.
    ASSERT_FALSE(RussianLeft(frame, keys).isEmpty());

    english.Switch(platform::kEnglish, &frame);
    EXPECT_EQ(frame.Label_FileInfo->text(), QStringLiteral("Records loaded: 201"));
    EXPECT_EQ(frame.lab_cSelected->text(), QStringLiteral("Selected: 201 points"));
    EXPECT_EQ(frame.Model().headerData(4, Qt::Horizontal).toString(), QStringLiteral("serial no."));
    EXPECT_EQ(RussianLeft(frame, keys), QStringList());

    verification::AppendRow(verification::Results(), verification::ResultRow{5});
    // Three messages are expected, all in English: the question, the truncation notice, and the
    // damaged-file message.
    frame.btnToExcellClick(); // asked first, then more than the list holds
    EXPECT_FALSE(frame.LoadArchive(Damaged()));
    ASSERT_EQ(messages.Entries().size(), 3u);
    EXPECT_EQ(messages.Entries()[0].text, QStringLiteral("Delete all measured values!"));
    EXPECT_TRUE(messages.Entries()[1].text.contains(QStringLiteral("200 of 201")));
    EXPECT_EQ(RussianMessages(messages), QStringList());
    EXPECT_EQ(frame.Label_FileInfo->text(), QStringLiteral("Records loaded: 0"));

    // the file keeps the program's own captions whatever the interface shows
    frame.Model().SetRecords(ReadArchiveFile(Write(2)).records);
    const QString csv = dir.filePath(QStringLiteral("en.csv"));
    // The CSV keeps the Russian column captions and the instrument's Russian mode names even while
    // the interface is in English.
    ASSERT_TRUE(frame.SaveCsv(csv));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith(QStringLiteral("№;Режим;дата;").toUtf8()));
    EXPECT_TRUE(bytes.contains(QStringLiteral("Поверка МПД").toUtf8())) << "and the instrument's own words";
    // the list shows the instrument's words and units in English: modes, verdicts, relays, units
    for (int row = 0; row < frame.Model().rowCount(); ++row)
        for (int col = 0; col < frame.Model().columnCount(); ++col) {
            const QString shown = frame.Model().index(row, col).data().toString();
            EXPECT_FALSE(testsupport::HasCyrillic(shown)) << row << ":" << col << " " << shown.toStdString();
        }
    const QModelIndex mode = frame.Model().index(0, ColMode), measured = frame.Model().index(0, ColMeasured);
    EXPECT_EQ(mode.data().toString(), QStringLiteral("MPD verification"));
    EXPECT_TRUE(measured.data().toString().endsWith(QStringLiteral(" kPa"))) << measured.data().toString().toStdString();

    // Switching back re-renders the same model indexes in Russian without a reload. The label
    // counts the 2 records set last.
    english.Switch(platform::kRussian, &frame);
    EXPECT_EQ(mode.data().toString(), QStringLiteral("Поверка МПД"));
    EXPECT_TRUE(measured.data().toString().endsWith(QStringLiteral(" кПа")));
    EXPECT_EQ(frame.Label_FileInfo->text(), QStringLiteral("Загружено записей: 2"));
    EXPECT_EQ(frame.Model().headerData(4, Qt::Horizontal).toString(), QStringLiteral("сер. номер"));
}

TEST_F(Settings, ClockDifferenceFollowsTheLanguage)
{
    English english;
    vc.Model().SetClock({2026, 2, 15, 12, 30, 28});
    // The first read happens in Russian. After the switch, the label is rebuilt from the kept
    // difference, with no new read.
    frame.btnReadDTClick();
    const QString clock = ClockText({2026, 2, 15, 12, 30, 28});
    EXPECT_EQ(frame.lab_DeltaTime->text(), clock + QStringLiteral(" (Δ −2 с)"));
    english.Switch(platform::kEnglish, &frame);
    EXPECT_EQ(frame.lab_DeltaTime->text(), clock + QStringLiteral(" (diff. −2 s)"))
        << "without reading again";
    vc.Model().SetClock({2026, 2, 15, 12, 31, 30});
    // A new read in English, with the device 60 s ahead of the PC, shows +60.
    frame.btnReadDTClick();
    EXPECT_EQ(frame.lab_DeltaTime->text(),
              ClockText({2026, 2, 15, 12, 31, 30}) + QStringLiteral(" (diff. +60 s)"));
    english.Switch(platform::kRussian, &frame);
    EXPECT_EQ(frame.lab_DeltaTime->text(),
              ClockText({2026, 2, 15, 12, 31, 30}) + QStringLiteral(" (Δ +60 с)"));
}

TEST_F(Grad, CalibrationFilesInEnglish)
{
    English english;
    // The language is switched before saving, so the saved-file message is already in English.
    english.Switch(platform::kEnglish, &frame);
    frame.BitBtn_SaveClick();
    ASSERT_EQ(Backups().size(), 1);
    const QString file = backups.filePath(Backups().first());
    ASSERT_EQ(messages.Entries().size(), 1u);
    EXPECT_EQ(messages.Entries()[0].text,
              QStringLiteral("The calibration has been saved to the file\n") + file);

    // a damaged file, another calibrator's file, a backup that cannot be made, a write that is checked
    QFile damaged(backups.filePath(QStringLiteral("damaged.ini")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[Device]\nserial=100001\n[Calibration]\n204=x\n");
    damaged.close();
    frame.LoadCalibrationFile(damaged.fileName());
    // With serial 777 on the link and a file from 100001, the question names 777 and is answered
    // No.
    host.Link()->SetDeviceSerialNumber("777");
    messages.QueueAnswer(false);
    frame.LoadCalibrationFile(file);
    // The second page's backup folder sits under /dev/null, which cannot hold a folder. Its serial
    // question is answered yes, and the question about writing without a backup is answered No.
    TFrameGrad other(&host);
    other.SetLinkUp(true);
    other.SetBackupDir(QStringLiteral("/dev/null/calibration"));
    messages.QueueAnswer(true);
    messages.QueueAnswer(false);
    other.LoadCalibrationFile(file);
    // With the file's serial back on the link, the first page writes the calibration, checks it,
    // and reports the outcome, which is the seventh message.
    host.Link()->SetDeviceSerialNumber("100001");
    frame.LoadCalibrationFile(file);
    const auto& e = messages.Entries();
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[1].caption, QStringLiteral("Error"));
    EXPECT_TRUE(e[1].text.startsWith(QStringLiteral("The calibration file is damaged: register ")))
        << e[1].text.toStdString();
    EXPECT_TRUE(e[2].text.contains(QStringLiteral("serial no. 777"))) << e[2].text.toStdString();
    EXPECT_EQ(e[4].text,
              QStringLiteral("Could not save a backup copy of the calibration (the folder cannot be "
                             "created: /dev/null/calibration). Write to the instrument without it?"));
    EXPECT_EQ(
        e[6].text,
        QStringLiteral("The calibration from the file has been written to the instrument and checked."));
    EXPECT_EQ(RussianMessages(messages), QStringList());
}
