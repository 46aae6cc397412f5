// The measurement and emulation runs driven through fake ports: what they ask of the calibrator at
// the start, on each tick and at the stop, and what rows they give.
#include "link/registers.h"
#include "measure/runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace measure;

namespace {

// ReadMeasured returns this when no measured value is queued, so a test that queues none gets a
// reading that is not finite.
constexpr float kNaN = NAN;

// Each call that reaches the calibrator is appended to calls in order, so a test can check the
// exact order in which a run starts, reads and stops.
struct FakeMeasure : MeasureIo {
    bool up = true;
    int startResult = 0, stopResult = 0;
    bool attached = false;
    std::deque<int> units;        // reference unit answers, the last one repeated; empty: not read
    std::deque<float> measured;   // physical values, the last one repeated
    bool referenceRead = true;
    float reference = 101.3f;
    std::function<void()> duringRead; // what reading the sensor sets off (a lost link)
    std::vector<std::string> calls;

    bool Connected() override { return up; }
    void RestartReference() override { calls.push_back("restart"); }
    // The comma expression logs the call first and then returns the configured result, so a
    // refused start or stop still shows in calls.
    int StartSignal() override { return calls.push_back("start"), startResult; }
    int StopSignal() override { return calls.push_back("stop"), stopResult; }
    float ReadMeasured() override
    {
        calls.push_back("read");
        // duringRead runs after the read is logged and before a value is returned, so a test can
        // change the run in the middle of a tick.
        if (duringRead) duringRead();
        if (measured.empty()) return kNaN;
        const float v = measured.front();
        if (measured.size() > 1) measured.pop_front();
        return v;
    }
    QString PhysUnit() override { return QStringLiteral("°С"); }
    bool ReferenceAttached() override { return attached; }
    bool ReadReferenceUnit(int* unit) override
    {
        // An empty queue makes the unit read fail and leaves *unit unwritten.
        if (units.empty()) return false;
        *unit = units.front();
        if (units.size() > 1) units.pop_front();
        return true;
    }
    bool ReadReference(float* value) override
    {
        // With referenceRead false the reference read fails and *value is not written.
        if (!referenceRead) return false;
        *value = reference;
        return true;
    }
};

// Rows carry the time passed to Tick, so tests compare them against this instant and offsets from
// it.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

} // namespace

TEST(MeasurementRun, StartsReadsNumbersRowsAndStops)
{
    FakeMeasure io;
    io.measured = {20.5f, 20.75f};
    MeasurementRun run(io);
    ASSERT_TRUE(run.Start());
    EXPECT_FALSE(run.WaitsForReferenceUnit());
    // Two ticks give rows numbered from 1 that carry the queued values in order; with no reference
    // attached there is no unit wait and no reference in either row.
    const auto r1 = run.Tick(kNow);
    const auto r2 = run.Tick(kNow.addSecs(1));
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->number, 1);
    EXPECT_EQ(r2->number, 2);
    EXPECT_EQ(r1->measured, 20.5f);
    EXPECT_EQ(r2->measured, 20.75f);
    EXPECT_EQ(r1->unit, QStringLiteral("°С"));
    EXPECT_FALSE(r1->hasReference);
    EXPECT_EQ(r2->time, kNow.addSecs(1));
    EXPECT_TRUE(run.Stop());
    EXPECT_FALSE(run.Running());
    EXPECT_FALSE(run.Tick(kNow)); // stopped: nothing read
    // The reference is restarted before the signal starts; each tick that gives a row reads once,
    // and the tick after the stop reads nothing.
    EXPECT_EQ(io.calls, (std::vector<std::string>{"restart", "start", "read", "read", "stop"}));
}

TEST(MeasurementRun, RefusedStartsAndStops)
{
    struct Row {
        const char* what;
        bool up;
        int startResult;
    } rows[] = {{"no link", false, 0}, {"signal refused", true, -1}};
    for (const Row& r : rows) {
        FakeMeasure io;
        io.up = r.up;
        io.startResult = r.startResult;
        MeasurementRun run(io);
        EXPECT_FALSE(run.Start()) << r.what;
        EXPECT_FALSE(run.Running()) << r.what;
        EXPECT_FALSE(run.Tick(kNow)) << r.what;
    }
    // a stop the calibrator refuses leaves the run going
    FakeMeasure io;
    MeasurementRun run(io);
    ASSERT_TRUE(run.Start());
    io.stopResult = -4;
    EXPECT_FALSE(run.Stop());
    EXPECT_TRUE(run.Running());
}

