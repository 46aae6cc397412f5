// The verification page against the virtual calibrator's bundled scenarios, through a fake page
// host: temperature points with their own class tolerances, the pressure reference's unit, the
// typed tolerance kept, a reference or a link lost in a run, and a full results list.
#include "tests/support/widgets.h"
#include "base/numbers.h"
#include "platform/cp1251.h"
#include "link/registers.h"
#include "measure/ui/chartview.h"
#include "measure/ui/graphchk.h"
#include "measure/ui/stepsframe.h"
#include "measure/ui/valuecontrolframe.h"
#include "platform/delay.h"
#include "platform/messageservice.h"
#include "verification/protocoldata.h"
#include "sensors/ui/ioutframe.h"
#include "sensors/ui/sensorframe.h"
#include "simulator/virtualcalibrator.h"
#include "tests/support/busy_load.h"
#include "tests/support/fake_host.h"
#include "tests/verification/scoped_english.h"
#include "tests/support/scoped_env.h"
#include "verification/ui/chkframe.h"
#include "verification/ui/ktframe.h"
#include "verification/ui/reportparam.h"
#include "verification/results.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace verification;
using devlink::LinkSession;

namespace {

sim::World Scenario(const char* name)
{
    sim::World w;
    QString error;
    EXPECT_TRUE(
        sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(QString::fromLatin1(name)), &w, &error))
        << error.toStdString();
    return w;
}

class Chk : public ::testing::Test {
protected:
    explicit Chk(sim::World w) : vc(std::move(w)) {}
    void SetUp() override
    {
        ASSERT_EQ(vc.Start(simDir.Link(QStringLiteral("ttyLORIK0"))), 0);
        ASSERT_EQ(host.Connect(vc.PortPath()), LinkSession::Handshake::Connected);
        ClearRows(Results());
        host.chart = &chart;
        reports::ProtocolData& d = reports::Protocol();
        d.errorCoefficient = 0;
        d.decimals = 3;
        page = std::make_unique<TFrame_Chk>(&host, nullptr, QStringLiteral(POLYNOMS_LIBRARY));
        report = new TFrame_ReportParam(dir.filePath(QStringLiteral("kt.ini")), page.get());
        page->SetSubPages(report, nullptr, {[this] { ++refreshes; }, {}, {}});
        page->show();
        messages.Clear();
    }
    void TearDown() override
    {
        page.reset();
        ClearRows(Results());
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            page->Timer_ProcessingTimer();
    }
    void Tolerance(const char* text) { page->ed_Err_ok->setText(QString::fromUtf8(text)); }
    int Count(const QString& text) const
    {
        int n = 0;
        for (const QString& t : messages.Texts())
            n += t == text;
        return n;
    }

    testsupport::ScopedSimDir simDir;
    platform::ScopedMessageRecorder messages;
    platform::ScopedNoDelay noDelay;
    QTemporaryDir dir;
    sim::VirtualCalibrator vc;
    testsupport::FakePageHost host;
    measure::TFormGraphChk chart;
    std::unique_ptr<TFrame_Chk> page;
    TFrame_ReportParam* report = nullptr;
    int refreshes = 0;
};

class Bench : public Chk {
protected:
    Bench() : Chk(Scenario("bench")) {}
    void SetUp() override
    {
        Chk::SetUp();
        page->cb_TypePov->setCurrentIndex(KindTemperature);
        testsupport::Child<QComboBox>(page->FrameSensorDT1, "cbClassTS")->setCurrentIndex(1); // Pt100, class A
    }
    /// A run at 200 °C with the reference thermometer's error by type, of a type rated up to
    /// 150 °C only; two readings taken.
    void StartAboveTheThermometersRating()
    {
        report->Frame_KT1->rb_RETAN_errByType->setChecked(true);
        report->Frame_KT1->rb_RETAN_Click();
        report->Frame_KT1->cb_RETAN_type->setCurrentIndex(report->Frame_KT1->cb_RETAN_type->count() - 1);
        vc.Model().Set("process-temp", 200);
        page->btn_StartClick();
        Ticks(2);
    }
};

