// The virtual calibrator: requests, the register reads and writes, the clock, the injected faults
// and the saved state. The physics are in physics.cpp, the HART transmitter in hartpeer.cpp and
// the register map in registertable.cpp.
#include "simulator/model.h"
#include "simulator/physics.h"
#include "simulator/registertable.h"

#include "link/frame.h"
#include "link/registers.h"
#include "platform/cnumber.h"
#include "polynoms/characteristics.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

using namespace devlink;

namespace sim {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (no time zone anywhere).
long long DaysFromCivil(long long y, int m, int d)
{
    // Shifts January and February to the end of the previous year, so the leap day falls last and
    // months run March to February. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Rounds the 400-year era toward minus infinity for years before 0, which plain integer
    // division would round toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: z = 0 gives 1970-01-01 and z = -1 gives 1969-12-31, with the same era
// rounding for negative days.
void CivilFromDays(long long z, int* y, int* m, int* d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2));
}

bool ValidClock(const ClockFields& c)
{
    // February is allowed 29 here and the leap test below refuses the 29th in other years:
    // 2100-02-29 fails, since 2100 divides by 100 but not by 400. The year itself has no range
    // check.
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > kDays[c.month - 1]) return false;
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    if (c.month == 2 && c.day == 29 && !leap) return false;
    return c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second >= 0 && c.second <= 59;
}

} // namespace

// Defaults are filled before LoadState, which only overwrites registers already present in
// m_settings and m_calibration; the committed copy is taken after loading, so working and
// committed calibration start equal.
Calibrator::Calibrator(World world, QString stateFile)
    : m_world(std::move(world)), m_stateFile(std::move(stateFile)), m_rng(m_world.seed)
{
    m_settings = {{Brightness, 51}, {BacklightOffTime, 30}, {CursorShown, 1},   {AutoOffTime, 0},
                  {BuzzerOn, 1},    {DecimalPlaces, 3},     {AveragingCount, 5}};
    // Measuring channels start with factor 1 and shift 0, and the emulation points start at their
    // nominal values, which makes EmulatedOutput's two-point map pass values through unchanged
    // until a calibration is written.
    for (int r : kCalibMeasFactor)
        m_calibration[r] = 1.0f;
    for (int r : kCalibMeasShift)
        m_calibration[r] = 0.0f;
    for (int r : kCalibEmulShift)
        m_calibration[r] = 0.0f;
    for (int i = 0; i < 5; ++i) {
        m_calibration[kCalibEmulLow[i]] = float(kNominalLow[i]);
        m_calibration[kCalibEmulHigh[i]] = float(kNominalHigh[i]);
    }
    // the clock starts at the host's wall time; from then on it has no zone
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // m_clockSetAt was taken when the members were initialised, so the running clock counts on
    // from about this moment.
    m_clock = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    LoadState();
    m_calibrationCommitted = m_calibration;
    // The reference instrument reports its unit as pending for this many reads after start, just
    // as after each ExtDeviceRestart write.
    m_extPending = m_world.referencePendingReads;
}

World Calibrator::GetWorld() const
{
    std::lock_guard lock(m_mutex);
    return m_world;
}

void Calibrator::SetWorld(const World& world)
{
    std::lock_guard lock(m_mutex);
    m_world = world;
}

bool Calibrator::Set(const std::string& name, double value)
{
    std::lock_guard lock(m_mutex);
    const double t = Seconds();
    // keep the drift going around the new level
    auto rebase = [t](Drift& d, double v) { d.base = v - (d.At(t) - d.base); };
    if (name == "process-temp")
        rebase(m_world.processTemp, value);
    else if (name == "process-pressure")
        rebase(m_world.processPressure, value);
    else if (name == "ambient")
        rebase(m_world.ambient, value);
    else if (name == "reference-type")
        m_world.referenceType = int(value);
    else if (name == "reference-unit")
        m_world.referenceUnit = int(value);
    else if (name == "relay1")
        m_world.relay1Threshold = value;
    else if (name == "relay2")
        m_world.relay2Threshold = value;
    else if (name == "noise")
        m_world.noise = value;
    else if (name == "hart-delay")
        m_world.hartDelayMs = int(value);
    else if (name == "source-mv")
        m_world.source[0] = value;
    else if (name == "source-ma")
        m_world.source[1] = value;
    else if (name == "source-ohm")
        m_world.source[2] = value;
    else if (name == "source-v")
        m_world.source[3] = value;
    else if (name == "input-error-pct")
        m_world.inputErrorPct = value;
    else if (name == "input-offset")
        m_world.inputOffset = value;
    else {
        // hidden channel errors: "meas-mv-gain", "emul-ohm-offset", ...
        for (int i = 0; i < 5; ++i)
            for (const char* part : {"gain", "offset"}) {
                // Only the first letter tells gain from offset. A name that matches none of the
                // five channels in either family returns false and changes nothing.
                const bool gain = part[0] == 'g';
                if (name == std::string("meas-") + kMeasChannelNames[i] + "-" + part) {
                    (gain ? m_world.measError[i].gain : m_world.measError[i].offset) = value;
                    return true;
                }
                if (name == std::string("emul-") + kEmulChannelNames[i] + "-" + part) {
                    (gain ? m_world.emulError[i].gain : m_world.emulError[i].offset) = value;
                    return true;
                }
            }
        return false;
    }
    return true;
}

