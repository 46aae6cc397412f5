// The calibrator's register map as the virtual calibrator enforces it (access, value type and the
// accepted range of each register) and the texts of register values on the wire. Internal to the
// simulator.
#pragma once

#include <map>
#include <string>

namespace sim {

struct RegInfo {
    enum Access { R = 1, W = 2, RW = 3 } access;
    enum Type { I, Re, T } type; ///< integer, real, text
    double min, max;
};

/// The register map: every register the calibrator knows, by number.
const std::map<int, RegInfo>& Registers();

/// A whole decimal number ("-12"), the whole text.
bool WholeInt(const std::string& s, long long* v);
/// A real number with '.' ("1.5", "-2e3"), the whole text.
bool WholeReal(const std::string& s, double* v);
/// A value as the calibrator sends it: fixed with `decimals` decimals and '.', "NaN" when not finite.
std::string Text(double v, int decimals);

} // namespace sim