class Pressure : public Chk {
protected:
    Pressure(int pending = 3) : Chk(World(pending)) {}
    static sim::World World(int pending)
    {
        sim::World w = Scenario("pressure");
        w.processPressure = {500, 0, 120, 0}; // 0.5 МПа, steady
        w.referencePendingReads = pending;
        return w;
    }
};

class PressureLate : public Pressure {
protected:
    PressureLate() : Pressure(25) {}
};

class Furnace : public Chk {
protected:
    Furnace() : Chk(Scenario("furnace")) {}
};

// type K emulated into a 0..600 °C transmitter read back through the current input
class Loop : public Chk {
protected:
    Loop() : Chk(World()) {}
    static sim::World World()
    {
        sim::World w = Scenario("loop");
        w.loop.lagS = 0; // the ticks here come faster than a second
        return w;
    }
    void SetUp() override
    {
        Chk::SetUp();
        page->cb_TypePov->setCurrentIndex(KindSecondary);
        sensors::TFrameSensor* s = page->FrameSensor_SC;
        testsupport::Child<QComboBox>(s, "cbType")->setCurrentIndex(1);
        testsupport::Child<QComboBox>(s, "cb_TP")->setCurrentIndex(1); // type K
        testsupport::Child<QCheckBox>(s, "cbIsAutoCompens")->setChecked(true);
        sensors::TFrame_std_Iout_tune* iout = s->Iout();
        iout->rb_4_20->setChecked(true);
        iout->ebFizMin->setText(QStringLiteral("0"));
        iout->ebFizMax->setText(QStringLiteral("600"));
        s->Update();
        Tolerance("0.25");
    }
    /// A programme of the values given.
    void Programme(std::initializer_list<const char*> values)
    {
        measure::TFrame_steps* steps = page->Frame_steps_SC;
        steps->EFixedSteps->setCurrentIndex(measure::kStepsProgrammed);
        int i = 0;
        for (const char* v : values) {
            steps->EStep[i]->setChecked(true);
            steps->EStepValue[i]->setText(QString::fromLatin1(v));
            ++i;
        }
    }
};

} // namespace

TEST_F(Bench, ThreeBathTemperaturesGiveThreeRowsWithTheirOwnTolerances)
{
    const int refreshesBefore = refreshes; // (choosing the kind refreshed the results page too)
    // before any reading the class is judged at 0 °C
    EXPECT_EQ(page->ed_Err_ok->text(), QStringLiteral("0.15"));
    EXPECT_EQ(page->ed_DT_min->text(), QStringLiteral("-100"));
    EXPECT_EQ(page->lab_Err_ok_unit->text(), QStringLiteral("°C"));
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    EXPECT_TRUE(page->btn_Stop->isVisible());
    EXPECT_FALSE(page->cb_TypePov->isEnabled());
    measure::TChartView* graph = chart.Chart();
    EXPECT_EQ(graph->AxisTitle(measure::ChartAxis::Left), QStringLiteral("°C"));
    EXPECT_EQ(graph->AxisTitle(measure::ChartAxis::Right), QStringLiteral("°C"));
    page->BtnGraphClick();
    EXPECT_TRUE(chart.isVisible());
    for (double t : {50.0, 100.0, 200.0}) {
        vc.Model().Set("process-temp", t);
        Ticks(3);
        ASSERT_TRUE(page->Btn_ToReport->isEnabled()) << t;
        page->Btn_ToReportClick();
    }
    ASSERT_EQ(Results().count, 3);
    EXPECT_EQ(refreshes - refreshesBefore, 3); // one refresh a point
    for (int i = 0; i < 3; ++i) {
        const ResultRow& r = Results().rows[i];
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.reference, i == 0 ? 50 : i * 100, 0.5);
        EXPECT_NEAR(r.tolerance, 0.15f + 0.002f * std::fabs(r.reference), 1e-4); // class A at its reference
        EXPECT_NEAR(r.error, r.measured - r.reference, 1e-5);
        EXPECT_EQ(r.pass, 1);
        EXPECT_TRUE(std::isfinite(r.uncertainty));
        EXPECT_GT(r.uncertainty, 0);
        // how it was judged stays with the row
        EXPECT_EQ(r.kind, KindTemperature);
        EXPECT_EQ(r.rule, 0);
        EXPECT_EQ(r.limit, r.tolerance);
        EXPECT_EQ(r.coverage, 2.0f);
    }
    EXPECT_EQ(page->ed_Err_ok->text(), QStringLiteral("0.550"));
    for (int series = 0; series < 3; ++series)
        EXPECT_EQ(graph->Data(series).Count(), 9) << series;
    EXPECT_NEAR(graph->Data(0).Y(8), Results().rows[2].measured, 1e-5);
    EXPECT_NEAR(graph->Data(1).Y(8), Results().rows[2].reference, 1e-5);
    EXPECT_NEAR(graph->Data(2).Y(8), Results().rows[2].error, 1e-5);
    EXPECT_TRUE(graph->Data(0).Label(0).startsWith(QStringLiteral("0:0"))); // time since the start
    EXPECT_EQ(page->PageControl_Chk->tabText(2), QStringLiteral("   Результаты (3/200)   "));
    // another rule: the list judged by simple acceptance takes no point judged by the guard band,
    // and its rows keep their rule
    page->cb_DecisionRule->setCurrentIndex(1);
    Ticks(2);
    EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    EXPECT_TRUE(page->Btn_ToReport->toolTip().startsWith(QStringLiteral("В списке результатов точки другого")));
    EXPECT_EQ(Results().rows[0].rule, 0);
    page->cb_DecisionRule->setCurrentIndex(0);
    Ticks(1);
    EXPECT_TRUE(page->Btn_ToReport->isEnabled());

    // typed, the permissible error stays what was typed
    page->btn_StopClick();
    Tolerance("0.3");
    page->btn_StartClick();
    Ticks(2);
    EXPECT_FLOAT_EQ(page->Run().Point().tolerance, 0.3f);
    EXPECT_EQ(page->ed_Err_ok->text(), QStringLiteral("0.3"));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(u'|').toStdString();
}