TEST(MeasurementRun, TheReferenceUnitIsAwaitedAndTheTickAfterItSkipped)
{
    FakeMeasure io;
    io.attached = true;
    // The queue gives two pending answers and then unit 0, which ReferenceUnit must show as the
    // text of the first entry in kExtDeviceUnits.
    io.units = {devlink::kExtDeviceUnitPending, devlink::kExtDeviceUnitPending, 0};
    io.measured = {1.0f};
    MeasurementRun run(io);
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(run.WaitsForReferenceUnit());
    EXPECT_FALSE(run.Tick(kNow)); // ticks while waiting read nothing
    int polls = 0;
    // Only polls that return true are counted; they return true while the unit is still pending.
    while (run.PollReferenceUnit())
        ++polls;
    EXPECT_EQ(polls, 2);
    EXPECT_FALSE(run.WaitsForReferenceUnit());
    EXPECT_EQ(run.ReferenceUnit(), QString::fromUtf8(devlink::kExtDeviceUnits[0].text));
    EXPECT_FALSE(run.Tick(kNow)); // the reference's first value is not ready yet
    // The second tick after the wait carries the reference value and the unit that was polled.
    const auto r = run.Tick(kNow);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->hasReference);
    EXPECT_EQ(r->reference, 101.3f);
    EXPECT_EQ(r->referenceUnit, run.ReferenceUnit());
    // a reference that does not answer gives a row without it
    io.referenceRead = false;
    const auto r2 = run.Tick(kNow);
    ASSERT_TRUE(r2);
    EXPECT_FALSE(r2->hasReference);
}

TEST(MeasurementRun, AnUnansweredUnitOrAnEndedWaitLeavesTheUnitEmpty)
{
    // Either way the wait ends with no unit and the run keeps going: with no answer the first poll
    // returns false, and with an answer that stays pending the polls return true until
    // EndUnitWait.
    for (bool answered : {false, true}) {
        FakeMeasure io;
        io.attached = true;
        // One pending entry is repeated on every read, so the unit never arrives.
        if (answered) io.units = {devlink::kExtDeviceUnitPending};
        MeasurementRun run(io);
        ASSERT_TRUE(run.Start());
        if (answered) {
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(run.PollReferenceUnit());
            run.EndUnitWait(); // the page gave up
        } else {
            EXPECT_FALSE(run.PollReferenceUnit());
        }
        EXPECT_FALSE(run.WaitsForReferenceUnit()) << answered;
        EXPECT_TRUE(run.ReferenceUnit().isEmpty()) << answered;
        EXPECT_TRUE(run.Running()) << answered;
    }
}

TEST(MeasurementRun, ALinkLostDuringTheReadGivesNoRow)
{
    FakeMeasure io;
    io.measured = {5.0f};
    MeasurementRun run(io);
    ASSERT_TRUE(run.Start());
    // Aborting inside the read stands for a link lost mid-tick; that tick must give no row and
    // must not count one.
    io.duringRead = [&] { run.Abort(); };
    EXPECT_FALSE(run.Tick(kNow));
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.Rows(), 0);
}

namespace {

// For a thermocouple, Emulate sets the setpoint to value / 10 − coldJunction / 10, for example 500
// with 22.2 gives 50 − 2.22 = 47.78; otherwise the setpoint is the value itself. ScaleInput maps 4
// to 20 onto 0 to 600.
struct FakeEmulate : EmulateIo {
    bool up = true;
    bool thermocouple = false, tracks = false;
    int startResult = 0, emulateResult = 0, compensatorResult = 0;
    float coldJunction = 22.0f;
    std::deque<int> readResults; // exchange results of the input reads, the last one repeated
    bool outOfRange = false;
    float input = 12.0f;
    std::vector<std::string> calls;

    bool Connected() override { return up; }
    int StartEmulate() override { return calls.push_back("start"), startResult; }
    int StopSignal() override { return calls.push_back("stop"), 0; }
    int ZeroOutput() override { return calls.push_back("zero"), 0; }
    int Emulate(float value, float* setpoint) override
    {
        *setpoint = thermocouple ? value / 10 - coldJunction / 10 : value;
        // The value is rounded into the log so that entries such as "emulate 500" can be matched
        // exactly.
        calls.push_back("emulate " + std::to_string(int(std::lround(value))));
        return emulateResult;
    }
    bool TracksColdJunction() override { return tracks; }
    bool IsThermocouple() override { return thermocouple; }
    int UpdateColdJunction() override { return calls.push_back("cj"), compensatorResult; }
    float ColdJunction() override { return coldJunction; }
    int ReadInput(float* value) override
    {
        calls.push_back("read");
        // No queued result means success, and only a zero result writes the input value.
        const int rc = readResults.empty() ? 0 : readResults.front();
        if (readResults.size() > 1) readResults.pop_front();
        if (rc == 0) *value = input;
        return rc;
    }
    bool InputOutOfRange() override { return outOfRange; }
    float ScaleInput(float value) override { return (value - 4) / 16 * 600; }
};

} // namespace

