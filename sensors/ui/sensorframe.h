// The sensor description frame: one signal source connected to the calibrator. Every measuring,
// emulating, verifying and calculating page reaches the calibrator's modes and converts its values
// only through an instance of it.
#pragma once

#include "hart/hart.h"
#include "hart/search.h"
#include "sensors/sensorchannel.h"
#include "sensors/sensorsetup.h"

#include <QFrame>

#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace devlink {
class TInterface;
}

namespace sensors {

class TFrame_std_Iout_tune;

/// What a page fixes of the description it embeds; what is left at its default stays as it is.
struct SensorConfig {
    /// The kinds the type list offers (empty: those of the role).
    std::vector<SensorKind> kinds;
    /// Units taken off the scaling unit list.
    QStringList removedUnits;
    /// "Параметры преобразования" ticked (and, locked, for good).
    bool scalingOn = false;
    bool scalingLocked = false;
    /// The unified signal chosen (-1: unchanged).
    int unifiedIndex = -1;
    /// The scaling's electrical and physical ends.
    std::optional<std::array<float, 4>> scaling;
    /// The unit chosen in the scaling unit list (-1: unchanged), and whether it can be changed.
    int unitIndex = -1;
    bool unitLocked = false;
    /// The current input on for good (a source whose answer is read back).
    bool currentInputLocked = false;
    /// No scaling at all: its panel hidden and off.
    bool noScaling = false;
    /// The cold junction always typed: "Авто" hidden and kept off whatever sets it.
    bool typedColdJunction = false;
};

class TFrameSensor : public QFrame {
    Q_OBJECT
public:
    /// `polynomsPath`: the characteristic library (empty: the program's folder).
    explicit TFrameSensor(QWidget* parent = nullptr, const QString& polynomsPath = {});
    ~TFrameSensor() override;

    /// The link the channel talks through (the main window's; may be null before the start).
    void SetLink(devlink::TInterface* link) { m_channel.SetLink(link); }

    /// The signal source this frame describes: pages measure, emulate and convert through it.
    SensorChannel& Channel() { return m_channel; }
    const SensorChannel& Channel() const { return m_channel; }
    const SensorSetup& Setup() const { return m_channel.Setup(); }
    TFrame_std_Iout_tune* Iout() const { return Frame_std_Iout_tune1; }

    /// Recomputes the setup from the controls, shows the panels, calls the change notification.
    void Update();
    void SetRole(Role role);
    void SetClass(int cls) { m_channel.Setup().toleranceClass = cls; }
    void SetShowClass(bool on) { m_channel.Setup().showClass = on; }
    /// 0 when every input the current kind needs holds a number, else -1.
    int CheckInputs();
    void ClearInputs();
    /// Fixes what the embedding page needs (call once, after SetRole), then recomputes.
    void Configure(const SensorConfig& config);
    /// The current input reads in `unit` (the emulated sensor's), which cannot be changed.
    void LockCurrentInputUnit(const QString& unit);

    /// The control handlers.
    void cbTypeChange();
    void cb_StdChange();
    void cbClassChange();
    void ebCompensValChange();

    /// The HART panel.
    void btnSeachHARTdevicesClick();
    void btnStopSeachHARTdevicesClick();
    hart::HartSearch& HartSearch() { return *m_search; }
    const hart::DeviceRecord& HartDevice() const { return m_channel.HartDevice(); }
    /// Where THart looks for the HART tables library (tests point it elsewhere).
    void SetHartTablesLibrary(const QString& path) { m_channel.Hart().SetTablesLibrary(path); }

    /// Called with the frame after every recomputation (the embedding page installs it).
    std::function<void(TFrameSensor*)> onChange;

protected:
    /// The texts the frame shows of its state (the unified signal's unit, the USO item) follow
    /// the interface's language.
    void changeEvent(QEvent* e) override;

private:
    SensorKind KindOfSelection() const;
    void KeepAutoOff();

    QComboBox* cbType;
    QFrame* Panel_NameSensor;
    QComboBox* cb_TC;
    QComboBox* cb_TP;
    QComboBox* cb_Std;
    QFrame* Panel_ClasesTCTP;
    QComboBox* cbClassTS;
    QComboBox* cbClassTP;
    QFrame* PanelTP;
    QLabel* lbCompensVal; ///< the caption of the cold-junction field
    QCheckBox* cbIsAutoCompens;
    QLineEdit* ebCompensVal;
    QFrame* PanelStdOut;
    QCheckBox* cbStdOut;
    QFrame* Panel_WorkDiap;
    QLineEdit* ebMin;
    QLineEdit* ebMax;
    QLineEdit* fizMin;
    QLineEdit* fizMax;
    QLineEdit* edUniuEl;
    QComboBox* cbUniuFiz;
    QFrame* Panel_HART;
    QPushButton* btnSeachHARTdevices;
    QPushButton* btnStopSeachHARTdevices;
    QProgressBar* ProgressBar_Seach;
    QLabel* Label_EtlHARTname;
    QLabel* Label_HART_diap;
    QTimer* Timer_HART_search;
    TFrame_std_Iout_tune* Frame_std_Iout_tune1;


    void EndSearchUi();
    /// Shows the compensator's temperature the channel read (or that there is none).
    void ShowColdJunction(bool read);

    SensorChannel m_channel;
    std::unique_ptr<base::QtTimer> m_searchTimer;
    std::unique_ptr<hart::HartSearch> m_search;
    bool m_updating = false;
    bool m_typedColdJunction = false;
};

} // namespace sensors