TEST_F(Bench, AnUnratedReferenceThermometerShowsNoUncertaintyButThePointMayBeAdded)
{
    StartAboveTheThermometersRating();
    ASSERT_TRUE(page->Run().Running());
    EXPECT_TRUE(std::isnan(page->Run().Point().uncertainty));
    EXPECT_EQ(page->lab_U->text(), QStringLiteral("—"));
    EXPECT_EQ(page->lab_U->toolTip(),
              QStringLiteral("Погрешность эталона не нормирована при этой температуре"));
    EXPECT_EQ(page->lab_U_note->text(), page->lab_U->toolTip()); // said beside the value, not only on hover
    EXPECT_TRUE(page->Btn_ToReport->isEnabled());
    page->Btn_ToReportClick();
    ASSERT_EQ(Results().count, 1);
    EXPECT_TRUE(std::isnan(Results().rows[0].uncertainty));
    EXPECT_EQ(Results().rows[0].pass, 1);
}

TEST_F(Pressure, ReferenceInKilopascalsAndTheTypedToleranceKept)
{
    reports::Protocol().decimals = 0;
    Tolerance("0.25");
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    EXPECT_FLOAT_EQ(page->Run().RefUnitRatio(), 0.001f);
    Ticks(5);
    const ResultRow& p = page->Run().Point();
    EXPECT_NEAR(p.reference, 0.5, 0.001);
    EXPECT_NEAR(p.measured, 0.5, 0.001);
    EXPECT_FLOAT_EQ(p.tolerance, 0.25f);
    EXPECT_EQ(page->ed_Err_ok->text(), QStringLiteral("0.25")); // shown "as typed", not as "0"
    EXPECT_EQ(p.pass, 1);
    EXPECT_EQ(page->lab_Err_unit->text(), QStringLiteral("%"));
    EXPECT_EQ(page->lab_Etl_fiz_unit->text(), QStringLiteral("МПа"));
    const reports::ProtocolData& d = reports::Protocol();
    EXPECT_FLOAT_EQ(d.device.permissibleError, 0.25f);
    EXPECT_FLOAT_EQ(d.device.signalLow, 4);
    EXPECT_FLOAT_EQ(d.device.signalHigh, 20);
    EXPECT_EQ(d.verificationType, KindPressure);
}

