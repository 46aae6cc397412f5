/*
 * Drives the calibrator's registers through the link to start and stop measuring or emulating, and
 * converts between electrical and physical values through TPolynoms, the current scaling or a
 * linear range. For a HART transmitter, StartMeasure creates a HartPvReader that m_pvTimer ticks,
 * and each tick copies its PV into the setup; ReadMeasured then returns that PV. Without a link
 * set by SetLink, register calls return -1 or MissingValue().
 */
#include "sensors/sensorchannel.h"

#include "link/interface.h"
#include "link/registers.h"
#include "platform/delay.h"
#include "base/numbers.h"

#include <cmath>

using namespace devlink;

namespace sensors {

float CurrentScaling::ToPhys(float x) const
{
    if (!enabled) return x;
    if (!IsFinite(x)) return MissingValue();
    // Equal iMin and iMax would divide by zero.
    if (iMax == iMin) return MissingValue();
    // With the defaults, 12 mA gives ratio (12-4)/16 = 0.5 and a physical value of 50.
    const float ratio = float((double(x) - iMin) / (double(iMax) - iMin));
    return float(double(physMin) + (double(physMax) - physMin) * double(ratio));
}

float CurrentScaling::Error(float x) const
{
    // e is the reading's error in mA and per is mA per physical unit. For 12 mA with the default
    // 4–20 mA and 0–100: e = 0.0020024 and per = 0.16, so the error is about 0.0125.
    const double e = (0.0002 * double(x) + 2) * 0.001;
    const double per = std::fabs(double(iMax) - iMin) / (std::fabs(double(physMax) - physMin) * unitFactor);
    return float(e / per);
}

SensorChannel::SensorChannel(const QString& polynomsPath) : m_lib(polynomsPath)
{
    m_hart.Configure(5, 3);
    m_pvTimer.setObjectName(QStringLiteral("Timer_HART_PVread"));
    // The timeout does nothing until StartMeasure has created a reader.
    QObject::connect(&m_pvTimer, &QTimer::timeout, [this] {
        if (m_pv) {
            m_pv->Tick();
            m_setup.hartPv = m_pv->Pv();
        }
    });
}

SensorChannel::~SensorChannel()
{
    // The timer is stopped before members, m_pv among them, are destroyed.
    m_pvTimer.stop();
}

int SensorChannel::WriteInt(int reg, int value)
{
    return m_link ? m_link->WriteRegisterInt(reg, value) : -1;
}

int SensorChannel::StartMeasure()
{
    if (!m_link) return -1;
    // The default resistance mode is the one a resistance thermometer uses.
    int mode = MeasResistanceOhm;
    const SensorSetup& s = m_setup;
    if (s.isThermocouple) {
        // The compensation setting is written before the mode.
        if (WriteInt(AutoColdJunction, s.autoColdJunction ? 1 : 0) != 0) return -1;
        if (s.autoColdJunction) {
            mode = MeasMvCompensated;
        } else {
            // The manual cold-junction temperature must be finite and written before the mode that
            // uses it.
            if (!IsFinite(s.coldJunctionTemp) || m_link->WriteRegisterReal(ColdJunctionTemp, s.coldJunctionTemp) != 0)
                return -1;
            mode = MeasVoltageMv;
        }
    } else if (s.isUnified) {
        // Unified index 5 is measured in the resistance mode; every other unified index is used
        // directly as the mode number.
        mode = s.index == 5 ? MeasResistanceOhm : s.index;
    } else if (s.isHart) {
        // A new reader replaces any earlier one each time a HART measurement starts.
        m_pv = std::make_unique<hart::HartPvReader>(*m_link, m_hart, m_device, m_pvTimerSeam);
        if (m_pv->Start() != 0) return -1; // the PV timer is off again
        mode = MeasCurrentMa;
    }
    if (WriteInt(MeasMode, mode) != 0) {
        // The reader is stopped so the timer does not go on polling after a failed mode write.
        if (s.isHart) m_pv->Stop();
        return -1;
    }
    if (s.isHart) {
        // The reader is started a second time once the mode is set.
        if (m_pv->Start() != 0) return -1;
    } else {
        platform::BlockingDelay(s.isThermocouple ? 1400 : 400); // the calibrator settles in its new mode
    }
    return 0;
}

int SensorChannel::StopSignal()
{
    if (m_setup.isHart && m_pv) {
        m_pv->Stop();
        // The PV is reset so ReadMeasured returns NaN after the stop.
        m_setup.hartPv = MissingValue();
    }
    return WriteInt(MeasMode, MeasStop);
}

int SensorChannel::StartEmulate()
{
    if (!m_link) return -1;
    const SensorSetup& s = m_setup;
    if (s.isThermocouple) {
        // A thermocouple emulation starts from a zero output.
        if (WriteInt(EmulSignalKind, EmulVoltageMv) != 0 || WriteInt(EmulValue, 0) != 0) return -1;
    } else if (s.isUnified) {
        if (WriteInt(EmulSignalKind, s.code) != 0) return -1;
    } else if (s.isRtd) {
        if (WriteInt(EmulSignalKind, EmulResistanceOhm) != 0) return -1;
    }
    const int mode = s.isThermocouple && s.autoColdJunction ? MeasEmulTcAuto : MeasCurrentMa;
    return WriteInt(MeasMode, mode) == 0 ? 0 : -1;
}

float SensorChannel::ReadMeasured()
{
    SensorSetup& s = m_setup;
    if (!m_link) return MissingValue();
    if (s.isHart) {
        float v = MissingValue();
        if (m_link->ReadRegisterReal(MeasuredValue, &v) != 0) v = MissingValue();
        s.lastReading = v;
        // The register value is kept only as lastReading; the caller gets the PV that the timer
        // last copied.
        return s.hartPv;
    }
    // The cold junction is refreshed before each non-HART read, so the conversion below uses the
    // current temperature.
    UpdateColdJunction();
    float v = MissingValue();
    if (m_link->ReadRegisterReal(MeasuredValue, &v) != 0) {
        s.lastReading = MissingValue();
        return MissingValue();
    }
    s.lastReading = v;
    return ElToPhys(v);
}

int SensorChannel::ReadInput(float* value)
{
    return m_link ? m_link->ReadRegisterReal(MeasuredValue, value) : -1;
}

int SensorChannel::Emulate(float value, float* setpoint)
{
    // Without a link the conversion is skipped, but *setpoint still gets NaN.
    const float el = m_link ? PhysToEl(value) : MissingValue();
    if (setpoint) *setpoint = el;
    if (!m_link) return -1;
    if (!IsFinite(el)) return kConversionError;
    return m_link->WriteRegisterReal(EmulValue, el);
}

int SensorChannel::ZeroOutput()
{
    return WriteInt(EmulValue, 0);
}

int SensorChannel::UpdateColdJunction()
{
    SensorSetup& s = m_setup;
    if (!s.isThermocouple || !s.autoColdJunction) return 0;
    float r = MissingValue();
    const bool read = m_link && m_link->ReadRegisterReal(CompensatorValue, &r) == 0;
    if (read) {
        s.compensatorReading = r;
        // The compensator reading is converted with code 0, the Pt100 row, and no cold junction of
        // its own.
        s.coldJunctionTemp = ElToGradCJ(0, r, 0);
    } else {
        // When the read fails, fixed fallback values replace the compensator state.
        s.coldJunctionTemp = 0;
        s.compensatorReading = 100;
    }
    if (onColdJunction) onColdJunction(read);
    return read ? 0 : -1;
}

float SensorChannel::ElToPhys(float x)
{
    const SensorSetup& s = m_setup;
    if (!IsFinite(x)) return MissingValue();
    // The scaling flag wins over the kind: a source uses CurrentScaling, any other role the linear
    // electrical-to-physical range.
    if (s.scaling) {
        if (s.role == Role::Source) return m_scaling.ToPhys(x);
        return ScaleLinear(x, s.elMin, s.elMax, s.physMin, s.physMax);
    }
    if (s.isUnified) return x;
    // A HART channel returns the timer's PV whatever x is.
    if (s.isHart) return s.hartPv;
    if (s.role == Role::Source) return m_scaling.ToPhys(x);
    return ElToGradCJ(s.code, x, s.coldJunctionTemp);
}

float SensorChannel::PhysToEl(float x)
{
    const SensorSetup& s = m_setup;
    float r = MissingValue();
    if (s.scaling)
        r = ScaleLinear(x, s.physMin, s.physMax, s.elMin, s.elMax);
    else if (s.isUnified)
        r = x;
    else if (s.isRtd || s.isThermocouple)
        r = GradToElCJ(s.code, x, s.coldJunctionTemp);
    // Every setpoint, NaN included, is kept in the setup; a HART channel always records NaN.
    m_setup.lastSetpoint = r;
    return r;
}

float SensorChannel::ElToGradCJ(int code, float e, float tcj) const
{
    if (!IsFinite(e) || !m_lib.Usable()) return MissingValue();
    // Codes below 7 are the resistance thermometer rows and convert with no cold junction.
    if (code < 7) return m_lib.ElToGrad(code, e);
    float ecj = 0;
    // The cold-junction emf is added before conversion; a non-finite tcj counts as 0 emf. With e =
    // 1.0 mV and ecj = 0.5 mV, ElToGrad gets 1.5 mV.
    if (IsFinite(tcj)) {
        ecj = m_lib.GradToEl(code, tcj);
        if (!IsFinite(ecj)) return MissingValue();
    }
    return m_lib.ElToGrad(code, float(double(e) + double(ecj)));
}

float SensorChannel::GradToElCJ(int code, float t, float tcj) const
{
    if (!IsFinite(t) || !m_lib.Usable()) return MissingValue();
    if (code < 7) return m_lib.GradToEl(code, t);
    float ecj = 0;
    if (IsFinite(tcj)) {
        ecj = m_lib.GradToEl(code, tcj);
        if (!IsFinite(ecj)) return MissingValue();
    }
    const float e = m_lib.GradToEl(code, t);
    // The inverse of ElToGradCJ: the cold-junction emf is subtracted from the emf of t.
    return IsFinite(e) ? float(double(e) - double(ecj)) : MissingValue();
}

float SensorChannel::OhmPerDegree(int code, float t) const
{
    return IsFinite(t) ? m_lib.OhmPerDegree(code, t) : MissingValue();
}

float SensorChannel::MvPerDegree(int code, float t) const
{
    return IsFinite(t) ? m_lib.MvPerDegree(code, t) : MissingValue();
}

int SensorChannel::GetClassRange(float* min, float* max, int cls) const
{
    // Class ranges exist only for resistance thermometers and thermocouples.
    if (!m_setup.isRtd && !m_setup.isThermocouple) return -1;
    return m_lib.DiapByClass(m_setup.code, cls, min, max) == 0 ? 0 : -1;
}

int SensorChannel::GetTolerance(float value, float* tolerance) const
{
    return GetToleranceForClass(tolerance, m_setup.toleranceClass, value);
}

int SensorChannel::GetToleranceForClass(float* tolerance, int cls, float value) const
{
    if (!IsFinite(value) || !tolerance || !m_lib.Usable() || (!m_setup.isRtd && !m_setup.isThermocouple))
        return -1;
    return m_lib.Tolerance(m_setup.code, value, cls, tolerance) == 0 ? 0 : -1;
}

} // namespace sensors