void Calibrator::InjectDeviceError(int reg, int code)
{
    std::lock_guard lock(m_mutex);
    if (code == 0)
        m_errors.erase(reg);
    else
        m_errors[reg] = code;
}

void Calibrator::InjectSilentOnce(int reg)
{
    std::lock_guard lock(m_mutex);
    ++m_silentOnce[reg];
}

void Calibrator::InjectDeviceErrorOnce(int reg, int code)
{
    std::lock_guard lock(m_mutex);
    if (code == 0)
        m_errorsOnce.erase(reg);
    else
        m_errorsOnce[reg] = code;
}

void Calibrator::ClearDeviceErrors()
{
    std::lock_guard lock(m_mutex);
    m_errors.clear();
    m_silentOnce.clear();
    m_errorsOnce.clear();
}

void Calibrator::SetClock(const ClockFields& fields)
{
    std::lock_guard lock(m_mutex);
    m_clock = fields;
    m_clockSetAt = std::chrono::steady_clock::now();
}

ClockFields Calibrator::Clock() const
{
    std::lock_guard lock(m_mutex);
    return RunningClock();
}

ClockFields Calibrator::RunningClock() const
{
    // fields that form no date stand still, as the instrument's clock cannot run them
    if (!ValidClock(m_clock)) return m_clock;
    // Time since the last SetClock or clock-register write is added to the stored fields, which
    // themselves stay as written while time passes.
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_clockSetAt)
            .count();
    const ClockFields& c = m_clock;
    long long t =
        DaysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second + elapsed;
    // Integer division truncates toward zero, so a moment before 1970 leaves a negative remainder
    // that is moved into the previous day. For t = -1, days 0 and sod -1 become days -1 and sod
    // 86399, which is 1969-12-31 23:59:59.
    long long days = t / 86400, sod = t % 86400;
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    ClockFields out;
    CivilFromDays(days, &out.year, &out.month, &out.day);
    out.hour = int(sod / 3600);
    out.minute = int(sod / 60 % 60);
    out.second = int(sod % 60);
    return out;
}

void Calibrator::SetRaw(int reg, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_raw[reg] = text;
}

void Calibrator::ClearRaw(int reg)
{
    std::lock_guard lock(m_mutex);
    m_raw.erase(reg);
}

Calibrator::Snapshot Calibrator::State() const
{
    std::lock_guard lock(m_mutex);
    return {m_remoteMode, m_measMode, m_emulKind, m_autoCj,   m_hartModem,  m_extRestarts,
            m_emulValue,  m_cjTemp,   m_serial,   m_settings, m_calibration};
}

std::vector<std::string> Calibrator::Writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

