// Calibration of the calibrator's own channels: the channel tables, the factor arithmetic, the
// measuring cycle of the measurement sub-page, the register work of the calibration page (the
// values read into its fields, the test emulations, every calibration write with its commit and
// read-back), and the backup of every calibration register.
#pragma once

#include "link/interface.h"
#include "sensors/polynoms.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace device {

/// An emulation (output) channel: tab caption, channel code for CalibEmulMin/Max, its three
/// calibration registers and the signal kind of its test emulation.
struct EmulChannel {
    const char* caption;
    int code;
    int low, high, shift;
    int emulKind;
};

inline constexpr EmulChannel kEmulChannels[5] = {
    {"Напряжение (мВ)", devlink::kCalibChannelCode[0], devlink::kCalibEmulLow[0], devlink::kCalibEmulHigh[0],
     devlink::kCalibEmulShift[0], devlink::EmulVoltageMv},
    {"Ток (мА)", devlink::kCalibChannelCode[1], devlink::kCalibEmulLow[1], devlink::kCalibEmulHigh[1],
     devlink::kCalibEmulShift[1], devlink::EmulCurrentMa},
    {"Сопротивление (Ом)", devlink::kCalibChannelCode[2], devlink::kCalibEmulLow[2],
     devlink::kCalibEmulHigh[2], devlink::kCalibEmulShift[2], devlink::EmulResistanceOhm},
    {"Напряжение (В)", devlink::kCalibChannelCode[3], devlink::kCalibEmulLow[3], devlink::kCalibEmulHigh[3],
     devlink::kCalibEmulShift[3], devlink::EmulVoltageV},
    {"Сопротивление (УСО)", devlink::kCalibChannelCode[4], devlink::kCalibEmulLow[4],
     devlink::kCalibEmulHigh[4], devlink::kCalibEmulShift[4], devlink::EmulCalibUso},
};

/// A measuring (input) channel: tab caption, measurement mode, factor register (-1: none), shift
/// register and the register read while measuring.
struct MeasChannel {
    const char* caption;
    int measMode;
    int factor, shift;
    int valueReg;
};

inline constexpr int kCompensatorTab = 4;
inline constexpr MeasChannel kMeasChannels[5] = {
    {"Напряжение (мВ)", devlink::MeasVoltageMv, devlink::kCalibMeasFactor[0], devlink::kCalibMeasShift[0],
     devlink::MeasuredValue},
    {"Ток (мА)", devlink::MeasCurrentMa, devlink::kCalibMeasFactor[1], devlink::kCalibMeasShift[1],
     devlink::MeasuredValue},
    {"Сопротивление (Ом)", devlink::MeasResistanceOhm, devlink::kCalibMeasFactor[2],
     devlink::kCalibMeasShift[2], devlink::MeasuredValue},
    {"Напряжение (В)", devlink::MeasVoltageV, devlink::kCalibMeasFactor[3], devlink::kCalibMeasShift[3],
     devlink::MeasuredValue},
    {"компенсатор", devlink::MeasMvCompensated, -1, devlink::kCalibMeasShift[4], devlink::CompensatorValue},
};

/// The new factor S × K / M from the sample S, the current factor K and the measured value M, in
/// double; none when a text holds no number (empty, "<<<.<<<") or M is 0.
std::optional<double> CalibFactor(QStringView sample, QStringView factor, QStringView measured);
/// The factor as the page shows it: 15 significant digits.
QString CalibFactorText(double factor);
/// The characteristic of the compensator's sensor: a Pt100 (library code 0), as the calibrator
/// converts the compensator's resistance to the cold-junction temperature.
inline constexpr int kCompensatorCharacteristic = 0;
/// The value for the compensator's shift register that makes the compensator read the resistance
/// of its Pt100 at the junction's true temperature `refTemp` (°C, typed from a reference
/// thermometer). The calibrator adds the stored shift to the resistance it reads, so `reading`
/// (Ohm) already holds `storedShift`: the new value is storedShift + R(refTemp) - reading, shown
/// as CompactText. Empty when `refTemp` is not wholly a number or `reading` holds none (nothing to
/// propose); "<<<.<<<" when the characteristic gives no resistance (library missing, temperature
/// outside the Pt100's range).
QString ProposedCompensatorShift(const sensors::TPolynoms& lib, QStringView refTemp, QStringView reading,
                                 double storedShift);
