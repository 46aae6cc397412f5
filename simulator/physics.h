// The calibrator's measuring and emulating ranges and the conversions its physics and the HART
// transmitter behind it share. Internal to the simulator.
#pragma once

#include <cstdint>

namespace sim {

// Measurement channel limits (mV, mA, Ohm, V) and the emulation limits by EmulSignalKind.
inline constexpr double kMeasLo[4] = {-10, 0, 0, 0}, kMeasHi[4] = {101, 25, 400, 120};

// The nominal calibration points of the emulation channels (mV, mA, Ohm, V, УСО): what the output is
// set to while a channel's minimum or maximum point is emulated.
inline constexpr double kNominalLow[5] = {0, 4, 0, 0, 0}, kNominalHigh[5] = {100, 20, 320, 12, 320};

/// The output range of an emulated signal kind (EmulSignalKind); false for a kind without one.
bool EmulLimits(int kind, double* lo, double* hi);
/// Index of a channel in the calibration tables (mV, mA, Ohm, V, УСО) for an emulated kind.
int EmulChannel(int kind);
/// The EMF (mV) of thermocouple `code` at `t` °C; NaN outside its range.
double Emf(int code, double t);
/// A pressure in kPa in the HART unit `unit` (MPa 237, bar 7, Pa 11, else kPa).
double KPaToHartUnit(double kpa, std::uint8_t unit);

} // namespace sim
