// The sensor description and the current-input scaling, against the virtual calibrator in process.
#include "tests/support/widgets.h"
#include "link/registers.h"
#include "platform/delay.h"
#include "polynoms/characteristics.h"
#include "sensors/ui/ioutframe.h"
#include "base/numbers.h"
#include "sensors/ui/sensorframe.h"
#include "tests/support/sim_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace sensors;

namespace {

// The polynomial library path is fixed when the tests are built and is given to every frame made
// here.
const QString kPolynoms = QStringLiteral(POLYNOMS_LIBRARY);

// Members are built in declaration order after SimFixture: noDelay before frame, so any wait the
// frame asks for while being built is already recorded. frame is connected to the fixture's link
// to the simulated calibrator vc, and is also given the HART tables library.
class Sensor : public testsupport::SimFixture {
protected:
    Sensor(sim::World w = {}) : SimFixture(std::move(w)), frame(nullptr, kPolynoms)
    {
        frame.SetLink(&link);
        frame.SetHartTablesLibrary(QStringLiteral(FIELDLINK_LIBRARY));
    }
    // Selects the kind in cbType, then the type in that kind's list: kind 0 uses cb_TC, kind 1
    // uses cb_TP and kind 2 uses cb_Std. For kinds above 2, only the kind changes.
    void Kind(int kind, int type = 0)
    {
        testsupport::Child<QComboBox>(frame, "cbType")->setCurrentIndex(kind);
        QComboBox* list = kind == 0 ? testsupport::Child<QComboBox>(frame, "cb_TC") : kind == 1 ? testsupport::Child<QComboBox>(frame, "cb_TP") : testsupport::Child<QComboBox>(frame, "cb_Std");
        if (kind <= 2) list->setCurrentIndex(type);
    }
    std::vector<std::string> Writes()
    {
        // Returns the calibrator's whole write log each time, so callers take its size first and
        // compare only the writes added after it.
        std::vector<std::string> w = vc.Model().Writes();
        return w;
    }
    platform::ScopedNoDelay noDelay;
    TFrameSensor frame;
};

} // namespace

TEST_F(Sensor, KindsAndTypesGiveCodesRangesUnits)
{
    struct Row {
        int kind, type;
        int code;
        float min, max;
        const char* el;
    } rows[] = {{0, 0, 0, -200, 600, "Ом"},   {0, 6, 6, -50, 200, "Ом"},  {1, 1, 8, -210, 1300, "мВ"},
                {1, 7, 14, -110, 1300, "мВ"}, {2, 0, 15, -10, 101, "мВ"}, {2, 3, 18, 0, 120, "В"}};
    for (const Row& r : rows) {
        Kind(r.kind, r.type);
        // Setup is read again after each Kind, because every selection recomputes the code, range
        // and units.
        const SensorSetup& s = frame.Setup();
        EXPECT_EQ(s.code, r.code) << r.kind << "/" << r.type;
        EXPECT_EQ(s.rangeMin, r.min);
        EXPECT_EQ(s.rangeMax, r.max);
        EXPECT_EQ(s.elUnit, QString::fromUtf8(r.el));
    }
    Kind(0);
    EXPECT_EQ(frame.Setup().physUnit, QStringLiteral("°С"));
    testsupport::Child<QComboBox>(frame, "cbClassTS")->setCurrentIndex(0);
    EXPECT_EQ(frame.Setup().toleranceClass, 0); // "AA"
    Kind(1);
    testsupport::Child<QComboBox>(frame, "cbClassTP")->setCurrentIndex(0);
    EXPECT_EQ(frame.Setup().toleranceClass, 1);
    // Index 3 of cbType is the HART kind, which measures current, so the electrical unit becomes
    // мА.
    testsupport::Child<QComboBox>(frame, "cbType")->setCurrentIndex(3);
    EXPECT_TRUE(frame.Setup().isHart);
    EXPECT_EQ(frame.Setup().elUnit, QStringLiteral("мА"));
}

TEST_F(Sensor, ANewFrameJudgesByClass2)
{
    // "AA" (class 0) would judge every temperature point by the strictest tolerance
    struct Row {
        int kind;
        const char* text;
    } rows[] = {{0, "B"}, {1, "2"}};
    for (const Row& r : rows) {
        // A freshly built frame, not the fixture's, is needed so the check sees the class chosen
        // at construction.
        TFrameSensor fresh(nullptr, kPolynoms);
        testsupport::Child<QComboBox>(fresh, "cbType")->setCurrentIndex(r.kind);
        // Kind 0 is judged by the cbClassTS list and kind 1 by the cbClassTP list; class 2 shows
        // as "B" in the first and as "2" in the second.
        QComboBox* list = testsupport::Child<QComboBox>(fresh, r.kind == 0 ? "cbClassTS" : "cbClassTP");
        EXPECT_EQ(fresh.Setup().toleranceClass, 2) << r.kind;
        EXPECT_EQ(list->currentText(), QString::fromUtf8(r.text)) << r.kind;
    }
}