/// A compensator shift above this (Ohm, about 13 °C of a Pt100) is asked about before it is
/// written: a shift that large would move every thermocouple reading.
inline constexpr double kPlausibleCompensatorShift = 5.0;

/// The measuring cycle of the measurement sub-page: started on a channel, ticked by the page's
/// timer, stopped by the user, a change of tab or sub-page, or a link loss.
class CalibrationMeasurement {
public:
    explicit CalibrationMeasurement(devlink::TInterface* link = nullptr) : m_link(link) {}
    void SetLink(devlink::TInterface* link) { m_link = link; }

    /// AveragingCount := averages, then MeasMode := the channel's mode. Returns 0 (measuring from
    /// then on) or the failing result (not measuring).
    int Start(int channel, int averages);
    /// Ends measuring; MeasMode := -1 when `tellDevice`. Returns the result of that write (0 when none).
    int Stop(bool tellDevice);
    bool Measuring() const { return m_measuring; }
    int Channel() const { return m_channel; }

    struct Reading {
        int result = 0;   ///< the exchange result (-4 device error: the value is missing)
        QString text;     ///< the reply text on 0
        double value = 0; ///< the reply as a number on 0 (NaN when it is not one)
    };
    /// One tick: reads the channel's value register. Nothing is sent when not measuring (result -1).
    Reading Tick();

private:
    devlink::TInterface* m_link;
    bool m_measuring = false;
    int m_channel = 0;
};

/// The calibration registers `regs` read in order, as the calibrator gives them.
struct CalibrationValues {
    int result = 0;              ///< 0, or the result of the read that failed (the reads stop there)
    std::vector<QString> values; ///< the values read, in the order of `regs`, up to the failing read
};
/// Reads `regs` one after the other and stops at the first read that fails.
CalibrationValues ReadCalibrationValues(devlink::TInterface& link, const std::vector<int>& regs);
/// A shift as the page keeps it: the whole text a finite number; none otherwise.
std::optional<double> ShiftValue(QStringView text);
/// Makes the emulation output give the channel's calibration point (CalibEmulMax := code when
/// `max`, else CalibEmulMin := code), to be measured by an external reference. Returns the
/// exchange result.
int EmulateCalibrationPoint(devlink::TInterface& link, const EmulChannel& channel, bool max);
/// The test emulation: EmulSignalKind := the channel's kind, then EmulValue := `value` when the
/// first write succeeded. Returns 0 or the failing result (kConversionError: `value` is not a
/// number, the value was not sent).
int EmulateTestValue(devlink::TInterface& link, const EmulChannel& channel, const QString& value);

/// Every calibration register, in the order the backup holds them and writes them back: the
/// measurement factors and shifts, then per emulation channel its low, high and shift values.
std::vector<int> CalibrationRegisters();

/// A backup of the calibration of one calibrator.
struct CalibrationBackup {
    QString serial;
    QDateTime taken;
    std::vector<std::pair<int, QString>> values; ///< register, value as the calibrator gave it
};

/// Reads every calibration register. Returns 0 or the failing exchange result.
int ReadCalibration(devlink::TInterface& link, CalibrationBackup* backup);
/// The folder of the backups: $XDG_DATA_HOME/lorikws/calibration.
QString CalibrationBackupDir();
/// Saves a backup as <serial>-<yyyy-MM-dd>.ini in `dir` (Windows-1251, written whole). An existing
/// backup is never replaced: the name then gets "-2", "-3", ... Returns the path, or "" with the
/// reason in the user's words and the file ("на диске нет места: /…/123-2026-12-13.ini").
QString SaveCalibrationBackup(const CalibrationBackup& backup, const QString& dir, QString* error);
/// Reads a backup; false with a reason when a register is missing or not a finite number.
bool LoadCalibrationBackup(const QString& path, CalibrationBackup* backup, QString* error);
/// Writes every value, then CommitData := 1. Returns 0 or the failing result (kConversionError
/// never: the values were checked on loading).
int WriteCalibration(devlink::TInterface& link, const CalibrationBackup& backup);
/// Reads every register back; the registers whose value differs from the backup's. Returns 0 or
/// the failing exchange result.
int VerifyCalibration(devlink::TInterface& link, const CalibrationBackup& backup,
                      std::vector<int>* differing);