TEST(EmulationRun, EmulatesReadsAndScalesTheResponse)
{
    FakeEmulate io;
    EmulationRun run(io);
    ASSERT_TRUE(run.Start());
    // The setpoint is the value itself, and the input 12 scales to (12 − 4) / 16 × 600 = 300; Halt
    // then SilenceOutput sends zero before stop.
    ASSERT_TRUE(run.Emulate(300));
    EXPECT_EQ(run.Setpoint(), 300.0f);
    const EmulationTick t = run.Tick(300);
    EXPECT_EQ(t.kind, EmulationTick::Kind::Reading);
    EXPECT_EQ(t.reading, 12.0f);
    EXPECT_EQ(t.scaled, 300.0f);
    EXPECT_FALSE(t.renewed);
    run.Halt();
    run.SilenceOutput();
    EXPECT_EQ(io.calls, (std::vector<std::string>{"start", "emulate 300", "read", "zero", "stop"}));
    EXPECT_EQ(run.Tick(300).kind, EmulationTick::Kind::None);
}

TEST(EmulationRun, ThermocoupleSettlesTwoTicksAndFollowsTheCompensator)
{
    FakeEmulate io;
    io.thermocouple = io.tracks = true;
    EmulationRun run(io);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Emulate(500));
    EXPECT_EQ(run.Tick(500).kind, EmulationTick::Kind::None); // the calibrator settles in its mode
    EXPECT_EQ(run.Tick(500).kind, EmulationTick::Kind::None);
    io.calls.clear();
    io.coldJunction = 22.05f; // less than a tenth of a degree: the setpoint stays
    // Against the 22.0 used for the setpoint, 22.05 is off by 0.05, so only the compensator and
    // the input are read; 22.2 is off by 0.2, so 500 is emulated again.
    EmulationTick t = run.Tick(500);
    EXPECT_EQ(t.kind, EmulationTick::Kind::Reading);
    EXPECT_FALSE(t.renewed);
    io.coldJunction = 22.2f; // the calibrator warmed up: the same temperature is set again
    t = run.Tick(500);
    EXPECT_TRUE(t.renewed);
    EXPECT_NEAR(run.Setpoint(), 50 - 2.22f, 1e-5);
    EXPECT_EQ(io.calls, (std::vector<std::string>{"cj", "read", "cj", "emulate 500", "read"}));
}

TEST(EmulationRun, FailuresSayWhatTheyAre)
{
    {
        FakeEmulate io; // the mode is refused: the signal is ended again
        io.startResult = -1;
        EmulationRun run(io);
        EXPECT_FALSE(run.Start());
        EXPECT_EQ(io.calls, (std::vector<std::string>{"start", "stop"}));
    }
    {
        FakeEmulate io; // the compensator cannot be read before the first conversion
        io.thermocouple = io.tracks = true;
        io.compensatorResult = -1;
        EmulationRun run(io);
        EXPECT_FALSE(run.Start());
        EXPECT_FALSE(run.Running());
    }
    {
        FakeEmulate io; // a refused setpoint, a value out of range, a failed read, a lost link
        EmulationRun run(io);
        ASSERT_TRUE(run.Start());
        io.emulateResult = -4;
        EXPECT_FALSE(run.Emulate(10));
        // A single −4 is repeated, so every read from here on fails.
        io.readResults = {-4};
        io.outOfRange = true;
        // Out of range is reported ahead of the failed read code.
        EXPECT_EQ(run.Tick(10).kind, EmulationTick::Kind::OutOfRange);
        io.outOfRange = false;
        EXPECT_EQ(run.Tick(10).kind, EmulationTick::Kind::Failed);
        io.up = false;
        // A lost link is reported ahead of the read result.
        EXPECT_EQ(run.Tick(10).kind, EmulationTick::Kind::Lost);
        run.Halt();
        io.calls.clear();
        run.SilenceOutput(); // nothing is sent over a link that is gone
        EXPECT_TRUE(io.calls.empty());
    }
    {
        FakeEmulate io; // the renewed setpoint is refused
        io.thermocouple = io.tracks = true;
        EmulationRun run(io);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.Emulate(500));
        // A cold junction three degrees above 22 forces the setpoint to be renewed, and the
        // refused renewal is reported as Lost.
        io.coldJunction = 25;
        io.emulateResult = -4;
        EXPECT_EQ(run.Tick(500).kind, EmulationTick::Kind::Lost);
    }
}