TEST_F(Sensor, SourceRoleOffersUsoAndNotHart)
{
    // The Source role takes the "  HART" entry out of cbType and gives cb_Std five entries; going
    // back to Measuring restores four entries and HART.
    frame.SetRole(Role::Source);
    EXPECT_EQ(testsupport::Child<QComboBox>(frame, "cbType")->findText(QStringLiteral("  HART")), -1);
    ASSERT_EQ(testsupport::Child<QComboBox>(frame, "cb_Std")->count(), 5);
    // Scaling is cleared so that the range below is compared in electrical units, not scaled
    // physical ones.
    frame.Iout()->ClearScaling(); // electrical units as they are
    Kind(2, 3);
    EXPECT_EQ(frame.Setup().rangeMax, 12.0f); // "Напряжение ( В )" ends at 12 V as a source
    Kind(2, 4);
    // In the Source role, type 4 of kind 2 gives code 20 and index 5, and StartEmulate hands that
    // code to the calibrator as its emulation kind.
    EXPECT_EQ(frame.Setup().code, 20);
    EXPECT_EQ(frame.Setup().index, 5);
    ASSERT_EQ(frame.Channel().StartEmulate(), 0);
    EXPECT_EQ(vc.Model().State().emulKind, 20);
    frame.SetRole(Role::Measuring);
    EXPECT_EQ(testsupport::Child<QComboBox>(frame, "cb_Std")->count(), 4);
    EXPECT_NE(testsupport::Child<QComboBox>(frame, "cbType")->findText(QStringLiteral("  HART")), -1);
}

TEST_F(Sensor, ConversionsWithColdJunctionAndScaling)
{
    // Turning automatic compensation off and calling cbTypeChange makes the frame use the typed 25
    // °C as the cold-junction temperature.
    Kind(1, 1); // type K, manual cold junction at 25 °C
    testsupport::Child<QCheckBox>(frame, "cbIsAutoCompens")->setChecked(false);
    testsupport::Child<QLineEdit>(frame, "ebCompensVal")->setText(QStringLiteral("25"));
    frame.cbTypeChange();
    double e100 = 0, e25 = 0;
    polynoms::TempToEl(8, 100, &e100);
    polynoms::TempToEl(8, 25, &e25);
    // polynoms code 8 is the same type K, so e100 - e25 is the EMF seen with the junction at 25
    // °C; converting it back must give 100 °C, and converting 100 °C must give that same
    // difference.
    EXPECT_NEAR(frame.Channel().ElToPhys(float(e100 - e25)), 100.0f, 0.01);
    EXPECT_NEAR(frame.Channel().PhysToEl(100), e100 - e25, 1e-4);
    EXPECT_TRUE(std::isnan(frame.Channel().ElToPhys(NAN)));

    Kind(2, 1);
    testsupport::Child<QCheckBox>(frame, "cbStdOut")->setChecked(true);
    testsupport::Child<QLineEdit>(frame, "ebMin")->setText(QStringLiteral("4"));
    testsupport::Child<QLineEdit>(frame, "ebMax")->setText(QStringLiteral("4"));
    testsupport::Child<QLineEdit>(frame, "fizMin")->setText(QStringLiteral("0"));
    testsupport::Child<QLineEdit>(frame, "fizMax")->setText(QStringLiteral("1000"));
    frame.cbTypeChange();
    // With both electrical ends at 4, 12 mA maps to 0 rather than dividing by a zero span.
    EXPECT_EQ(frame.Channel().ElToPhys(12), 0.0f); // equal electrical ends
    // No cbTypeChange follows this edit, yet the next conversion uses 20 as the upper end: 12 mA
    // lies halfway between 4 and 20, so it gives 500 on the 0 .. 1000 scale.
    testsupport::Child<QLineEdit>(frame, "ebMax")->setText(QStringLiteral("20"));
    EXPECT_EQ(frame.Channel().ElToPhys(12), 500.0f);
    EXPECT_EQ(frame.Setup().rangeMax, 1000.0f);
}