/// The steps of a calibration write, in their order on the wire (the factor reads back before it
/// commits).
enum class CalibrationStep { None, Backup, Write, Commit, ReadBack };

/// How a calibration write goes on after the value is written. The default: write, commit, read
/// back; a refused value stops it before the commit.
struct CalibrationSequence {
    /// Read back first, and commit only when the read-back succeeded.
    bool readBackFirst = false;
    /// Whether the register is read back at all.
    bool readBack = true;
    /// A value the calibrator refuses (device error) is still committed and read back, so the page
    /// shows what the calibrator kept.
    bool goOnWhenRefused = false;
    /// Runs just before the commit and before the read-back (the page empties a field and lets it
    /// repaint); the link is looked at again after it.
    std::function<void(CalibrationStep)> before;
};

/// The outcome of a calibration write.
struct CalibrationWrite {
    int result = 0; ///< 0, or the first failing result: a device error (the calibrator refused), a
                    ///< lost link, or kConversionError (the value is not a number: nothing sent)
    CalibrationStep failedAt = CalibrationStep::None; ///< the step of `result`
    bool linkLost = false;                            ///< the link went down: the sequence stopped there
    bool noBackup = false;  ///< no backup, and writing without one was declined: nothing was sent
    bool committed = false; ///< CommitData := kCommitCalibration was confirmed
    bool readBack = false;  ///< the register was read back into `value`
    QString value;          ///< the register's value as the calibrator gave it back
};

/// The calibration writes of a page: a backup of every calibration register before the first
/// write to a calibrator (by serial number) in the run, and each write with its commit and
/// read-back. The link is given to every call; the page tells whether it is still up.
class CalibrationWriter {
public:
    explicit CalibrationWriter(QString backupDir = CalibrationBackupDir()) : m_backupDir(std::move(backupDir))
    {
    }

    void SetBackupDir(const QString& dir) { m_backupDir = dir; }
    const QString& BackupDir() const { return m_backupDir; }
    /// Whether the link is still up (the page's session flag), looked at after every step and
    /// after every question; without it only the exchange results tell a lost link.
    void SetLinkUp(std::function<bool()> up) { m_linkUp = std::move(up); }
    /// Asked with the reason when no backup could be taken: true to write without one. Without it
    /// nothing is written then.
    void SetWithoutBackup(std::function<bool(const QString& why)> ask) { m_withoutBackup = std::move(ask); }

    enum class Backup {
        Ready,    ///< taken now or before (or written without, as the user chose): go on
        Declined, ///< none could be taken and the user would not write without it
        LinkLost, ///< the link went down while it was read or the user was asked
    };
    /// The backup before the first calibration write to the connected calibrator in this run:
    /// every calibration register read and saved in the backup folder. `result`: the failing
    /// read's result, when one failed.
    [[nodiscard]] Backup EnsureBackup(devlink::TInterface& link, int* result = nullptr);
    /// A backup of the calibrator `serial` was saved: no other one is taken before writing to it.
    void BackupSaved(const QString& serial) { m_backedUp.insert(serial); }

    /// The backup (EnsureBackup), then `reg` := `value` ('.' separator), CommitData :=
    /// kCommitCalibration and a read-back of `reg` in the order `how` gives. A lost link stops the
    /// sequence at once; a commit the calibrator refuses does not stop the read-back.
    [[nodiscard]] CalibrationWrite Write(devlink::TInterface& link, int reg, const QString& value,
                                         const CalibrationSequence& how = {});

private:
    /// The exchange lost the link, or the page says it is down.
    bool Down(int result) const;

    QString m_backupDir;
    std::set<QString> m_backedUp;
    std::function<bool()> m_linkUp;
    std::function<bool(const QString&)> m_withoutBackup;
};

/// The connected calibrator's serial number as text.
QString DeviceSerial(const devlink::TInterface& link);

} // namespace device