Reply Calibrator::Handle(const std::string& request)
{
    // Every field, the last one included, must end with ';': "1;37;22;" gives 1, 37 and 22. Text
    // after the last ';' or fewer than two fields answers code 2.
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t i = 0; i < request.size(); ++i)
        if (request[i] == ';') {
            f.push_back(request.substr(start, i - start));
            start = i + 1;
        }
    if (start != request.size() || f.size() < 2) return {"", 2};
    long long address = 0, command = 0;
    // The address is only checked to be a whole number; its value selects nothing. Parsing touches
    // no member, so the lock is taken only afterwards.
    if (!WholeInt(f[0], &address) || !WholeInt(f[1], &command)) return {"", 2};

    std::lock_guard lock(m_mutex);
    long long a = 0, b = 0;
    // Silent replies are consumed before any other check, the field count included, and only for
    // single register reads and writes. Each such access uses one count, and the entry is removed
    // at zero.
    if ((command == CmdReadRegister || command == CmdWriteRegister) && f.size() >= 3 && WholeInt(f[2], &a)) {
        auto silent = m_silentOnce.find(int(a));
        if (silent != m_silentOnce.end()) {
            if (--silent->second <= 0) m_silentOnce.erase(silent);
            return {"", 0, true};
        }
    }
    switch (command) {
    case CmdIdentify:
        if (f.size() != 2) return {"", 2};
        return {kIdentifyReply};
    case CmdReadRegister:
        if (f.size() != 3 || !WholeInt(f[2], &a)) return {"", 2};
        return Read(int(a));
    case CmdWriteRegister:
        if (f.size() != 4 || !WholeInt(f[2], &a)) return {"", 2};
        return Write(int(a), f[3]);
    case CmdReadBlock:
        if (f.size() != 4 || !WholeInt(f[2], &a) || !WholeInt(f[3], &b)) return {"", 2};
        return BlockRead(int(a));
    case CmdWriteBlock:
        if (f.size() != 5 || !WholeInt(f[2], &a) || !WholeInt(f[3], &b)) return {"", 2};
        return BlockWrite(int(a), int(b), f[4]);
    // A number that is no known command answers code 1.
    default:
        return {"", 1};
    }
}

// What every register access answers first: an unknown register, then an injected device error
// (for ever or once). Nothing when the access goes on.
std::optional<Reply> Calibrator::Refusal(int reg)
{
    // Order matters: an unknown register answers 3 before any injection, and a permanent error
    // hides a once error, which then stays queued until the permanent one is removed.
    if (!Registers().count(reg)) return Reply{"", 3};
    if (auto e = m_errors.find(reg); e != m_errors.end()) return Reply{"", e->second};
    if (auto e = m_errorsOnce.find(reg); e != m_errorsOnce.end()) {
        const int code = e->second;
        m_errorsOnce.erase(e);
        return Reply{"", code};
    }
    return std::nullopt;
}

Reply Calibrator::Read(int reg)
{
    if (auto refused = Refusal(reg)) return *refused;
    // A raw preset is checked after the refusals, so injected errors still win over it, and it
    // takes precedence over every computed value below.
    if (auto raw = m_raw.find(reg); raw != m_raw.end()) return {raw->second};
    const double t = Seconds();
    switch (reg) {
    case MeasuredValue: {
        bool over = false;
        const double v = Measure(&over);
        if (over) return {"", 6};
        return {Text(v, 5)};
    }
    case CompensatorValue: {
        // the compensator's Pt100 sits at the terminals (ambient) and is read through the channel's
        // own error; the calibrator adds its stored compensator shift (Ohm) to that resistance, so
        // the reading holds the shift and a calibration corrects on top of it
        double r = 100;
        polynoms::TempToEl(0, m_world.ambient.At(t), &r);
        r += Noise(m_world.noise * 100);
        const ChannelError& e = m_world.measError[ChanCompensator];
        r = r * (1 + e.gain) + e.offset + m_calibration.at(kCalibMeasShift[ChanCompensator]);
        return {Text(r, 4)};
    }
    case ExtDeviceType:
        return {std::to_string(m_world.referenceType)};
    case ExtDeviceUnit:
        if (m_world.referenceType == ExtNone) return {"", 14};
        // Each read during the pending window uses one count; at zero the real unit is read. A
        // reference thermometer always reports unit 0.
        if (m_extPending > 0) {
            --m_extPending;
            return {std::to_string(kExtDeviceUnitPending)};
        }
        return {std::to_string(m_world.referenceType == ExtReferenceThermometer ? 0 : m_world.referenceUnit)};
    case ExtDeviceValue:
        if (m_world.referenceType == ExtNone) return {"", 14};
        return {Text(ReferenceValue(), 4)};
    case Relay1State:
    case Relay2State: {
        const double th = reg == Relay1State ? m_world.relay1Threshold : m_world.relay2Threshold;
        bool over = false;
        const double v = Measure(&over);
        // A non-finite threshold or reading keeps the relay at 0. A reading flagged out of range
        // still switches the relay as long as it is finite.
        return {std::isfinite(th) && std::isfinite(v) && v >= th ? "1" : "0"};
    }
    case BatteryVoltage:
        // The battery falls 0.0001 V per second since start: after 1000 s it reads 3.80.
        return {Text(3.9 - 0.0001 * t, 2)};
    case CpuLoad:
        // Load is 12 plus the truncated magnitude of a noise sample of sigma 3, so it never reads
        // below 12.
        return {std::to_string(12 + int(std::fabs(Noise(3))))};
    case SerialNumber:
        return {m_serial};
    case RemoteMode:
        return {std::to_string(m_remoteMode)};
    case DebugToPort:
        return {std::to_string(m_debugToPort)};
    case MeasMode:
        return {std::to_string(m_measMode)};
    case EmulSignalKind:
        return {std::to_string(m_emulKind)};
    case EmulValue:
        return {Text(m_emulValue, 6)};
    case AutoColdJunction:
        return {std::to_string(m_autoCj)};
    case ColdJunctionTemp:
        return {Text(m_cjTemp, 6)};
    case HartModem:
        return {std::to_string(m_hartModem)};
    case ClockHour:
    case ClockMinute:
    case ClockSecond:
    case ClockYear:
    case ClockMonth:
    case ClockDay: {
        const ClockFields c = RunningClock();
        const int v[6] = {c.hour, c.minute, c.second, c.year, c.month, c.day};
        // Indexing by reg - ClockHour requires the six clock registers to be numbered
        // consecutively in this order.
        return {std::to_string(v[reg - ClockHour])};
    }
    default:
        break;
    }
    // Registers not handled above fall back to stored settings, then to calibration values. Any
    // other known register is unreadable and answers 17.
    if (auto s = m_settings.find(reg); s != m_settings.end()) return {std::to_string(s->second)};
    if (auto c = m_calibration.find(reg); c != m_calibration.end()) return {Text(c->second, 6)};
    return {"", 17}; // write-only command registers
}