TEST_F(PressureLate, AUnitStillUnknownLeavesTheRatioAtOne)
{
    Tolerance("0.5");
    const int waits = noDelay.Count();
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    EXPECT_FLOAT_EQ(page->Run().RefUnitRatio(), 1.0f);
    EXPECT_EQ(noDelay.Count() - waits, kUnitPolls + 1); // 20 unit waits and the settling of the input
}

TEST_F(Pressure, NoToleranceOrNoReferenceRefusesTheStart)
{
    page->btn_StartClick();
    EXPECT_FALSE(page->Run().Running());
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("Не указан параметр"),
                                             QStringLiteral("Не указана допустимая погрешность!")}));
    messages.Clear();
    Tolerance("0.5");
    vc.Model().Set("reference-type", 0);
    page->btn_StartClick();
    EXPECT_FALSE(page->Run().Running());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Не подключен эталон давления!")});
}

TEST_F(Pressure, AReferenceLostInARunStopsItOnceAndKeepsTheRows)
{
    Tolerance("0.5");
    page->btn_StartClick();
    Ticks(2);
    page->Btn_ToReportClick();
    ASSERT_EQ(Results().count, 1);
    vc.Model().Set("reference-type", 0); // the calibrator answers device error 14
    Ticks(3);
    EXPECT_FALSE(page->Run().Running());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Не подключен эталон !")});
    EXPECT_TRUE(host.IsConnected());
    EXPECT_EQ(Results().count, 1);
    EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    EXPECT_TRUE(page->btn_Start->isVisible());
    EXPECT_TRUE(page->btn_Start->isEnabled());
    EXPECT_EQ(vc.Model().State().measMode, -1);
}

TEST_F(Pressure, ALinkLostInARunStopsItWithOneMessageAndNoWrite)
{
    struct Row {
        const char* name;
        std::function<void(sim::VirtualCalibrator&)> lose;
    } rows[] = {
        // the reference's register silent to the read and to its resend: that is the link, not
        // the reference
        {"no reply to the read nor its resend",
         [](sim::VirtualCalibrator& c) {
             c.Model().InjectSilentOnce(devlink::ExtDeviceValue);
             c.Model().InjectSilentOnce(devlink::ExtDeviceValue);
         }},
        // silence: every write the stop tried would still reach the calibrator
        {"silence",
         [](sim::VirtualCalibrator& c) {
             sim::Faults f;
             f.noReply = -1;
             c.SetFaults(f);
         }},
        {"unplugged", [](sim::VirtualCalibrator& c) { c.Unplug(); }},
    };
    Tolerance("0.5");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!host.IsConnected()) {
            vc.SetFaults({});
            if (!vc.Transport().Plugged()) {
                ASSERT_EQ(vc.Plug(), 0);
            }
            ASSERT_EQ(host.Connect(vc.PortPath()), LinkSession::Handshake::Connected);
        }
        messages.Clear();
        page->btn_StartClick();
        ASSERT_TRUE(page->Run().Running());
        Ticks(1);
        const size_t writes = vc.Model().Writes().size();
        r.lose(vc);
        Ticks(3);
        EXPECT_FALSE(page->Run().Running());
        EXPECT_FALSE(host.IsConnected());
        EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Обрыв связи с ЛОРИК!")});
        EXPECT_EQ(vc.Model().Writes().size(), writes);
        EXPECT_FALSE(page->btn_Start->isEnabled());
        EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    }
}

TEST_F(Pressure, TheListTakesTwoHundredPoints)
{
    Tolerance("0.5");
    for (int i = 0; i < kMaxRows - 1; ++i)
        ASSERT_GT(AppendRow(Results(), ResultRow{}), 0);
    page->ResultsChanged();
    page->btn_StartClick();
    Ticks(2);
    ASSERT_TRUE(page->Btn_ToReport->isEnabled());
    page->Btn_ToReportClick();
    EXPECT_EQ(Results().count, kMaxRows);
    EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    EXPECT_EQ(page->Btn_ToReport->toolTip(), QStringLiteral("Список результатов заполнен (200)"));
    EXPECT_EQ(page->PageControl_Chk->tabText(2), QStringLiteral("   Результаты (200/200)   "));
    Ticks(1);
    EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    // a row removed on the results page: room for one more
    RemoveRow(Results(), 0);
    page->PageControl_Chk->setCurrentIndex(2);
    page->PageControl_Chk->setCurrentIndex(1);
    EXPECT_TRUE(page->Btn_ToReport->isEnabled());
    EXPECT_TRUE(page->Btn_ToReport->toolTip().isEmpty());
}

