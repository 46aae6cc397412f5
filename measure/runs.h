// The measurement and the emulation as logic: what happens on the calibrator at the start, on
// every tick and at the stop, apart from the pages that show it. Each run talks to the calibrator
// only through its port (MeasureIo, EmulateIo), so tests drive it with a fake; ChannelMeasureIo and
// ChannelEmulateIo are the ports over a sensor channel and the link.
#pragma once

#include "measure/journal.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace devlink {
class TInterface;
}
namespace sensors {
class SensorChannel;
}

namespace measure {

/// What a measurement needs of the calibrator.
class MeasureIo {
public:
    virtual ~MeasureIo() = default;
    virtual bool Connected() = 0;
    /// Tells the attached reference instrument to start over (it finds out its unit again).
    virtual void RestartReference() = 0;
    /// The calibrator into the sensor's measuring mode: 0, or -1 when refused.
    virtual int StartSignal() = 0;
    virtual int StopSignal() = 0;
    /// The sensor's physical value, NaN when it was not read.
    virtual float ReadMeasured() = 0;
    virtual QString PhysUnit() = 0;
    /// Whether a reference instrument is attached to the calibrator.
    virtual bool ReferenceAttached() = 0;
    /// The reference's unit index (kExtDeviceUnits); false when it was not read.
    virtual bool ReadReferenceUnit(int* unit) = 0;
    virtual bool ReadReference(float* value) = 0;
};

/// The measurement: the signal started, the reference's unit found out, one row per tick.
class MeasurementRun {
public:
    explicit MeasurementRun(MeasureIo& io) : m_io(io) {}

    /// Restarts the reference and starts the signal; false (not running) when the link is down or
    /// a write is refused.
    bool Start();
    /// Whether the reference's unit is still to be found out after the start.
    bool WaitsForReferenceUnit() const { return m_waitingUnit; }
    /// One poll of the reference's unit while it waits: false once the unit is known (or no
    /// longer awaited); the tick after it is skipped (the reference's first value is not ready).
    bool PollReferenceUnit();
    /// Gives up waiting for the unit (the run goes on without one).
    void EndUnitWait();
    /// The row of one tick, or none (stopped, waiting for the unit, the tick after it, or the run
    /// stopped while the calibrator was read).
    std::optional<JournalRow> Tick(const QDateTime& now);
    /// Ends the signal; true when the calibrator took it (the run is then stopped).
    bool Stop();
    /// Stops without a command to the calibrator (the link is gone, the program closes).
    void Abort();

    bool Running() const { return m_running; }
    const QString& Unit() const { return m_unit; }
    /// The reference's unit text; empty while unknown.
    const QString& ReferenceUnit() const { return m_referenceUnit; }
    int Rows() const { return m_rows; }

private:
    MeasureIo& m_io;
    bool m_running = false;
    bool m_waitingUnit = false;
    bool m_skipNextTick = false;
    int m_rows = 0;
    int m_unitIndex = -1;
    QString m_unit, m_referenceUnit;
};

/// What an emulation needs of the calibrator.
class EmulateIo {
public:
    virtual ~EmulateIo() = default;
    virtual bool Connected() = 0;
    /// The calibrator into the sensor's emulating mode: 0 or -1.
    virtual int StartEmulate() = 0;
    virtual int StopSignal() = 0;
    virtual int ZeroOutput() = 0;
    /// Writes the setpoint of a physical value: the exchange result; `*setpoint` the electrical
    /// value (NaN when the value has none).
    virtual int Emulate(float value, float* setpoint) = 0;
    /// Whether the cold junction follows the calibrator's compensator (a thermocouple with "Авто").
    virtual bool TracksColdJunction() = 0;
    virtual bool IsThermocouple() = 0;
    /// Reads the compensator: 0 or -1; ColdJunction() is then its temperature.
    virtual int UpdateColdJunction() = 0;
    virtual float ColdJunction() = 0;
    /// The measuring input's raw value: the exchange result.
    virtual int ReadInput(float* value) = 0;
    /// Whether the last failed read was the calibrator saying the value is outside the input's range.
    virtual bool InputOutOfRange() = 0;
    /// The input's value in the physical unit of the current-input scaling.
    virtual float ScaleInput(float value) = 0;
};

/// One tick of an emulation.
struct EmulationTick {
    enum class Kind {
        None,       ///< nothing read (stopped, the calibrator settling in its mode)
        Reading,    ///< `reading` (raw) and `scaled` hold the instrument's response
        OutOfRange, ///< the response is outside the input's range: a row without a value
        Failed,     ///< the read failed: the emulation must stop
        Lost,       ///< the link is gone or the renewed setpoint was refused: it must stop
    };
    Kind kind = Kind::None;
    /// The setpoint was written again (the compensator moved).
    bool renewed = false;
    float reading = 0;
    float scaled = 0;
};

/// The emulation: the mode set, every value written on one path, the compensator followed and the
/// instrument's response read once a tick.
class EmulationRun {
public:
    explicit EmulationRun(EmulateIo& io) : m_io(io) {}

    /// The calibrator into the emulating mode (and, with "Авто", the compensator read before the
    /// first conversion). False, and the signal ended, when refused.
    bool Start();
    /// Writes the value's setpoint; false when refused or when the value has none.
    bool Emulate(float value);
    /// One tick: renews the setpoint of `value` when the compensator moved, then reads the input.
    EmulationTick Tick(float value);
    /// Marks the run stopped (first, so that what the writes set off finds it stopped).
    void Halt() { m_running = false; }
    /// Output to 0 and the signal ended, when the link is there.
    void SilenceOutput();

    bool Running() const { return m_running; }
    /// The electrical setpoint last written.
    float Setpoint() const { return m_setpoint; }

private:
    EmulateIo& m_io;
    bool m_running = false;
    int m_skipTicks = 0;
    float m_coldJunction = 0;
    float m_setpoint = 0;
};

/// The measurement's port over a sensor channel and the link.
class ChannelMeasureIo : public MeasureIo {
public:
    ChannelMeasureIo(sensors::SensorChannel& channel, std::function<bool()> connected)
        : m_channel(channel), m_connected(std::move(connected)) {}
    bool Connected() override { return m_connected(); }
    void RestartReference() override;
    int StartSignal() override;
    int StopSignal() override;
    float ReadMeasured() override;
    QString PhysUnit() override;
    bool ReferenceAttached() override;
    bool ReadReferenceUnit(int* unit) override;
    bool ReadReference(float* value) override;

private:
    sensors::SensorChannel& m_channel;
    std::function<bool()> m_connected;
};

/// The emulation's port over a sensor channel and the link.
class ChannelEmulateIo : public EmulateIo {
public:
    ChannelEmulateIo(sensors::SensorChannel& channel, std::function<bool()> connected)
        : m_channel(channel), m_connected(std::move(connected)) {}
    bool Connected() override { return m_connected(); }
    int StartEmulate() override;
    int StopSignal() override;
    int ZeroOutput() override;
    int Emulate(float value, float* setpoint) override;
    bool TracksColdJunction() override;
    bool IsThermocouple() override;
    int UpdateColdJunction() override;
    float ColdJunction() override;
    int ReadInput(float* value) override;
    bool InputOutOfRange() override;
    float ScaleInput(float value) override;

private:
    sensors::SensorChannel& m_channel;
    std::function<bool()> m_connected;
};

/// The reference instrument's unit text of a unit index; empty when the index names none.
QString ReferenceUnitText(int index);

} // namespace measure