Reply Calibrator::Write(int reg, const std::string& value)
{
    if (auto refused = Refusal(reg)) return *refused;
    const RegInfo& info = Registers().at(reg);
    // A register without write access answers 4 before its value is parsed.
    if (!(info.access & RegInfo::W)) return {"", 4};
    double v = 0;
    long long iv = 0;
    // For example "5.000000" is taken as 5, while "5.5" answers 2 for an integer register.
    if (info.type == RegInfo::I) {
        // integer registers also take a real written with six decimals, when it is whole
        if (WholeInt(value, &iv))
            v = double(iv);
        else if (WholeReal(value, &v) && v == std::floor(v))
            iv = (long long)v;
        else
            return {"", 2};
    } else if (!WholeReal(value, &v)) {
        return {"", 2};
    }
    // The register map's range applies to every register; some cases below narrow it further.
    if (v < info.min || v > info.max) return {"", 6};
    // Only writes that passed parsing and the range check are logged. At 1001 entries the oldest
    // is dropped, so the log keeps the last 1000.
    m_writes.push_back(std::to_string(reg) + "=" + value);
    if (m_writes.size() > 1000) m_writes.erase(m_writes.begin());
    // Any write that reaches this point ends a raw read preset for the register, even if a check
    // below then refuses the value.
    m_raw.erase(reg);
    // For real registers iv stays 0, so n only carries meaning for integer registers.
    const int n = int(iv);
    switch (reg) {
    case EmulSignalKind:
        if (n == 19 && m_calibPoint < 0) { /* the calibration channel */
        }
        m_emulKind = n;
        // Choosing a kind leaves calibration-point emulation and counts as emulating until
        // MeasMode is set to MeasStop.
        m_calibPoint = -1;
        m_emulating = true;
        return {};
    case EmulValue: {
        double lo, hi;
        // Zero is always accepted. Otherwise the value must lie within the current kind's limits:
        // 30 for the mA kind (0..25) answers 6. Kinds without limits accept any value in the
        // register's range.
        if (v != 0 && EmulLimits(m_emulKind, &lo, &hi) && (v < lo || v > hi)) return {"", 6};
        m_emulValue = float(v);
        m_calibPoint = -1;
        return {};
    }
    case AutoColdJunction:
        m_autoCj = n;
        return {};
    case ColdJunctionTemp:
        m_cjTemp = float(v);
        return {};
    case CalibEmulMax:
    case CalibEmulMin:
        // n names a channel by its calibration code; EmulatedOutput looks it up in
        // kCalibChannelCode and outputs that channel's nominal low or high point.
        if (n != 0 && n != 1 && n != 3 && n != 4 && n != 5) return {"", 6};
        m_calibPoint = n;
        m_calibPointMax = reg == CalibEmulMax;
        return {};
    case MeasMode:
        m_measMode = n;
        if (n == MeasStop) m_emulating = false; // the output ends with the mode
        return {};
    case ExtDeviceRestart:
        m_extPending = m_world.referencePendingReads;
        ++m_extRestarts;
        return {};
    case HartModem:
        m_hartModem = n;
        // Switching the modem off drops any HART response still waiting to be read.
        if (!n) m_hartResponse.clear();
        return {};
    case BacklightOffTime:
        // Only the listed times are valid, which is narrower than the register's range.
        if (n != 0 && n != 5 && n != 30 && n != 60 && n != 300) return {"", 6};
        m_settings[reg] = n;
        return {};
    case AutoOffTime:
        if (n != 0 && n != 5 && n != 30 && n != 60) return {"", 6};
        m_settings[reg] = n;
        return {};
    case SaveConfig:
        SaveState();
        return {};
    case ClockHour:
    case ClockMinute:
    case ClockSecond:
    case ClockYear:
    case ClockMonth:
    case ClockDay: {
        // one field changes; the others run on from where they were (no carry, no zone)
        m_clock = RunningClock();
        int* fields[6] = {&m_clock.hour, &m_clock.minute, &m_clock.second,
                          &m_clock.year, &m_clock.month,  &m_clock.day};
        *fields[reg - ClockHour] = n;
        m_clockSetAt = std::chrono::steady_clock::now();
        return {};
    }
    case CommitData:
        if (n == kCommitCalibration) {
            // Only this commit copies the working calibration into the committed set that
            // SaveState stores. Calibration writes that are not committed are lost on restart.
            m_calibrationCommitted = m_calibration;
            SaveState();
            return {};
        }
        if (n == kCommitSerialStart) {
            m_serialArmed = true;
            return {};
        }
        return {"", 12};
    case CommitFactory:
        if (n != kCommitSerialFinish) return {"", 12};
        // A serial is taken only after CommitData armed it and a SerialNumber write left a pending
        // value. Both are reset after use, so each change needs the full sequence; otherwise the
        // reply is code 15.
        if (!m_serialArmed || m_pendingSerial < 0) return {"", 15};
        m_serial = std::to_string(m_pendingSerial);
        m_serialArmed = false;
        m_pendingSerial = -1;
        SaveState();
        return {};
    case SerialNumber:
        // Stored only as pending: reads keep returning the current serial until CommitFactory.
        m_pendingSerial = n;
        return {};
    case RemoteMode:
        m_remoteMode = n;
        return {};
    case DebugToPort:
        m_debugToPort = n;
        return {};
    case DebugTest:
        return {};
    default:
        break;
    }
    if (m_settings.count(reg)) {
        m_settings[reg] = n;
        return {};
    }
    if (m_calibration.count(reg)) {
        m_calibration[reg] = float(v);
        return {};
    }
    return {"", 16};
}