// The GUM method on the page against the virtual calibrator: the point's U and k come from its
// budget, whose reference thermometer term is the report page's, the U caption states k, and a
// list of documented points takes no GUM point.
TEST_F(Bench, UnderGumThePointsUAndKComeFromItsBudget)
{
    page->SetUncertaintyMethod(UncertaintyMethod::Gum);
    EXPECT_EQ(page->lab_U_caption->text(), QStringLiteral("Расш. неопр. U (GUM):"));
    vc.Model().Set("process-temp", 100.0);
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    Ticks(5);
    const ResultRow& p = page->Run().Point();
    const Budget& b = page->Run().PointBudget();
    ASSERT_TRUE(b.Complete());
    EXPECT_EQ(p.method, int(UncertaintyMethod::Gum));
    EXPECT_FLOAT_EQ(p.uncertainty, float(b.expanded));
    EXPECT_FLOAT_EQ(p.coverage, float(b.coverage));
    EXPECT_GE(p.coverage, 2.0f);
    EXPECT_EQ(page->lab_U_caption->text(),
              QStringLiteral("Расш. неопр. U (GUM, %1):").arg(CoverageText(p.coverage)));
    // the reference thermometer's term is the report page's error at the measured temperature
    const float refError = report->Frame_KT1->ReferenceError(page->Run().MeasuredWindow().last);
    bool found = false;
    for (const BudgetTerm& t : b.terms)
        if (t.name == QStringLiteral("Погрешность эталонного термометра")) {
            found = true;
            EXPECT_NEAR(t.value, std::fabs(refError), 1e-6);
        }
    EXPECT_TRUE(found);
    page->Btn_ToReportClick();
    ASSERT_EQ(Results().count, 1);
    EXPECT_NE(BudgetKeeper::Instance().Find(Results().rows[0]), nullptr);

    // the documented method: k = 2 again, and the GUM list takes none of its points
    page->btn_StopClick();
    page->SetUncertaintyMethod(UncertaintyMethod::Documented);
    page->btn_StartClick();
    Ticks(3);
    EXPECT_EQ(page->Run().Point().coverage, 2.0f);
    EXPECT_EQ(page->lab_U_caption->text(), QStringLiteral("Расш. неопр. U (k = 2):"));
    EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    EXPECT_TRUE(page->Btn_ToReport->toolTip().contains(QStringLiteral("метода оценки неопределённости")));
}

TEST_F(Furnace, AThermocoupleWithAutomaticColdJunctionReadsItsOwnError)
{
    page->cb_TypePov->setCurrentIndex(KindTemperature);
    sensors::TFrameSensor* s = page->FrameSensorDT1;
    testsupport::Child<QComboBox>(s, "cbType")->setCurrentIndex(1);
    testsupport::Child<QComboBox>(s, "cb_TP")->setCurrentIndex(1); // type K
    testsupport::Child<QCheckBox>(s, "cbIsAutoCompens")->setChecked(true);
    s->cbTypeChange();
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    Ticks(3);
    const ResultRow& p = page->Run().Point();
    EXPECT_NEAR(p.reference, 400, 0.5);
    EXPECT_NEAR(p.error, 0.8, 0.1);                        // the furnace's thermocouple reads 0.8 °C high
    EXPECT_NEAR(p.tolerance, 0.0075f * p.reference, 1e-4); // class 2 at 400 °C: 0.0075·t
    EXPECT_EQ(p.pass, 1);
    EXPECT_NEAR(s->Setup().coldJunctionTemp, 23, 0.5);
}

