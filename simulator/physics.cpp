// The physics of the virtual calibrator: what its channels measure and emulate, the loop
// transmitter, the reference instrument, noise and time.
#include "simulator/physics.h"
#include "simulator/model.h"

#include "link/registers.h"
#include "platform/cnumber.h"
#include "polynoms/characteristics.h"

#include <algorithm>
#include <cmath>

using namespace devlink;

namespace sim {

// Limits of the emulated value per kind, used by Write to refuse an EmulValue. Kinds outside the
// listed ones return false and get no limit check.
bool EmulLimits(int kind, double* lo, double* hi)
{
    switch (kind) {
    case EmulVoltageMv:
        *lo = -10;
        *hi = 100;
        return true;
    case EmulCurrentMa:
        *lo = 0;
        *hi = 25;
        return true;
    case EmulResistanceOhm:
    case EmulCalibUso:
    case EmulUso:
        *lo = 0;
        *hi = 320;
        return true;
    case EmulVoltageV:
        *lo = 0;
        *hi = 12;
        return true;
    default:
        return false;
    }
}

// Maps an emulation kind to the index into emulError and the calibration tables. Every kind not
// listed, EmulCalibUso and EmulUso among them, uses index 4.
int EmulChannel(int kind)
{
    switch (kind) {
    case EmulVoltageMv:
        return 0;
    case EmulCurrentMa:
        return 1;
    case EmulResistanceOhm:
        return 2;
    case EmulVoltageV:
        return 3;
    default:
        return 4;
    }
}

double Emf(int code, double t)
{
    // Starts as NaN, so any path where TempToEl leaves it unset reaches callers as a non-finite
    // value, which Measure treats as out of range.
    double e = NAN;
    polynoms::TempToEl(code, t, &e);
    return e;
}

double KPaToHartUnit(double kpa, std::uint8_t unit)
{
    switch (unit) {
    case 237:
        return kpa / 1000; // MPa
    case 7:
        return kpa / 100; // bar
    case 11:
        return kpa * 1000; // Pa
    default:
        return kpa; // 12 kPa
    }
}

double Calibrator::TrueOutput() const
{
    std::lock_guard lock(m_mutex);
    return EmulatedOutput();
}

double Calibrator::Seconds() const
{
    // Counted from construction on the steady clock, so changes to the host's wall clock do not
    // move the drifts.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double Calibrator::ProcessTemp() const
{
    std::lock_guard lock(m_mutex);
    return m_world.processTemp.At(Seconds());
}

double Calibrator::Ambient() const
{
    std::lock_guard lock(m_mutex);
    return m_world.ambient.At(Seconds());
}

double Calibrator::Noise(double sigma)
{
    // A zero or negative sigma returns 0 without drawing, so the random sequence advances only
    // while noise is on.
    if (sigma <= 0) return 0;
    std::normal_distribution<double> d(0.0, sigma);
    return d(m_rng);
}

double Calibrator::SignalValue() const
{
    const World& w = m_world;
    const double t = Seconds();
    double x = w.signalQuantity == Quantity::Temperature ? w.processTemp.At(t) : w.processPressure.At(t);
    // The device error adds inputErrorPct of the physical span plus an offset: 1 % of a 0..100
    // span adds 1.
    x += w.inputErrorPct / 100 * (w.physMax - w.physMin) + w.inputOffset; // the device's own error
    if (w.physMax == w.physMin) return w.elMin;
    // Linear map: physMin 0, physMax 100, elMin 4, elMax 20 and x 25 give 8.
    return w.elMin + (w.elMax - w.elMin) * (x - w.physMin) / (w.physMax - w.physMin);
}

double Calibrator::EmulatedOutput() const
{
    int ch = EmulChannel(m_emulKind);
    double setting;
    if (m_calibPoint >= 0) {
        // emulating a calibration point of a channel: the output is set to its nominal point
        for (int i = 0; i < 5; ++i)
            if (kCalibChannelCode[i] == m_calibPoint) ch = i;
        setting = m_calibPointMax ? kNominalHigh[ch] : kNominalLow[ch];
    } else {
        // the values measured at the two points map the wanted value onto the output's setting
        const double v = double(m_emulValue) + m_calibration.at(kCalibEmulShift[ch]);
        const double lo = m_calibration.at(kCalibEmulLow[ch]), hi = m_calibration.at(kCalibEmulHigh[ch]);
        setting =
            hi != lo ? kNominalLow[ch] + (v - lo) * (kNominalHigh[ch] - kNominalLow[ch]) / (hi - lo) : v;
    }
    const ChannelError& e = m_world.emulError[ch];
    return setting * (1 + e.gain) + e.offset;
}

double Calibrator::LoopCurrent() const
{
    const LoopTransmitter& tx = m_world.loop;
    const double out = EmulatedOutput();
    double phys = NAN;
    const double ambient = m_world.ambient.At(Seconds());
    if (tx.inputCode >= 0 && tx.inputCode <= 6 &&
        (m_emulKind == EmulResistanceOhm || m_emulKind == EmulUso)) {
        polynoms::ElToTemp(tx.inputCode, out, &phys);
    } else if (tx.inputCode >= 7 && tx.inputCode <= 14 && m_emulKind == EmulVoltageMv) {
        // the transmitter's terminals (its cold junction) are at ambient
        polynoms::ElToTemp(tx.inputCode, out + Emf(tx.inputCode, ambient), &phys);
    } else if (tx.inputCode >= 15 && tx.inputCode <= 18 && m_emulKind == tx.inputCode &&
               tx.inMax != tx.inMin) {
        phys = tx.physMin + (tx.physMax - tx.physMin) * (out - tx.inMin) / (tx.inMax - tx.inMin);
    }
    // no emulation, no input signal: the transmitter signals a fault
    const double target =
        !m_emulating || !std::isfinite(phys) || tx.physMax == tx.physMin
            ? 3.6
            : std::clamp(4 + 16 * (phys - tx.physMin) / (tx.physMax - tx.physMin) + 16 * tx.errorPct / 100,
                         3.8, 20.5);
    // With no lag the stored lag state is left untouched.
    if (tx.lagS <= 0) return target;
    // a first-order lag of time constant lag_s
    const double now = Seconds();
    if (!std::isfinite(m_lagMa))
        m_lagMa = target;
    else
        m_lagMa += (target - m_lagMa) * (1 - std::exp(-std::max(0.0, now - m_lagAt) / tx.lagS));
    m_lagAt = now;
    return m_lagMa;
}

double Calibrator::Measure(bool* outOfRange)
{
    *outOfRange = false;
    const World& w = m_world;
    const double t = Seconds();
    int channel;
    switch (m_measMode) {
    case MeasVoltageMv:
    case MeasMvCompensated:
        channel = 0;
        break;
    case MeasCurrentMa:
    case MeasEmulTcAuto:
        channel = 1;
        break;
    case MeasResistanceOhm:
        channel = 2;
        break;
    case MeasVoltageV:
        channel = 3;
        break;
    default:
        // An unknown or stopped mode yields NaN without setting the out-of-range flag.
        return NAN;
    }
    double raw = 0;
    // the temperature a thermometer or thermocouple under test indicates, with its own error
    const double indicated = w.processTemp.At(t) * (1 + w.inputErrorPct / 100) + w.inputOffset;
    if (w.input == Input::Thermocouple && channel == 0) {
        // The reading is the EMF at the indicated temperature minus the EMF at ambient, so the
        // thermocouple's cold junction is taken to be at ambient.
        raw = Emf(w.code, indicated) - Emf(w.code, w.ambient.At(t));
    } else if (w.input == Input::Rtd && channel == 2) {
        polynoms::TempToEl(w.code, indicated, &raw);
    } else if (w.input == Input::Signal && channel == w.signalUnit) {
        raw = SignalValue();
    } else if (w.input == Input::Loop && channel == 1) {
        raw = LoopCurrent();
    } else if (w.input == Input::Source) {
        raw = w.source[channel];
    } else if (channel == 1 && !w.hart.empty()) {
        const HartDevice& d = w.hart.front();
        const double pv = d.pv == Quantity::Temperature ? w.processTemp.At(t)
                                                        : KPaToHartUnit(w.processPressure.At(t), d.unitCode);
        raw = d.upper == d.lower ? 4 : std::clamp(4 + 16 * (pv - d.lower) / (d.upper - d.lower), 3.8, 20.5);
    }
    if (!std::isfinite(raw)) {
        *outOfRange = true;
        return NAN;
    }
    // Noise scales with the reading, with a floor of 4 on the current channel and 1 elsewhere, and
    // shrinks with the square root of the averaging count. Noise 0.001 at 12 mA with count 5 gives
    // a sigma of about 0.0054.
    const double scale = std::max(std::fabs(raw), channel == 1 ? 4.0 : 1.0);
    const int avg = std::max(1, m_settings.at(AveragingCount));
    raw += Noise(w.noise * scale / std::sqrt(double(avg)));
    const int ci = channel;
    // The hidden channel error applies first, then the stored calibration factor and shift, so a
    // calibration can cancel it.
    raw = raw * (1 + w.measError[ci].gain) + w.measError[ci].offset;
    const double value = raw * m_calibration.at(kCalibMeasFactor[ci]) + m_calibration.at(kCalibMeasShift[ci]);
    if (value < kMeasLo[channel] || value > kMeasHi[channel]) *outOfRange = true;
    return value;
}

double Calibrator::ReferenceValue()
{
    const World& w = m_world;
    const double t = Seconds();
    if (w.referenceType == ExtReferenceThermometer) return w.processTemp.At(t) + Noise(w.referenceNoise);
    // Units outside 0..9 are clamped before indexing kExtDeviceUnits.
    const int unit = std::clamp(w.referenceUnit, 0, 9);
    return (w.processPressure.At(t) + Noise(w.referenceNoise)) / double(kExtDeviceUnits[unit].factorToKPa);
}

} // namespace sim
