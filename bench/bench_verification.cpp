// One tick of a verification run, per kind: the page's tick against the in-process virtual
// calibrator (what the technician waits for: the reference, the device under test, the relays,
// the compensator), and the run's own arithmetic with the calibrator answering from memory, with
// an empty and a full results list (the tick does not depend on the rows).
#include "tests/support/widgets.h"
#include "link/registers.h"
#include "measure/ui/graphchk.h"
#include "measure/ui/stepsframe.h"
#include "platform/delay.h"
#include "sensors/ui/ioutframe.h"
#include "sensors/ui/sensorframe.h"
#include "sensors/uncertainty.h"
#include "simulator/virtualcalibrator.h"
#include "tests/support/fake_host.h"
#include "verification/ui/chkframe.h"
#include "verification/ui/reportparam.h"
#include "verification/run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace verification;

namespace {

// The calibrator, sensor and page answering at once from memory.
class MemoryIo : public PointIo {
public:
    // The kind selects a resistance-thermometer setup over −200..600 with a reference-thermometer
    // device type, or otherwise a unified signal over 0..1; only pressure scales by 1000.
    explicit MemoryIo(int kind)
    {
        setup.isRtd = kind == KindTemperature;
        setup.isUnified = !setup.isRtd;
        setup.rangeMin = kind == KindTemperature ? -200 : 0;
        setup.rangeMax = kind == KindTemperature ? 600 : 1;
        setup.unitFactor = kind == KindPressure ? 1000 : 1;
        setup.lastReading = 12;
        type = kind == KindTemperature ? devlink::ExtReferenceThermometer : devlink::ExtPressure43;
    }
    bool LinkUp() override { return true; }
    // The device-type register answers with the chosen type; every other register answers 2.
    int ReadInt(int reg, int* v) override
    {
        *v = reg == devlink::ExtDeviceType ? type : 2;
        return 0;
    }
    // The shared counter n changes on every read, so successive readings differ slightly and the
    // statistics get non-zero deviations.
    int ReadReal(int, float* v) override
    {
        *v = float(500 + 0.01 * std::sin(++n));
        return 0;
    }
    int WriteInt(int, int) override { return 0; }
    int WriteReal(int, float) override { return 0; }
    const sensors::SensorSetup& Setup() override { return setup; }
    int StartMeasure() override { return 0; }
    int StartEmulate() override { return 0; }
    int StopSignal() override { return 0; }
    float ReadMeasured() override { return float(0.5 + 0.0001 * std::cos(++n)); }
    // A linear 4–20 mapping: 0.5 gives 12, matching setup.lastReading.
    float PhysToEl(float x) override { return 4 + 16 * x; }
    float GradToElCJ(int, float t, float) override { return t; }
    int UpdateColdJunction() override { return 0; }
    // Example: t = 100 gives 0.15 + 0.2 = 0.35.
    int ClassTolerance(float t, float* tol) override
    {
        *tol = 0.15f + 0.002f * std::fabs(t);
        return 0;
    }
    float TemperatureUncertainty(const measure::TStatistics& ref, const measure::TStatistics& meas) override
    {
        return sensors::UncertaintyTemperature(meas, ref, nullptr, 0.02f);
    }
    float CurrentError(float) override { return 0.0002f; }
    void CurrentRange(float* lo, float* hi) override
    {
        *lo = 4;
        *hi = 20;
    }
    bool ScaledRange(float* lo, float* hi) override
    {
        *lo = setup.rangeMin;
        *hi = setup.rangeMax;
        return true;
    }
    bool ToleranceFilled(int) override { return true; }
    // The step, chart, relay, message and wait hooks do nothing, and Wait returns at once, so a
    // tick costs only the run's arithmetic and these memory answers.
    int StartSteps() override { return 0; }
    void StopSteps() override {}
    float SpinnerValue() override { return 0.5f; }
    void RunningChanged(bool) override {}
    void StartChart() override {}
    void PointTaken() override {}
    void ShowRelays() override {}
    void ClearRelays() override {}
    void ProcessPendingUpdates() override {}
    void Message(int) override {}
    void Wait(int) override {}