TEST_F(Loop, AThreeStepProgrammeGivesThreePointsWithinTheTransmittersError)
{
    Programme({"100", "300", "500"});
    EXPECT_EQ(page->Frame_ValueControl1->Label_Units->text(), page->FrameSensor_SC->Setup().physUnit);
    EXPECT_FALSE(page->FrameSensor_SC->Iout()->cbUniuFiz->isEnabled()); // read in the sensor's unit
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    EXPECT_TRUE(page->Panel_Etl_el->isVisible());
    // the emulated signal is shown and stated in its own unit; the instrument's output is a current
    const QString emulated = page->FrameSensor_SC->Setup().signalUnit;
    EXPECT_FALSE(emulated.isEmpty());
    EXPECT_NE(emulated, QStringLiteral("мА"));
    EXPECT_EQ(page->lab_Etl_el_unit->text(), emulated);
    EXPECT_EQ(page->lab_MeasEl_unit->text(), QStringLiteral("мА"));
    EXPECT_EQ(platform::GetText(page->Run().Data().device.inputUnits), emulated);
    EXPECT_EQ(platform::GetText(page->Run().Data().device.signalUnits), QStringLiteral("мА"));
    for (float value : {100.0f, 300.0f, 500.0f}) {
        SCOPED_TRACE(value);
        EXPECT_FLOAT_EQ(page->Frame_ValueControl1->Value(), value);
        // the new value: the windows and the point of the old one are gone until the next tick
        EXPECT_FALSE(page->Btn_ToReport->isEnabled());
        EXPECT_EQ(page->Run().MeasuredWindow().count, 0);
        EXPECT_NEAR(vc.Model().State().emulValue, page->FrameSensor_SC->Channel().PhysToEl(value), 1e-3);
        Ticks(3);
        // the signal put out, in its own unit, as the calibrator emulates it now
        EXPECT_EQ(page->Panel_Etl_el->text(),
                  sensors::FixedText(vc.Model().State().emulValue, 3) + QStringLiteral(" ") + emulated);
        ASSERT_TRUE(page->Btn_ToReport->isEnabled());
        page->Btn_ToReportClick();
        page->Frame_steps_SC->NextStep();
    }
    ASSERT_EQ(Results().count, 3);
    // the error is over the transmitter's own range (0...600 °C, its output's scale), not over the
    // range of the signal emulated into it
    const float span = page->FrameSensor_SC->Iout()->PhysMax() - page->FrameSensor_SC->Iout()->PhysMin();
    EXPECT_FLOAT_EQ(span, 600.0f);
    EXPECT_NE(span, page->FrameSensor_SC->Setup().rangeMax - page->FrameSensor_SC->Setup().rangeMin);
    for (int i = 0; i < 3; ++i) {
        const ResultRow& r = Results().rows[i];
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(r.reference, 100.0f + 200.0f * i);
        EXPECT_NEAR(r.measured, r.reference + 0.0005f * 600, 0.3); // 0.05 % of the transmitter's span
        EXPECT_NEAR(r.error, (r.measured - r.reference) / span * 100, 1e-4);
        EXPECT_NEAR(r.error, 0.05, 0.03);
        EXPECT_EQ(r.rangeLow, 0.0f);
        EXPECT_EQ(r.rangeHigh, 600.0f);
        EXPECT_EQ(r.pass, 1);
    }
    EXPECT_EQ(Results().rows[2].tolerance, 0.25f);

    // a hand correction is a new value too
    Ticks(2);
    ASSERT_TRUE(page->Btn_ToReport->isEnabled());
    page->Frame_ValueControl1->SetValue(page->Frame_ValueControl1->Value() + 1);
    EXPECT_FALSE(page->Btn_ToReport->isEnabled());
    EXPECT_TRUE(page->lb_Err_meas->text().isEmpty());
    Ticks(1);
    EXPECT_TRUE(page->Btn_ToReport->isEnabled());
    EXPECT_FLOAT_EQ(page->Run().Point().reference, 301.0f); // the programme plays back: 100, 300, 500, 300

    page->btn_StopClick();
    EXPECT_FALSE(page->Frame_steps_SC->Running());
    EXPECT_EQ(vc.Model().State().emulValue, 0);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(u'|').toStdString();
}

