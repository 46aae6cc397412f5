/*
 * Reads, writes, backs up and restores the calibrator's calibration registers over a
 * devlink::TInterface, and does the arithmetic the calibration page needs. CalibrationMeasurement
 * keeps a measuring flag and channel that Start sets, Tick reads on each timer tick and Stop
 * clears. CalibrationWriter runs each write as backup, write, commit and read-back, taking one
 * backup per serial number and asking the page through callbacks whether the link is still up and
 * whether to write without a backup. The backup functions share one register order,
 * CalibrationRegisters, and one INI layout, so a saved file loads and writes back register for
 * register.
 */
#include "device/calibration.h"

#include "base/numbers.h"
#include "link/frame.h"
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "platform/language.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

namespace device {
namespace {

// Section names of the backup INI; saving and loading must use the same ones.
const QString kDevice = QStringLiteral("device");
const QString kCalibration = QStringLiteral("calibration");

/// An exchange result that means the link is gone: the link-lost reaction has run for it (a device
/// error is the calibrator's answer, the value refused or the register not there: the link itself
/// is fine).
bool LostLink(int result)
{
    // Zero is success; a device error or a conversion error leaves the link in place, and every
    // other nonzero result counts as lost.
    return result != 0 && !devlink::IsExchange(result, devlink::Exchange::DeviceError) &&
           result != devlink::kConversionError;
}

std::optional<double> Number(QStringView text)
{
    // Unlike ShiftValue, text after the number is allowed here; only a missing or non-finite
    // number gives none.
    if (!sensors::TextHasNumber(text)) return std::nullopt;
    double v = 0;
    if (sensors::ScanFloat(text.trimmed(), &v) == 0 || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

std::optional<double> CalibFactor(QStringView sample, QStringView factor, QStringView measured)
{
    const auto s = Number(sample), k = Number(factor), m = Number(measured);
    if (!s || !k || !m || *m == 0) return std::nullopt;
    // Example: sample 10, factor 1 and measured 9.98 give 10 × 1 / 9.98 ≈ 1.002004.
    return *s * *k / *m;
}

QString CalibFactorText(double factor)
{
    return QString::number(factor, 'g', 15);
}

QString ProposedCompensatorShift(const sensors::TPolynoms& lib, QStringView refTemp, QStringView reading,
                                 double storedShift)
{
    // the reference is typed: a text with more than a number in it is a typo, not a temperature
    const QStringView ref = refTemp.trimmed();
    double t = 0;
    // The whole trimmed text must be the number: "21.5" passes, while "21.5C" gives an empty
    // result.
    if (ref.isEmpty() || sensors::ScanFloat(ref, &t) != ref.size() || !std::isfinite(t)) return {};
    const auto read = Number(reading);
    if (!read || !std::isfinite(storedShift)) return {};
    const float refOhm = lib.GradToEl(kCompensatorCharacteristic, float(t));
    // Example: a stored shift of 0.5, a library resistance of 107.8 Ohm at t and a reading of
    // 108.0 propose 0.5 + 107.8 - 108.0 = 0.3.
    return sensors::CompactText(storedShift + double(refOhm) - *read);
}

int CalibrationMeasurement::Start(int channel, int averages)
{
    // Cleared first, so a rejected channel or a failed write leaves the cycle stopped.
    m_measuring = false;
    // Channels 0 to 4 index the five entries of kMeasChannels.
    if (!m_link || channel < 0 || channel > 4) return -1;
    int r = m_link->WriteRegisterInt(devlink::AveragingCount, averages);
    // The mode is written only after the averaging count was accepted; the first failure is
    // returned.
    if (r == 0) r = m_link->WriteRegisterInt(devlink::MeasMode, kMeasChannels[channel].measMode);
    if (r != 0) return r;
    m_channel = channel;
    m_measuring = true;
    return 0;
}

int CalibrationMeasurement::Stop(bool tellDevice)
{
    m_measuring = false;
    if (!tellDevice || !m_link) return 0;
    return m_link->WriteRegisterInt(devlink::MeasMode, devlink::MeasStop);
}

CalibrationMeasurement::Reading CalibrationMeasurement::Tick()
{
    Reading out;
    if (!m_measuring || !m_link) {
        out.result = -1;
        return out;
    }
    out.result = m_link->ReadRegister(kMeasChannels[m_channel].valueReg);
    if (out.result != 0) return out;
    out.text = m_link->ReplyText();
    // v stays NaN when the reply does not convert, so a non-numeric reply never reads as 0.
    float v = NAN;
    devlink::TInterface::ConvertReal(m_link->ReplyData(), &v);
    out.value = v;
    return out;
}

CalibrationValues ReadCalibrationValues(devlink::TInterface& link, const std::vector<int>& regs)
{
    CalibrationValues out;
    for (int reg : regs) {
        out.result = link.ReadRegister(reg);
        // On failure, values holds what was read before the failing register.
        if (out.result != 0) break;
        out.values.push_back(link.ReplyText());
    }
    return out;
}

std::optional<double> ShiftValue(QStringView text)
{
    const QStringView t = text.trimmed();
    double v = 0;
    if (t.isEmpty() || sensors::ScanFloat(t, &v) != t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

int EmulateCalibrationPoint(devlink::TInterface& link, const EmulChannel& channel, bool max)
{
    return link.WriteRegisterInt(max ? devlink::CalibEmulMax : devlink::CalibEmulMin, channel.code);
}

int EmulateTestValue(devlink::TInterface& link, const EmulChannel& channel, const QString& value)
{
    const int r = link.WriteRegisterFromText(devlink::EmulSignalKind, QString::number(channel.emulKind));
    if (r != 0) return r;
    return link.WriteRegisterFromText(devlink::EmulValue, value);
}

QString DeviceSerial(const devlink::TInterface& link)
{
    return platform::FromCp1251(std::string_view(link.DeviceSerialNumber()));
}

bool CalibrationWriter::Down(int result) const
{
    return LostLink(result) || (m_linkUp && !m_linkUp());
}

CalibrationWriter::Backup CalibrationWriter::EnsureBackup(devlink::TInterface& link, int* result)
{
    const QString serial = DeviceSerial(link);
    // One backup per serial for the life of this writer; a calibrator reconnected under the same
    // serial is not backed up again.
    if (m_backedUp.count(serial) != 0) return Backup::Ready;
    CalibrationBackup backup;
    const int r = ReadCalibration(link, &backup);
    if (result) *result = r;
    if (Down(r)) return Backup::LinkLost; // the link-lost reaction has told the user
    QString error;
    // A failed read skips saving; why then carries the read failure instead of a save error.
    const QString path = r == 0 ? SaveCalibrationBackup(backup, m_backupDir, &error) : QString();
    if (path.isEmpty()) {
        const QString why = r == 0 ? error : platform::Tr(QStringLiteral("калибровка не считана"));
        // Without a callback, or when it answers false, the write is declined and nothing is sent.
        if (!m_withoutBackup || !m_withoutBackup(why)) return Backup::Declined;
    }
    // Recorded even when the user chose to go on without a backup, so the question is not asked
    // again for this calibrator.
    m_backedUp.insert(serial);
    // The question may have taken time, so the page's link flag is checked once more.
    return Down(0) ? Backup::LinkLost : Backup::Ready;
}

CalibrationWrite CalibrationWriter::Write(devlink::TInterface& link, int reg, const QString& value,
                                          const CalibrationSequence& how)
{
    CalibrationWrite out;
    // notes the step's result; false when the sequence must stop for a lost link
    const auto done = [&](CalibrationStep step, int r) {
        // Only the first failure is kept: result and failedAt point at the earliest failing step.
        if (r != 0 && out.result == 0) {
            out.result = r;
            out.failedAt = step;
        }
        if (Down(r)) out.linkLost = true;
        return !out.linkLost;
    };
    const auto before = [&](CalibrationStep step) {
        if (how.before) how.before(step);
        // Passing 0 checks only the page's link flag, which the callback may have changed.
        return done(step, 0);
    };
    const auto commit = [&] {
        if (!before(CalibrationStep::Commit)) return false;
        const int r = link.WriteRegisterInt(devlink::CommitData, devlink::kCommitCalibration);
        out.committed = r == 0;
        return done(CalibrationStep::Commit, r);
    };
    const auto readBack = [&] {
        if (!before(CalibrationStep::ReadBack)) return false;
        const int r = link.ReadRegister(reg);
        if (r == 0) {
            out.readBack = true;
            out.value = link.ReplyText();
        }
        // A failed read-back returns false, so with readBackFirst the commit is skipped even when
        // the link is fine.
        return done(CalibrationStep::ReadBack, r) && r == 0;
    };

    int r = 0;
    switch (EnsureBackup(link, &r)) {
    case Backup::Ready:
        break;
    case Backup::Declined:
        out.noBackup = true;
        return out;
    case Backup::LinkLost:
        // Records the failed read's result, if any, with Backup as its step.
        done(CalibrationStep::Backup, r);
        out.linkLost = true;
        return out;
    }
    r = link.WriteRegisterFromText(reg, value);
    if (!done(CalibrationStep::Write, r)) return out;
    // A refused value stops here unless goOnWhenRefused is set; a conversion error or any other
    // failure always stops.
    if (r != 0 && !(devlink::IsExchange(r, devlink::Exchange::DeviceError) && how.goOnWhenRefused)) return out;
    if (how.readBackFirst) {
        if (readBack()) commit();
        return out;
    }
    // commit returns true after a refused commit while the link is up, so the read-back still
    // runs.
    if (commit() && how.readBack) readBack();
    return out;
}

std::vector<int> CalibrationRegisters()
{
    std::vector<int> regs;
    // Order: all measurement factors, all shifts, then low, high and shift per emulation channel;
    // backups, loading and restoring all follow it.
    for (int r : devlink::kCalibMeasFactor)
        regs.push_back(r);
    for (int r : devlink::kCalibMeasShift)
        regs.push_back(r);
    for (const EmulChannel& c : kEmulChannels) {
        regs.push_back(c.low);
        regs.push_back(c.high);
        regs.push_back(c.shift);
    }
    return regs;
}

int ReadCalibration(devlink::TInterface& link, CalibrationBackup* backup)
{
    // Cleared first; after a failed read the backup holds the registers read before it.
    backup->values.clear();
    backup->serial = platform::FromCp1251(std::string_view(link.DeviceSerialNumber()));
    backup->taken = QDateTime::currentDateTime();
    for (int reg : CalibrationRegisters()) {
        const int r = link.ReadRegister(reg);
        if (r != 0) return r;
        backup->values.emplace_back(reg, link.ReplyText());
    }
    return 0;
}

QString CalibrationBackupDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lorikws/calibration");
}

QString SaveCalibrationBackup(const CalibrationBackup& backup, const QString& dir, QString* error)
{
    if (!QDir().mkpath(dir)) {
        if (error) *error = platform::Tr(QStringLiteral("папка не может быть создана: %1")).arg(dir);
        return {};
    }
    QString serial = backup.serial.isEmpty() ? QStringLiteral("unknown") : backup.serial;
    // Characters other than letters, digits and '-' become '_', so serial "12/34" names the file
    // 12_34-<date>.ini.
    for (QChar& c : serial)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-')) c = QLatin1Char('_');
    const QString stem =
        dir + QLatin1Char('/') + serial + QLatin1Char('-') + backup.taken.date().toString(Qt::ISODate);
    QString path = stem + QStringLiteral(".ini");
    // An existing file is never overwritten: the second backup of a serial on one day becomes
    // …-2.ini, the third …-3.ini.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".ini");
    platform::IniFile ini;
    ini.SetValue(kDevice, QStringLiteral("serial"), backup.serial);
    ini.SetValue(kDevice, QStringLiteral("date"), backup.taken.toString(Qt::ISODate));
    for (const auto& [reg, value] : backup.values)
        ini.SetValue(kCalibration, QString::number(reg), value);
    int failure = 0;
    if (!ini.Save(path, &failure)) {
        if (error) *error = platform::FileErrorText(failure) + QStringLiteral(": ") + path;
        return {};
    }
    return path;
}

bool LoadCalibrationBackup(const QString& path, CalibrationBackup* backup, QString* error)
{
    platform::IniFile ini;
    if (!ini.Load(path)) {
        if (error) *error = platform::Tr(QStringLiteral("файл не читается: %1")).arg(path);
        return false;
    }
    // Filled in a local and moved out only on success, so a failed load leaves *backup unchanged.
    CalibrationBackup b;
    b.serial = ini.Value(kDevice, QStringLiteral("serial"));
    b.taken = QDateTime::fromString(ini.Value(kDevice, QStringLiteral("date")), Qt::ISODate);
    // Only the known registers are read, in CalibrationRegisters order; a missing key reads as
    // empty and fails the check.
    for (int reg : CalibrationRegisters()) {
        const QString value = ini.Value(kCalibration, QString::number(reg)).trimmed();
        double v = 0;
        if (sensors::ScanFloat(value, &v) != value.size() || value.isEmpty() || !std::isfinite(v)) {
            if (error)
                *error = platform::Tr(QStringLiteral("регистр %1: не число: \"%2\"")).arg(reg).arg(value);
            return false;
        }
        b.values.emplace_back(reg, value);
    }
    *backup = std::move(b);
    return true;
}

int WriteCalibration(devlink::TInterface& link, const CalibrationBackup& backup)
{
    for (const auto& [reg, value] : backup.values) {
        const int r = link.WriteRegisterFromText(reg, value);
        // The first refused write stops the restore before CommitData is sent.
        if (r != 0) return r;
    }
    return link.WriteRegisterInt(devlink::CommitData, devlink::kCommitCalibration);
}

int VerifyCalibration(devlink::TInterface& link, const CalibrationBackup& backup, std::vector<int>* differing)
{
    differing->clear();
    for (const auto& [reg, value] : backup.values) {
        float now = NAN;
        const int r = link.ReadRegisterReal(reg, &now);
        // The link's LastResult is preferred when it holds a failure.
        if (r != 0) return link.LastResult() != 0 ? link.LastResult() : r;
        double want = 0;
        sensors::ScanFloat(value, &want);
        // the calibrator keeps 32-bit reals and the link writes six decimals
        if (!(std::fabs(double(now) - want) <= 1e-6 + 1e-6 * std::fabs(want))) differing->push_back(reg);
    }
    return 0;
}

} // namespace device