    sensors::SensorSetup setup;
    int type = 0;
    int n = 0;
};

void BM_RunTick(benchmark::State& state)
{
    const int kind = int(state.range(0));
    // Results() is a list shared across the program. It is cleared before filling and after the
    // loop, so the row count is exactly range(1): 0 or kMaxRows.
    ResultList& list = Results();
    ClearRows(list);
    for (int i = 0; i < state.range(1); ++i)
        AppendRow(list, ResultRow{});
    MemoryIo io(kind);
    reports::ProtocolData data;
    // io and data are declared before run, so they are destroyed after it.
    TVerificationRun run(io, data);
    run.SetKind(kind);
    run.SetTypedTolerance(0.5f);
    if (run.Start() != 0) {
        state.SkipWithError("no start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run.Tick());
    ClearRows(list);
}
// Three kinds, each with an empty and a full list: six cases.
BENCHMARK(BM_RunTick)
    ->ArgNames({"kind", "rows"})
    ->Args({KindPressure, 0})
    ->Args({KindPressure, kMaxRows})
    ->Args({KindTemperature, 0})
    ->Args({KindTemperature, kMaxRows})
    ->Args({KindSecondary, 0})
    ->Args({KindSecondary, kMaxRows});

// LoadScenario's error text is not inspected; the World is returned by value.
sim::World Scenario(const char* name)
{
    sim::World w;
    QString error;
    sim::LoadScenario(sim::VirtualCalibrator::ScenarioPath(QString::fromLatin1(name)), &w, &error);
    return w;
}

// The page's tick on a scenario: 0 pressure, 1 Pt100 in the bath, 2 type K with automatic cold
// junction in the furnace, 3 a secondary instrument (type K emulated into the loop transmitter).
void BM_PageTick(benchmark::State& state)
{
    const int variant = int(state.range(0));
    // The four names line up with DenseRange(0, 3) below.
    const char* scenarios[] = {"pressure", "bench", "furnace", "loop"};
    const char* scenario = scenarios[variant];
    platform::ScopedNoDelay noDelay;
    QTemporaryDir dir;
    // The variable is set before the calibrator starts, so its pseudo-terminal lives in the
    // temporary directory.
    qputenv("LORIK_SIM_DIR", dir.path().toLocal8Bit());
    sim::VirtualCalibrator vc(Scenario(scenario));
    if (vc.Start(dir.filePath(QStringLiteral("ttyLORIK0"))) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    testsupport::FakePageHost host;
    measure::TFormGraphChk chart; // the window a run fills, as in the program
    // The chart is attached before Connect, as it is in the program.
    host.chart = &chart;
    if (host.Connect(vc.PortPath()) != devlink::LinkSession::Handshake::Connected) {
        state.SkipWithError("no connection");
        return;
    }
    TFrame_Chk page(&host, nullptr, QStringLiteral(LORIK_BIN_DIR "/libpolynoms.so"));
    // The report sub-page is parented to the page, so it is destroyed with it; its kt.ini lives in
    // the temporary directory.
    auto* report = new TFrame_ReportParam(dir.filePath(QStringLiteral("kt.ini")), &page);
    page.SetSubPages(report, nullptr, {});
    page.show();
    page.ed_Err_ok->setText(QStringLiteral("0.5"));
    if (variant == 1 || variant == 2) page.cb_TypePov->setCurrentIndex(KindTemperature);
    if (variant == 2) {
        testsupport::Child<QComboBox>(page.FrameSensorDT1, "cbType")->setCurrentIndex(1);
        testsupport::Child<QComboBox>(page.FrameSensorDT1, "cb_TP")->setCurrentIndex(1);
        testsupport::Child<QCheckBox>(page.FrameSensorDT1, "cbIsAutoCompens")->setChecked(true);
        // cbTypeChange is called explicitly so the frame takes the new selections before the
        // start.
        page.FrameSensorDT1->cbTypeChange();
    }
    if (variant == 3) {
        page.cb_TypePov->setCurrentIndex(KindSecondary);
        sensors::TFrameSensor* f = page.FrameSensor_SC;
        testsupport::Child<QComboBox>(f, "cbType")->setCurrentIndex(1);
        testsupport::Child<QComboBox>(f, "cb_TP")->setCurrentIndex(1);
        testsupport::Child<QCheckBox>(f, "cbIsAutoCompens")->setChecked(true);
        // The secondary instrument is set up as a 4–20 output scaled 0..600, emulated at 300 with
        // no fixed steps.
        f->Iout()->rb_4_20->setChecked(true);
        f->Iout()->ebFizMin->setText(QStringLiteral("0"));
        f->Iout()->ebFizMax->setText(QStringLiteral("600"));
        f->Update();
        page.Frame_steps_SC->EFixedSteps->setCurrentIndex(measure::kStepsNone);
        page.Frame_steps_SC->ESignalValue->setText(QStringLiteral("300"));
    }
    page.btn_StartClick();
    // The tick is measured only once the run has actually started.
    if (!page.Run().Running()) {
        state.SkipWithError("no start");
        return;
    }
    for (auto _ : state) {
        // One timer tick per iteration; the loop stops early if the run ends.
        page.Timer_ProcessingTimer();
        if (!page.Run().Running()) {
            state.SkipWithError("the run stopped");
            break;
        }
    }
    // a tick that measured nothing would be no figure
    if (!std::isfinite(page.Run().Point().error)) state.SkipWithError("no error was measured");
    // Reached after a normal finish and after the break.
    page.btn_StopClick();
}
BENCHMARK(BM_PageTick)->ArgName("scenario")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