TEST_F(Sensor, TheColdJunctionFieldIsCaptionedWhereItIsShown)
{
    // isVisibleTo works without showing the frame; the field and its label are shown only for the
    // thermocouple kind (1) and are hidden again for kind 0.
    for (int kind : {1, 0}) {
        Kind(kind, 1);
        const bool thermocouple = kind == 1;
        EXPECT_EQ(testsupport::Child<QLineEdit>(frame, "ebCompensVal")->isVisibleTo(&frame), thermocouple) << kind;
        EXPECT_EQ(testsupport::Child<QLabel>(frame, "lbCompensVal")->isVisibleTo(&frame), thermocouple) << kind;
    }
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "lbCompensVal")->text(), QStringLiteral("Температура холодного спая, °C"));
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "lbCompensVal")->buddy(), testsupport::Child<QLineEdit>(frame, "ebCompensVal"));
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "lbCompensVal")->parentWidget(), testsupport::Child<QLineEdit>(frame, "ebCompensVal")->parentWidget());
}

namespace {

/// A type K thermocouple at 250 °C wired to the input; its cold junction (the calibrator's
/// terminals) at a room temperature of 22 °C.
class ThermocoupleSensor : public Sensor {
protected:
    // Sets up the process at 250 °C and the calibrator's terminals at 22 °C, with sensor code 8 on
    // a thermocouple input.
    static sim::World Hot()
    {
        sim::World w;
        w.input = sim::Input::Thermocouple;
        w.code = 8;
        w.processTemp = {250, 0, 300, 0};
        w.ambient = {22, 0, 900, 0};
        return w;
    }
    ThermocoupleSensor() : Sensor(Hot()) {}
};

} // namespace

TEST_F(ThermocoupleSensor, ANewDescriptionUsesTheCompensatorAndReadsTheProcessTemperature)
{
    Kind(1, 1); // type K, nothing else chosen
    // A new type K description starts with automatic compensation on and the manual temperature
    // field disabled.
    EXPECT_TRUE(testsupport::Child<QCheckBox>(frame, "cbIsAutoCompens")->isChecked());
    EXPECT_TRUE(frame.Setup().autoColdJunction);
    EXPECT_FALSE(testsupport::Child<QLineEdit>(frame, "ebCompensVal")->isEnabled());
    ASSERT_EQ(frame.Channel().StartMeasure(), 0);
    EXPECT_EQ(vc.Model().State().autoColdJunction, 1);
    EXPECT_EQ(vc.Model().State().measMode, int(devlink::MeasMvCompensated));
    // With the compensator, the reading is the full 250 °C, and the measured junction temperature
    // of 22 °C is copied into the setup.
    EXPECT_NEAR(frame.Channel().ReadMeasured(), 250.0f, 0.3);
    EXPECT_NEAR(frame.Setup().coldJunctionTemp, 22.0f, 0.3);

    // a typed temperature stays a choice: 0 °C typed for warm terminals reads that much low
    testsupport::Child<QCheckBox>(frame, "cbIsAutoCompens")->setChecked(false);
    testsupport::Child<QLineEdit>(frame, "ebCompensVal")->setText(QStringLiteral("0"));
    frame.cbTypeChange();
    EXPECT_FALSE(frame.Setup().autoColdJunction);
    EXPECT_EQ(frame.Setup().coldJunctionTemp, 0.0f);
    ASSERT_EQ(frame.Channel().StartMeasure(), 0);
    EXPECT_EQ(vc.Model().State().autoColdJunction, 0);
    // A manual 0 °C with the terminals really at 22 °C leaves out the junction's contribution, so
    // the reading comes out near 228 °C.
    EXPECT_NEAR(frame.Channel().ReadMeasured(), 250.0f - 22.0f, 1.0);
}

TEST_F(Sensor, ManualColdJunctionThatIsNotANumberIsReset)
{
    Kind(1, 1);
    testsupport::Child<QCheckBox>(frame, "cbIsAutoCompens")->setChecked(false);
    testsupport::Child<QLineEdit>(frame, "ebCompensVal")->setText(QStringLiteral("abc"));
    frame.cbTypeChange();
    // cbTypeChange replaces the text, which is not a number, with "0".
    EXPECT_EQ(testsupport::Child<QLineEdit>(frame, "ebCompensVal")->text(), QStringLiteral("0"));
}

