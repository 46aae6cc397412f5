// One signal source as the calibrator sees it: the sensor description's state, the characteristic
// library, the current-input scaling, the HART transmitter's primary variable, and the link. The
// pages start and stop measuring or emulating, read values and convert between the electrical and
// the physical value through it; the sensor description frame only writes the user's choices into
// it.
#pragma once

#include "hart/hart.h"
#include "hart/search.h"
#include "sensors/polynoms.h"
#include "sensors/sensorsetup.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace devlink {
class TInterface;
}

namespace sensors {

/// The current input's conversion of an instrument's unified output (mA) into the physical value it
/// stands for.
struct CurrentScaling {
    bool enabled = true;
    float iMin = 4, iMax = 20;
    float physMin = 0, physMax = 100;
    QString outputUnit;
    float unitFactor = 1;

    /// x unchanged while disabled; else physMin + (physMax - physMin)·(x - iMin)/(iMax - iMin).
    float ToPhys(float x) const;
    /// The calibrator's error of a current reading x (mA) in physical units.
    float Error(float x) const;
};

class SensorChannel {
public:
    /// `polynomsPath`: the characteristic library (empty: the program's folder).
    explicit SensorChannel(const QString& polynomsPath = {});
    ~SensorChannel();
    SensorChannel(const SensorChannel&) = delete;
    SensorChannel& operator=(const SensorChannel&) = delete;

    void SetLink(devlink::TInterface* link) { m_link = link; }
    devlink::TInterface* Link() const { return m_link; }

    SensorSetup& Setup() { return m_setup; }
    const SensorSetup& Setup() const { return m_setup; }
    const CurrentScaling& Scaling() const { return m_scaling; }
    void SetScaling(const CurrentScaling& s) { m_scaling = s; }

    /// The calibrator into the measuring mode of this sensor (the cold junction first for a
    /// thermocouple, the HART read cycle for a transmitter). 0, or -1 when a write fails.
    int StartMeasure();
    /// Ends measuring or emulating; the result of the MeasMode write.
    int StopSignal();
    /// The calibrator into the emulating mode of this sensor. 0 or -1.
    int StartEmulate();
    /// The physical value of the measuring input, or NaN.
    float ReadMeasured();
    /// The measuring input's raw value into `*value`: the exchange result.
    int ReadInput(float* value);
    /// Writes the electrical setpoint of a physical value: the exchange result (the conversion
    /// error code when the value has no setpoint). `*setpoint` gets the setpoint (NaN when none).
    int Emulate(float value, float* setpoint = nullptr);
    /// Sets the emulated output to 0.
    int ZeroOutput();
    /// Reads the compensator for thermocouples with automatic compensation. 0 or -1.
    int UpdateColdJunction();

    float ElToPhys(float x);
    float PhysToEl(float x);
    float ElToGradCJ(int code, float e, float tcj) const;
    float GradToElCJ(int code, float t, float tcj) const;
    float OhmPerDegree(int code, float t) const;
    float MvPerDegree(int code, float t) const;
    int GetClassRange(float* min, float* max, int cls) const;
    int GetTolerance(float value, float* tolerance) const;
    int GetToleranceForClass(float* tolerance, int cls, float value) const;
    float OwnError() const { return sensors::OwnError(m_setup); }

    hart::THart& Hart() { return m_hart; }
    hart::DeviceRecord& HartDevice() { return m_device; }
    const hart::DeviceRecord& HartDevice() const { return m_device; }
    /// The read cycle of the transmitter's primary variable (null until a HART measurement starts).
    hart::HartPvReader* HartPv() { return m_pv.get(); }
    /// The timer of the read cycle (named, so it keeps its design name beside the frame's timers).
    QTimer& HartPvTimer() { return m_pvTimer; }

    /// Called after every compensator read with whether it was read (the frame shows the
    /// temperature, or that there is none).
    std::function<void(bool read)> onColdJunction;

private:
    int WriteInt(int reg, int value);

    SensorSetup m_setup;
    CurrentScaling m_scaling;
    devlink::TInterface* m_link = nullptr;
    TPolynoms m_lib;
    hart::THart m_hart;
    hart::DeviceRecord m_device;
    QTimer m_pvTimer;
    base::QtTimer m_pvTimerSeam{&m_pvTimer};
    std::unique_ptr<hart::HartPvReader> m_pv;
};

} // namespace sensors