TEST_F(Loop, TheAddButtonSaysNotSettledUntilTheWindowHasSettled)
{
    const QString add = QStringLiteral("Добавить в протокол");
    const QString wait = add + QStringLiteral(" (не установилось)");
    Programme({"300", "500"});
    EXPECT_EQ(page->Btn_ToReport->text(), add);
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        Ticks(3);
        EXPECT_EQ(page->Btn_ToReport->text(), wait);
        EXPECT_EQ(page->lab_Settling->text(), QStringLiteral("не установилось: мало показаний"));
        EXPECT_TRUE(page->Btn_ToReport->isEnabled()) << "the point may still be added";
        Ticks(kSettlingMinReadings);
        EXPECT_EQ(page->Btn_ToReport->text(), add);
        EXPECT_EQ(page->lab_Settling->text(), QStringLiteral("установилось"));
        page->Frame_steps_SC->NextStep(); // a new value: its readings start over
        EXPECT_EQ(page->Btn_ToReport->text(), wait);
    }
    // added while it says to wait, the point goes into the results all the same
    Ticks(1);
    page->Btn_ToReportClick();
    EXPECT_EQ(Results().count, 1);
    page->btn_StopClick();
    EXPECT_EQ(page->Btn_ToReport->text(), add);
    EXPECT_TRUE(page->lab_Settling->text().isEmpty());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(u'|').toStdString();
}

TEST_F(Loop, AStepOutsideTheSensorsRangeRefusesTheStart)
{
    Programme({"100", "5000"});
    page->btn_StartClick();
    EXPECT_FALSE(page->Run().Running());
    EXPECT_FALSE(page->Frame_steps_SC->Running());
    EXPECT_EQ(page->focusWidget(), page->Frame_steps_SC->EStepValue[1]); // flashed and focused
}

// Replies 140 ms late on a loaded machine: the run goes on and each point holds the reference and
// the reading of the bath (a reply taken for the next request would put a relay's "0" there).
TEST_F(Bench, RepliesLateOnALoadedMachineKeepTheRunAndItsValues)
{
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    Ticks(1);
    {
        testsupport::BusyLoad load;
        sim::Faults f;
        f.delayMs = 140;
        vc.SetFaults(f);
        for (int i = 0; i < 3; ++i) {
            Ticks(1);
            SCOPED_TRACE(i);
            EXPECT_NEAR(page->Run().Point().reference, 100.0, 0.5);
            EXPECT_NEAR(page->Run().Point().measured, 100.0, 0.5);
        }
        vc.SetFaults({});
    }
    EXPECT_TRUE(page->Run().Running());
    EXPECT_TRUE(host.IsConnected());
    EXPECT_TRUE(page->Btn_ToReport->isEnabled());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join(u'|').toStdString();
}

// Three silent replies from the first request of a tick: one loss said once, the run stopped with
// nothing written, and the next connection succeeds without a word.
TEST_F(Bench, ACalibratorFallingSilentIsOneLossSaidOnceAndTheNextConnectionWorks)
{
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    Ticks(1);
    const size_t writes = vc.Model().Writes().size();
    {
        testsupport::BusyLoad load;
        sim::Faults f;
        f.noReply = 3;
        vc.SetFaults(f);
        Ticks(2);
    }
    EXPECT_FALSE(page->Run().Running());
    EXPECT_FALSE(host.IsConnected());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Обрыв связи с ЛОРИК!")});
    EXPECT_EQ(vc.Model().Writes().size(), writes);
    EXPECT_EQ(host.Connect(vc.PortPath()), LinkSession::Handshake::Connected);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Обрыв связи с ЛОРИК!")});
    EXPECT_EQ(vc.Transport().GetFaults().noReply, 0);
    EXPECT_TRUE(page->btn_Start->isEnabled());
}