TEST_F(Sensor, StartMeasureAndEmulateWriteTheRegistersInOrder)
{
    struct Row {
        int kind, type;
        bool autoCj;
        bool emulate;
        // The expected calibrator writes, in order, as "register=value" strings, counting only the
        // writes the start call itself added.
        std::vector<std::string> writes;
    } rows[] = {
        {0, 0, false, false, {"20=2"}},
        {1, 1, true, false, {"12=1", "20=4"}},
        {1, 1, false, false, {"12=0", "13=0.000000", "20=0"}},
        {2, 1, false, false, {"20=1"}},
        {0, 0, false, true, {"10=17", "20=1"}},
        {1, 1, true, true, {"10=15", "25=0", "20=5"}},
        {2, 3, false, true, {"10=18", "20=1"}},
    };
    for (const Row& r : rows) {
        // Emulation rows switch to the Source role first, and each row ends back in Measuring, so
        // the next row starts from the Measuring role.
        if (r.emulate) frame.SetRole(Role::Source);
        frame.Iout()->ClearScaling();
        Kind(r.kind, r.type);
        testsupport::Child<QCheckBox>(frame, "cbIsAutoCompens")->setChecked(r.autoCj);
        // The manual temperature is reset to 0 in every row, which is why the manual thermocouple
        // row writes 0.000000.
        testsupport::Child<QLineEdit>(frame, "ebCompensVal")->setText(QStringLiteral("0"));
        frame.cbTypeChange();
        const size_t before = Writes().size();
        ASSERT_EQ(r.emulate ? frame.Channel().StartEmulate() : frame.Channel().StartMeasure(), 0) << r.kind << "/" << r.type;
        const auto all = Writes();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), r.writes)
            << r.kind << "/" << r.type;
        frame.SetRole(Role::Measuring);
    }
    EXPECT_GT(noDelay.Total(), 0); // the settling waits went through the delay service
    // a failed write fails the operation
    vc.Model().InjectDeviceError(devlink::MeasMode, 12);
    Kind(0, 0);
    EXPECT_EQ(frame.Channel().StartMeasure(), -1);
}

TEST_F(Sensor, FailedCompensatorReadShowsMissingAndUsesZero)
{
    Kind(1, 1);
    testsupport::Child<QCheckBox>(frame, "cbIsAutoCompens")->setChecked(true);
    frame.cbTypeChange();
    // A good compensator read copies the calibrator's ambient temperature into the setup.
    ASSERT_EQ(frame.Channel().UpdateColdJunction(), 0);
    EXPECT_NEAR(frame.Setup().coldJunctionTemp, vc.Model().Ambient(), 0.5);
    vc.Model().InjectDeviceError(devlink::CompensatorValue, 5);
    // After a failed read, UpdateColdJunction returns -1, the field shows the missing-value text
    // and the setup falls back to 0 °C.
    EXPECT_EQ(frame.Channel().UpdateColdJunction(), -1);
    EXPECT_EQ(testsupport::Child<QLineEdit>(frame, "ebCompensVal")->text(), QStringLiteral("<<<.<<<"));
    EXPECT_EQ(frame.Setup().coldJunctionTemp, 0.0f);
}

TEST_F(Sensor, CheckInputsFlashesTheFirstEmptyScalingField)
{
    // The frame is shown so that a field can take the focus.
    frame.show();
    Kind(2, 1);
    testsupport::Child<QCheckBox>(frame, "cbStdOut")->setChecked(true);
    testsupport::Child<QLineEdit>(frame, "ebMin")->setText(QStringLiteral("4"));
    testsupport::Child<QLineEdit>(frame, "ebMax")->setText(QString());
    testsupport::Child<QLineEdit>(frame, "fizMin")->setText(QString());
    frame.cbTypeChange();
    // ebMax and fizMin are both empty, but only the first one found is flashed, which costs
    // exactly one recorded wait.
    const int waits = noDelay.Count();
    EXPECT_EQ(frame.CheckInputs(), -1);
    EXPECT_EQ(noDelay.Count(), waits + 1);
    // Offscreen, the frame may never become the active window, so in that case the focus check is
    // allowed to pass.
    EXPECT_TRUE(testsupport::Child<QLineEdit>(frame, "ebMax")->hasFocus() || QApplication::focusWidget() == testsupport::Child<QLineEdit>(frame, "ebMax") ||
                !frame.isActiveWindow());
}

