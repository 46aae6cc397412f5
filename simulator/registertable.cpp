/*
 * Builds, once, the table of registers the simulated calibrator accepts, giving each register's
 * access, value type and accepted range. It also parses and formats the decimal texts that carry
 * register values. The table is filled first from a literal list and then from the calibration
 * register arrays, so an array entry replaces any literal entry with the same number.
 */
#include "simulator/registertable.h"

#include "link/registers.h"
#include "platform/cnumber.h"

#include <cmath>
#include <cstring>

using namespace devlink;

namespace sim {
namespace {

// Short aliases so that each table row reads as access, type, minimum and maximum.
constexpr auto R = RegInfo::R, W = RegInfo::W, RW = RegInfo::RW;
constexpr auto I = RegInfo::I, Re = RegInfo::Re, T = RegInfo::T;

} // namespace

// The register map as the instrument enforces it: access, type and the accepted value range.
const std::map<int, RegInfo>& Registers()
{
    // A function-local static filled by an immediately invoked lambda: it is built once, on the
    // first call, with initialisation that is thread-safe since C++11, and every later caller gets
    // the same map.
    static const std::map<int, RegInfo> map = [] {
        std::map<int, RegInfo> m = {
            {EmulSignalKind, {W, I, 15, 20}},
            {AutoColdJunction, {W, I, 0, 1}},
            {ColdJunctionTemp, {W, Re, -50, 100}},
            {CalibEmulMax, {W, I, 0, 5}},
            {CalibEmulMin, {W, I, 0, 5}},
            {MeasMode, {W, I, -1, 5}},
            {MeasuredValue, {R, Re, 0, 0}},
            {CompensatorValue, {R, Re, 0, 0}},
            {EmulValue, {W, Re, -10, 320}},
            {ExtDeviceType, {R, I, 0, 0}},
            {ExtDeviceValue, {R, Re, 0, 0}},
            {ExtDeviceUnit, {R, I, 0, 0}},
            {ExtDeviceRestart, {W, I, 0, 0}},
            {HartModem, {W, I, 0, 1}},
            {Relay1State, {R, I, 0, 0}},
            {Relay2State, {R, I, 0, 0}},
            {Brightness, {RW, I, 1, 100}},
            {BacklightOffTime, {RW, I, 0, 300}},
            {CursorShown, {RW, I, 0, 1}},
            {AutoOffTime, {RW, I, 0, 60}},
            {BuzzerOn, {RW, I, 0, 1}},
            {DecimalPlaces, {RW, I, 0, 4}},
            {AveragingCount, {RW, I, 1, 99}},
            {SaveConfig, {W, I, 111, 111}},
            {ClockHour, {RW, I, 0, 23}},
            {ClockMinute, {RW, I, 0, 59}},
            {ClockSecond, {RW, I, 0, 59}},
            {ClockYear, {RW, I, 2000, 2099}},
            {ClockMonth, {RW, I, 1, 12}},
            {ClockDay, {RW, I, 1, 31}},
            {BatteryVoltage, {R, T, 0, 0}},
            {CpuLoad, {R, I, 0, 0}},
            {CommitData, {W, I, 0, 1000}},
            {CommitFactory, {W, I, 0, 1000}},
            {SerialNumber, {RW, I, 0, 99999999}},
            {RemoteMode, {RW, I, 0, 1}},
            {DebugToPort, {RW, I, 0, 1}},
            {DebugTest, {W, I, -2147483647.0, 2147483647.0}},
        };
        // The calibration registers come as arrays, so they are added in loops; assigning through
        // operator[] replaces any literal entry that has the same number.
        for (int r : kCalibMeasFactor)
            m[r] = {RW, Re, 0.5, 1.5};
        for (int r : kCalibMeasShift)
            m[r] = {RW, Re, -1000, 1000};
        for (int r : kCalibEmulLow)
            m[r] = {RW, Re, -1000, 1000};
        for (int r : kCalibEmulHigh)
            m[r] = {RW, Re, -1000, 1000};
        for (int r : kCalibEmulShift)
            m[r] = {RW, Re, -1000, 1000};
        return m;
    }();
    return map;
}

bool WholeInt(const std::string& s, long long* v)
{
    if (s.empty()) return false;
    // A leading sign is skipped; a lone "-" or "+" is refused on the next line because no digit
    // follows it.
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    long long x = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        x = x * 10 + (s[i] - '0');
        // The cap at 10^11 stops the accumulator long before long long could overflow: a run of
        // twelve nines is refused after its twelfth digit instead of wrapping.
        if (x > 100000000000LL) return false;
    }
    *v = s[0] == '-' ? -x : x;
    return true;
}

bool WholeReal(const std::string& s, double* v)
{
    if (s.empty()) return false;
    double x = 0;
    // ScanDouble must consume every character, so trailing text such as "1.5x" fails; an infinity
    // or NaN is refused even when it parses in full.
    if (platform::ScanDouble(s.c_str(), &x) != int(s.size()) || !std::isfinite(x)) return false;
    *v = x;
    return true;
}

std::string Text(double v, int decimals)
{
    // Infinities are sent as "NaN" too, not only NaN itself.
    if (!std::isfinite(v)) return "NaN";
    return platform::FormatFixed(v, decimals);
}

} // namespace sim