void Calibrator::SaveState() const
{
    // An empty path means the instance keeps no state between runs.
    if (m_stateFile.isEmpty()) return;
    QSettings s(m_stateFile, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("settings"));
    for (const auto& [reg, v] : m_settings)
        s.setValue(QString::number(reg), v);
    s.endGroup();
    s.setValue(QStringLiteral("device/serial"), QString::fromStdString(m_serial));
    s.beginGroup(QStringLiteral("calibration"));
    // The committed calibration is saved, not the working values.
    for (const auto& [reg, v] : m_calibrationCommitted)
        s.setValue(QString::number(reg), double(v));
    s.endGroup();
    s.sync();
}

void Calibrator::LoadState()
{
    if (m_stateFile.isEmpty()) return;
    QSettings s(m_stateFile, QSettings::IniFormat);
    // Only registers already in the maps are read, so other keys in the file are ignored. A
    // setting that is not an integer or is outside its register's range keeps its default.
    for (auto& [reg, v] : m_settings) {
        bool ok = false;
        const int x = s.value(QStringLiteral("settings/") + QString::number(reg)).toInt(&ok);
        const RegInfo& info = Registers().at(reg);
        if (ok && x >= info.min && x <= info.max) v = x;
    }
    const QString serial = s.value(QStringLiteral("device/serial")).toString();
    // An empty serial, or one of 40 or more characters, keeps the current one.
    if (!serial.isEmpty() && serial.size() < 40) m_serial = serial.toStdString();
    for (auto& [reg, v] : m_calibration) {
        bool ok = false;
        const double x = s.value(QStringLiteral("calibration/") + QString::number(reg)).toDouble(&ok);
        // Non-numeric or non-finite calibration values keep the constructor's defaults.
        if (ok && std::isfinite(x)) v = float(x);
    }
}

} // namespace sim