TEST(CurrentInput, ScalingAndItsError)
{
    TFrame_std_Iout_tune f;
    // Assuming the default physical scale of 0 .. 100 implied by these results, on 4 .. 20 mA 12
    // mA gives 50, 4 mA gives 0, and 3 mA gives (3 - 4) / 16 · 100 = -6.25, with no clamping below
    // the range.
    f.rb_4_20->click();
    EXPECT_EQ(f.CurrentToPhys(12), 50.0f);
    EXPECT_EQ(f.CurrentToPhys(4), 0.0f);
    EXPECT_EQ(f.CurrentToPhys(3), -6.25f);
    EXPECT_NEAR(f.CurrentError(20), 0.012525, 1e-6);
    f.cbUniuFiz->setCurrentIndex(1); // МПа
    EXPECT_EQ(f.UnitFactor(), 1000.0f);
    // Clicking cbEnable turns scaling off: the unit is мА, the factor is 1 and currents pass
    // through unchanged. The second click turns scaling back on before the 0 .. 5 mA range is
    // chosen.
    f.cbEnable->click();
    EXPECT_FALSE(f.Enabled());
    EXPECT_EQ(f.OutputUnit(), QStringLiteral("мА"));
    EXPECT_EQ(f.UnitFactor(), 1.0f);
    EXPECT_EQ(f.CurrentToPhys(12.3f), 12.3f);
    f.cbEnable->click();
    f.rb_0_5->click();
    EXPECT_EQ(f.IMax(), 5.0f);
    // Locking disables the unit list and leaves °C as its current text.
    f.LockUnits(true);
    EXPECT_FALSE(f.cbUniuFiz->isEnabled());
    EXPECT_EQ(f.cbUniuFiz->currentText(), QStringLiteral("°C"));
}

namespace {
class HartSensor : public Sensor {
protected:
    static sim::World World()
    {
        sim::World w;
        QString e;
        // The world is loaded from the calibrator's "hart" scenario; the error text is not looked
        // at.
        sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(QStringLiteral("hart")), &w, &e);
        return w;
    }
    HartSensor() : Sensor(World()) {}
    /// Ticks the search when its timer would, except that a search tick comes once a reply can
    /// be there (the scenario's HART delay and a margin) rather than after 2 s.
    void TickSearchUntilEnded()
    {
        // Stops when the search ends, or after at most 40 ticks. Each tick sleeps for the search
        // timer's interval, capped at 400 ms.
        for (int i = 0; i < 40 && frame.HartSearch().Active(); ++i) {
            QThread::msleep(unsigned(std::min(testsupport::Child<QTimer>(frame, "Timer_HART_search")->interval(), 400)));
            frame.HartSearch().Tick();
        }
    }
};
} // namespace

TEST_F(HartSensor, PanelFindsTheTransmitterAndTakesItsRange)
{
    int changes = 0;
    frame.onChange = [&](TFrameSensor*) { ++changes; };
    testsupport::Child<QComboBox>(frame, "cbType")->setCurrentIndex(3);
    // Switching to the HART kind already counts as a change, so later checks compare against this
    // count.
    const int kindChanges = changes;
    frame.btnSeachHARTdevicesClick();
    EXPECT_FALSE(testsupport::Child<QPushButton>(frame, "btnSeachHARTdevices")->isEnabled());
    // Ticks by hand until the device has answered and the search waits for its range, giving up
    // after 20 tries.
    for (int i = 0; i < 20 && !frame.HartSearch().AwaitingRange(); ++i) {
        QThread::msleep(400);
        frame.HartSearch().Tick();
    }
    // the device has answered; its range reply takes a HART exchange on the loop
    ASSERT_TRUE(frame.HartSearch().AwaitingRange());
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "Label_EtlHARTname")->text(), QStringLiteral("644TEMPERATURE"));
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "Label_HART_diap")->text(), QString());
    EXPECT_FALSE(testsupport::Child<QPushButton>(frame, "btnSeachHARTdevices")->isEnabled());
    EXPECT_EQ(changes, kindChanges); // nothing found yet
    TickSearchUntilEnded();
    EXPECT_TRUE(testsupport::Child<QPushButton>(frame, "btnSeachHARTdevices")->isEnabled());
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "Label_EtlHARTname")->text(), QStringLiteral("644TEMPERATURE"));
    EXPECT_EQ(testsupport::Child<QLabel>(frame, "Label_HART_diap")->text(), QStringLiteral("0 ... 600 °C"));
    EXPECT_EQ(frame.Setup().rangeMax, 600.0f);
    EXPECT_EQ(frame.Setup().physUnit, QStringLiteral("°C"));
    EXPECT_EQ(frame.Setup().unitFactor, 1.0f);
    // The range reply ends the search: the button is enabled again, the range label is filled, the
    // setup takes 0 .. 600 °C and onChange is called.
    EXPECT_GT(changes, kindChanges);
    // measuring the HART sensor: the PV cycle and the loop current
    ASSERT_EQ(frame.Channel().StartMeasure(), 0);
    EXPECT_EQ(vc.Model().State().measMode, 1);
    // Two PV ticks a timer interval apart give the device time to answer before the reading is
    // taken.
    frame.Channel().HartPv()->Tick();
    QThread::msleep(unsigned(frame.Channel().HartPvTimer().interval()));
    frame.Channel().HartPv()->Tick();
    frame.Channel().ReadMeasured();
    EXPECT_NEAR(frame.Channel().HartPv()->Pv(), 250, 1);
    // Stopping the signal also turns the calibrator's HART modem off.
    EXPECT_EQ(frame.Channel().StopSignal(), 0);
    EXPECT_EQ(vc.Model().State().hartModem, 0);
}