// The state texts the page sets while it runs follow a switch of the language, both ways, in the
// middle of a run: the settling, the add button's note and the results tab's count.
TEST_F(Loop, TheRunsStateTextsFollowALanguageSwitchMidRun)
{
    Programme({"300", "500"});
    page->btn_StartClick();
    ASSERT_TRUE(page->Run().Running());
    Ticks(3);
    ASSERT_EQ(page->lab_Settling->text(), QStringLiteral("не установилось: мало показаний"));
    {
        testsupport::ScopedEnglish english;
        EXPECT_EQ(page->lab_Settling->text(), QStringLiteral("not settled: too few readings"));
        EXPECT_EQ(page->Btn_ToReport->text(), QStringLiteral("Add to the protocol (not settled)"));
        EXPECT_EQ(page->PageControl_Chk->tabText(2), QStringLiteral("   Results (0/200)   "));
        Ticks(kSettlingMinReadings);
        EXPECT_EQ(page->lab_Settling->text(), QStringLiteral("settled"));
        EXPECT_EQ(page->Btn_ToReport->text(), QStringLiteral("Add to the protocol"));
        page->Btn_ToReportClick();
        EXPECT_EQ(page->PageControl_Chk->tabText(2), QStringLiteral("   Results (1/200)   "));
        EXPECT_EQ(page->lab_U_caption->text(), QStringLiteral("Exp. uncert. U (k = 2):"));
        page->Frame_steps_SC->NextStep(); // a new value: its readings start over
        EXPECT_EQ(page->Btn_ToReport->text(), QStringLiteral("Add to the protocol (not settled)"));
    }
    EXPECT_EQ(page->Btn_ToReport->text(), QStringLiteral("Добавить в протокол (не установилось)"));
    EXPECT_EQ(page->PageControl_Chk->tabText(2), QStringLiteral("   Результаты (1/200)   "));
    EXPECT_EQ(page->lab_U_caption->text(), QStringLiteral("Расш. неопр. U (k = 2):"));
    Ticks(kSettlingMinReadings + 1);
    EXPECT_EQ(page->lab_Settling->text(), QStringLiteral("установилось"));
    page->btn_StopClick();
    EXPECT_EQ(page->Btn_ToReport->text(), QStringLiteral("Добавить в протокол"));
}

TEST_F(Bench, TheUnratedReferenceNoteFollowsTheLanguage)
{
    StartAboveTheThermometersRating();
    ASSERT_TRUE(page->Run().Running());
    const QString russian = QStringLiteral("Погрешность эталона не нормирована при этой температуре");
    ASSERT_EQ(page->lab_U_note->text(), russian);
    {
        testsupport::ScopedEnglish english; // the note on screen follows
        EXPECT_EQ(page->lab_U_note->text(),
                  QStringLiteral("The reference error is not rated at this temperature"));
        EXPECT_EQ(page->lab_U->toolTip(), page->lab_U_note->text());
        Ticks(1); // and the next reading keeps it English
        EXPECT_EQ(page->lab_U_note->text(),
                  QStringLiteral("The reference error is not rated at this temperature"));
    }
    EXPECT_EQ(page->lab_U_note->text(), russian);
    EXPECT_EQ(page->lab_U->toolTip(), russian);
    page->btn_StopClick();
}

// Why the add button is off, in the interface's language: a full list, or a list of another kind.
// The verification chart's unit follows too.
TEST_F(Pressure, TheAddButtonsHintsSpeakEnglish)
{
    ASSERT_EQ(chart.Chart()->AxisTitle(measure::ChartAxis::Left), QStringLiteral("МПа"));
    testsupport::ScopedEnglish english;
    EXPECT_EQ(chart.Chart()->AxisTitle(measure::ChartAxis::Left), QStringLiteral("MPa")); // the unit too
    for (int i = 0; i < kMaxRows; ++i)
        ASSERT_GT(AppendRow(Results(), ResultRow{}), 0);
    page->ResultsChanged();
    EXPECT_EQ(page->Btn_ToReport->toolTip(), QStringLiteral("The results list is full (200)"));
    EXPECT_EQ(page->PageControl_Chk->tabText(2), QStringLiteral("   Results (200/200)   "));
    ClearRows(Results());
    ResultRow other;
    other.kind = KindTemperature; // the page is set to pressure
    AppendRow(Results(), other);
    page->ResultsChanged();
    EXPECT_TRUE(page->Btn_ToReport->toolTip().startsWith(
        QStringLiteral("The results list holds points of another verification kind")))
        << page->Btn_ToReport->toolTip().toStdString();
}
