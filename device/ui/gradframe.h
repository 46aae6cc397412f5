// The calibration page (administrator): the emulation channels calibrated at their minimum and
// maximum points against an external reference, the measuring channels by a factor from a known
// sample or a zero shift, the cold-junction compensator by the junction's true temperature, and a
// backup of every calibration register before the first write.
#pragma once

#include "device/calibration.h"
#include "link/ui/deviceframe.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTabWidget;
class QTimer;

namespace device {

class TFrameGrad : public devlink::TDeviceFrame {
    Q_OBJECT
public:
    /// `polynomsPath`: the characteristic library the compensator's shift is computed with (empty:
    /// the program's folder).
    explicit TFrameGrad(devlink::IPageHost* host, QWidget* parent = nullptr, const QString& polynomsPath = {});

    /// The buttons and tabs follow the link; a link loss stops measuring without an exchange.
    void SetLinkUp(bool up) override;
    void StopWork() override;

    /// The page turned current: refresh while connected and not measuring.
    void PageEntered();
    /// Reads the calibration values of the selected channel into the edits.
    void Refresh();

    void SetMinClick();
    void SetMaxClick();
    void WriteMinClick();
    void WriteMaxClick();
    void WriteShiftEmulClick();
    void BtnEmulValueClick();
    void ReadMeasClick();
    void btnStopClick();
    void TimerMeasTimer();
    void WriteRefClick();
    void WriteShiftMeasClick();
    void BitBtn_SaveClick();
    void BitBtn_LoadClick();
    /// Writes the calibration of a backup file into the calibrator (after the questions), commits
    /// and verifies it.
    void LoadCalibrationFile(const QString& path);

    /// Where backups go (the user's data folder unless a test sets another).
    void SetBackupDir(const QString& dir) { m_writer.SetBackupDir(dir); }
    bool Measuring() const { return m_meas.Measuring(); }

    QTabWidget* GradModes;
    QTabBar* EmulationTabs;
    QLineEdit* CEMinValue;
    QLineEdit* CEMaxValue;
    QPushButton* SetMin;
    QPushButton* SetMax;
    QPushButton* WriteMin;
    QPushButton* WriteMax;
    QLineEdit* CEShift;
    QPushButton* WriteShiftEmul;
    QLineEdit* Edit1_EmulValue;
    QPushButton* BtnEmulValue;

    QTabBar* MeasurementTabs;
    QLabel* Label2;
    QLabel* Label10;
    QLabel* Label58;
    QLineEdit* CMSampleValue;
    /// Compensator tab: the junction's true temperature, °C (from a reference thermometer).
    QLabel* Label_CMSampleTemp;
    QLineEdit* CMSampleTemp;
    QLineEdit* CMMeasuredValue;
    QLineEdit* EditDavCalib;
    QLineEdit* CMCalibFactor;
    QLineEdit* EditMeasShift;
    QSpinBox* CSpinEdit_cAvarges;
    QPushButton* ReadMeas;
    QPushButton* btnStop;
    QPushButton* WriteRef;
    QPushButton* WriteShiftMeas;
    QPushButton* BitBtn_ReadDavCalib;
    QPushButton* BitBtn1;
    QTimer* TimerMeas;

    QPushButton* BitBtn_Save;
    QPushButton* BitBtn_Load;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool Up() const;
    /// The selected emulation channel, and the selected measurement tab.
    const EmulChannel& Emul() const;
    int MeasTab() const;
    void GradModesChange();
    void MeasurementTabsChange();
    /// Ends measuring: timer stopped, buttons back; MeasMode := -1 when `tellDevice`.
    void StopMeasuring(bool tellDevice);
    void RecomputeFactor();
    /// Shows a shift read from the calibrator in EditMeasShift and keeps its value.
    void ShowStoredShift(const QString& text);
    /// Compensator tab: the shift that makes the last reading the resistance at the typed junction
    /// temperature, into EditMeasShift (nothing while either is missing).
    void RecomputeCompensatorShift();
    /// Writes one emulation calibration point from its edit, commits and reads it back.
    void WriteEmulPoint(int reg, QLineEdit* edit);
    /// Fails (flashing the field) when the edit's text would not be written.
    bool Writable(QLineEdit* edit);

    CalibrationMeasurement m_meas;
    /// The calibration writes, with the backup before the first one to a calibrator in this run.
    CalibrationWriter m_writer;
    sensors::TPolynoms m_lib;
    /// The selected channel's shift as the calibrator holds it (read by the refresh, and back after
    /// a write); none until read.
    std::optional<double> m_storedShift;
    bool m_refreshing = false;
    bool m_ticking = false;
};

} // namespace device
