/*
 * Runs the measurement and the emulation against abstract ports, and implements those ports over a
 * sensor channel and its link. MeasurementRun::Start restarts the reference and starts the signal.
 * When a reference instrument is attached, Tick holds back rows until PollReferenceUnit or
 * EndUnitWait ends the wait, and after that each tick gives one numbered row. EmulationRun::Start
 * sets the mode and reads the compensator, and Tick renews the setpoint when the compensator
 * drifts, skips settling ticks and then reads the input. Both runs check m_running again after
 * port calls, because a call can end up stopping the run.
 */
#include "measure/runs.h"

#include "link/frame.h"
#include "link/interface.h"
#include "link/registers.h"
#include "base/numbers.h"
#include "sensors/sensorchannel.h"

#include <cmath>
#include <iterator>

namespace measure {
namespace {

constexpr int kOutOfRange = 6;            // device error: the reading is outside the input's range
constexpr float kColdJunctionStep = 0.1f; // °C the compensator may move before the setpoint is renewed

} // namespace

// An index outside the table gives an empty text. This includes -1, which the run holds before any
// unit has been read.
QString ReferenceUnitText(int index)
{
    if (index < 0 || index >= int(std::size(devlink::kExtDeviceUnits))) return {};
    return QString::fromUtf8(devlink::kExtDeviceUnits[index].text);
}

// ---- the measurement ----

bool MeasurementRun::Start()
{
    if (m_running || !m_io.Connected()) return false;
    m_io.RestartReference();
    // Connected is asked again after StartSignal because the exchange itself may drop the link. A
    // nonzero result means the calibrator refused.
    if (!m_io.Connected() || m_io.StartSignal() != 0 || !m_io.Connected()) return false;
    m_unit = m_io.PhysUnit();
    m_referenceUnit.clear();
    m_unitIndex = -1;
    m_rows = 0;
    m_skipNextTick = false;
    m_running = true;
    const bool attached = m_io.ReferenceAttached();
    // The run waits for the unit only when a reference is attached, and Tick returns nothing while
    // it waits.
    m_waitingUnit = attached && m_running;
    return m_running;
}

bool MeasurementRun::PollReferenceUnit()
{
    // When there is nothing to wait for, the flag is cleared and false is returned, so the caller
    // stops polling.
    if (!m_running || !m_waitingUnit) {
        m_waitingUnit = false;
        return false;
    }
    int unit = -1;
    // A failed read keeps the previous index.
    if (m_io.ReadReferenceUnit(&unit)) m_unitIndex = unit;
    // The caller keeps polling as long as the reference reports its unit as pending.
    if (m_unitIndex == devlink::kExtDeviceUnitPending && m_running) return true;
    EndUnitWait();
    return false;
}

void MeasurementRun::EndUnitWait()
{
    if (!m_waitingUnit) return;
    m_waitingUnit = false;
    if (!m_running) return;
    m_referenceUnit = ReferenceUnitText(m_unitIndex);
    // This is set only while the run goes on, and Tick then returns nothing once.
    m_skipNextTick = true;
}

std::optional<JournalRow> MeasurementRun::Tick(const QDateTime& now)
{
    if (!m_running || m_waitingUnit) return std::nullopt;
    if (m_skipNextTick) {
        m_skipNextTick = false;
        return std::nullopt;
    }
    JournalRow r;
    r.measured = m_io.ReadMeasured();
    if (!m_running) return std::nullopt; // the reading was lost with the link: no row
    r.time = now;
    // Numbers start at 1 and count only returned rows, so skipped ticks use no number.
    r.number = ++m_rows;
    r.unit = m_unit;
    r.referenceUnit = m_referenceUnit;
    float reference = 0;
    // The reference is read on every tick. When it is absent or the read fails, this code does not
    // set the reference fields.
    if (m_io.ReferenceAttached() && m_io.ReadReference(&reference)) {
        r.hasReference = true;
        r.reference = reference;
    }
    return r;
}

bool MeasurementRun::Stop()
{
    if (!m_running) return false;
    // A refused stop leaves the run marked running, so the caller can retry the stop or call
    // Abort.
    if (m_io.StopSignal() != 0) return false;
    m_running = false;
    m_waitingUnit = m_skipNextTick = false;
    return true;
}

void MeasurementRun::Abort()
{
    m_running = false;
    m_waitingUnit = m_skipNextTick = false;
}

// ---- the emulation ----

bool EmulationRun::Start()
{
    if (m_running || !m_io.Connected()) return false;
    // The kind and mode first, so the first value is written in the signal it belongs to.
    if (m_io.StartEmulate() != 0 || !m_io.Connected()) {
        // The signal is ended after a failed mode start, and its result is not checked.
        m_io.StopSignal();
        return false;
    }
    // A thermocouple skips its first two ticks before any read. The compensator is still followed
    // during those ticks, because Tick checks it before the skip.
    m_skipTicks = m_io.IsThermocouple() ? 2 : 0;
    // the compensator's temperature now, before the first conversion
    if (m_io.TracksColdJunction() && m_io.UpdateColdJunction() != 0) {
        m_io.StopSignal();
        return false;
    }
    m_running = true;
    return true;
}

bool EmulationRun::Emulate(float value)
{
    if (!m_running || !m_io.Connected()) return false;
    // NaN is the starting value, so an Emulate call that leaves the setpoint unset fails the
    // isfinite check.
    float setpoint = NAN;
    const int rc = m_io.Emulate(value, &setpoint);
    if (!m_running) return false; // what the exchange set off stopped the run
    if (rc != 0 || !std::isfinite(setpoint)) return false;
    m_setpoint = setpoint;
    // This is the compensator temperature the setpoint was written for, and Tick measures drift
    // against it. Until the first successful Emulate it stays 0.
    m_coldJunction = m_io.ColdJunction();
    return true;
}

EmulationTick EmulationRun::Tick(float value)
{
    EmulationTick t;
    if (!m_running) return t;
    if (!m_io.Connected()) {
        t.kind = EmulationTick::Kind::Lost;
        return t;
    }
    if (m_io.TracksColdJunction()) {
        // The result is not checked, and only the m_running check follows.
        m_io.UpdateColdJunction();
        if (!m_running) return t;
        // the calibrator warms up: keep the temperature the instrument sees where it was set
        if (std::fabs(m_io.ColdJunction() - m_coldJunction) >= kColdJunctionStep) {
            if (!Emulate(value)) {
                // If the run stopped during the write, the tick is None rather than Lost.
                if (m_running) t.kind = EmulationTick::Kind::Lost;
                return t;
            }
            t.renewed = true;
        }
    }
    if (m_skipTicks > 0) {
        --m_skipTicks;
        return t;
    }
    float reading = 0;
    const int rc = m_io.ReadInput(&reading);
    if (!m_running) return t;
    if (rc != 0) {
        // A failed read is OutOfRange only when the last exchange was the device error
        // kOutOfRange. Any other failure is Failed.
        t.kind = m_io.InputOutOfRange() ? EmulationTick::Kind::OutOfRange : EmulationTick::Kind::Failed;
        return t;
    }
    t.kind = EmulationTick::Kind::Reading;
    t.reading = reading;
    t.scaled = m_io.ScaleInput(reading);
    return t;
}

void EmulationRun::SilenceOutput()
{
    // The run is cleared first, then the output is zeroed before the signal ends. Neither result
    // is checked.
    m_running = false;
    if (!m_io.Connected()) return;
    m_io.ZeroOutput();
    m_io.StopSignal();
}

// ---- the ports over a sensor channel ----

void ChannelMeasureIo::RestartReference()
{
    // Without a link this does nothing.
    if (devlink::TInterface* link = m_channel.Link()) link->WriteRegisterInt(devlink::ExtDeviceRestart, 0);
}

int ChannelMeasureIo::StartSignal()
{
    return m_channel.StartMeasure();
}

int ChannelMeasureIo::StopSignal()
{
    return m_channel.StopSignal();
}

float ChannelMeasureIo::ReadMeasured()
{
    return m_channel.ReadMeasured();
}

QString ChannelMeasureIo::PhysUnit()
{
    return m_channel.Setup().physUnit;
}

bool ChannelMeasureIo::ReferenceAttached()
{
    devlink::TInterface* link = m_channel.Link();
    int type = 0;
    // A reference counts as attached only when the type register is read and is nonzero. No link
    // or a failed read means false.
    return link && link->ReadRegisterInt(devlink::ExtDeviceType, &type) == 0 && type != 0;
}

bool ChannelMeasureIo::ReadReferenceUnit(int* unit)
{
    devlink::TInterface* link = m_channel.Link();
    return link && link->ReadRegisterInt(devlink::ExtDeviceUnit, unit) == 0;
}

bool ChannelMeasureIo::ReadReference(float* value)
{
    devlink::TInterface* link = m_channel.Link();
    return link && link->ReadRegisterReal(devlink::ExtDeviceValue, value) == 0;
}

int ChannelEmulateIo::StartEmulate()
{
    return m_channel.StartEmulate();
}

int ChannelEmulateIo::StopSignal()
{
    return m_channel.StopSignal();
}

int ChannelEmulateIo::ZeroOutput()
{
    return m_channel.ZeroOutput();
}

int ChannelEmulateIo::Emulate(float value, float* setpoint)
{
    return m_channel.Emulate(value, setpoint);
}

bool ChannelEmulateIo::TracksColdJunction()
{
    const sensors::SensorSetup& s = m_channel.Setup();
    return s.isThermocouple && s.autoColdJunction;
}

bool ChannelEmulateIo::IsThermocouple()
{
    return m_channel.Setup().isThermocouple;
}

int ChannelEmulateIo::UpdateColdJunction()
{
    return m_channel.UpdateColdJunction();
}

float ChannelEmulateIo::ColdJunction()
{
    return m_channel.Setup().coldJunctionTemp;
}

int ChannelEmulateIo::ReadInput(float* value)
{
    return m_channel.ReadInput(value);
}

bool ChannelEmulateIo::InputOutOfRange()
{
    devlink::TInterface* link = m_channel.Link();
    // Both conditions come from the link's last exchange, so this reflects only the most recent
    // call.
    return link && devlink::IsExchange(link->LastResult(), devlink::Exchange::DeviceError) &&
           link->DeviceErrorCode() == kOutOfRange;
}

float ChannelEmulateIo::ScaleInput(float value)
{
    return m_channel.Scaling().ToPhys(value);
}

} // namespace measure