TEST_F(HartSensor, TheDeviceKeepsItsRangeUnitAndFactorAcrossKindChanges)
{
    // the factor comes from the unit code; the range and unit come back with the HART kind
    struct Row {
        std::uint8_t code;
        float lower, upper;
        const char* unit;
        float factor;
    } rows[] = {
        {32, 0, 600, "°C", 1.0f},
        {7, 0, 16, "Бар", 100.0f},
        {8, -50, 50, "мБар", 0.1f},
        {5, 0, 760, "мм рт.ст.", 0.133322f},
        {6, 0, 100, "фунт/кв.дюйм", 6.89476f},
        {14, 0, 2, "атм", 101.325f},
        {12, 0, 250, "кПа", 1.0f},
        {237, 0, 1.6f, "МПа", 1000.0f},
        {11, 0, 5000, "Па", 0.001f},
    };
    for (const Row& r : rows) {
        // The device's unit code and range are changed in the simulated world before each search.
        sim::World w = vc.Model().GetWorld();
        w.hart[0].unitCode = r.code;
        w.hart[0].lower = r.lower;
        w.hart[0].upper = r.upper;
        vc.Model().SetWorld(w);
        testsupport::Child<QComboBox>(frame, "cbType")->setCurrentIndex(3);
        frame.btnSeachHARTdevicesClick();
        TickSearchUntilEnded();
        // s refers to the frame's live setup, so the later reads see the values after each kind
        // change without calling Setup again.
        const SensorSetup& s = frame.Setup();
        EXPECT_EQ(s.unitFactor, r.factor) << int(r.code);
        // Switching to another kind replaces the range; switching back to HART must restore the
        // device's range, unit and factor without a new search.
        Kind(1, 2); // ТПР(B), 300 .. 1800 °C
        EXPECT_EQ(s.rangeMin, 300.0f);
        testsupport::Child<QComboBox>(frame, "cbType")->setCurrentIndex(3);
        EXPECT_EQ(s.rangeMin, r.lower) << int(r.code);
        EXPECT_EQ(s.rangeMax, r.upper) << int(r.code);
        EXPECT_EQ(s.physUnit, QString::fromUtf8(r.unit)) << int(r.code);
        EXPECT_EQ(s.unitFactor, r.factor) << int(r.code);
    }
    // the codes no transmitter here uses
    const std::pair<int, float> more[] = {{10, 98.0665f}, {176, 0.00980665f}, {13, 0.133322f},
                                          {174, 0.1f},    {39, 1.0f},         {0, 1.0f}};
    for (const auto& [code, factor] : more)
        EXPECT_EQ(HartUnitFactor(code), factor) << code;
}

TEST_F(HartSensor, AFailedPvStartLeavesThePvTimerOff)
{
    testsupport::Child<QComboBox>(frame, "cbType")->setCurrentIndex(3);
    // A HART modem error, and then a measurement-mode error with the modem error cleared by code
    // 0, must each fail the start and leave the PV timer inactive.
    vc.Model().InjectDeviceError(devlink::HartModem, 5);
    EXPECT_EQ(frame.Channel().StartMeasure(), -1);
    EXPECT_FALSE(frame.Channel().HartPvTimer().isActive());
    vc.Model().InjectDeviceError(devlink::HartModem, 0);
    vc.Model().InjectDeviceError(devlink::MeasMode, 5);
    EXPECT_EQ(frame.Channel().StartMeasure(), -1);
    EXPECT_FALSE(frame.Channel().HartPvTimer().isActive());
}
