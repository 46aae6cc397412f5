// Reading back a digital calibration certificate this program wrote (dccwriter.h): the item, the
// dates, and the points with their numbers, U, k and conformity. Input from outside: any bytes,
// bounded, entities never expanded.
#pragma once

#include <QByteArray>
#include <QString>

#include <cmath>
#include <vector>

namespace certificates {

/// One point as the certificate states it; a value it does not state is NaN.
struct DccPoint {
    float reference = NAN;
    float referenceSignal = NAN;
    float measured = NAN;
    float measuredSignal = NAN;
    float error = NAN;
    float tolerance = NAN;
    float limit = NAN;
    float uncertainty = NAN; ///< U in the unit of the readings
    float coverage = 0;      ///< k of U; 0 when the certificate states none
    float probability = NAN; ///< p of U
    QString unit;            ///< D-SI unit of the readings as written (the instrument's own)
    QString errorUnit;       ///< D-SI unit of the error
    QString conformity;      ///< "pass", "fail", "conditionalPass", "conditionalFail", ...
};

struct DccDocument {
    QString identifier;         ///< the protocol number
    QString beginDate, endDate; ///< ISO dates as written
    QString software, release;
    QString result; ///< the measurement result's name (Russian)
    QString item, manufacturer, model, serial;
    QString decisionRule; ///< the declaration (Russian), rules joined by "; "
    std::vector<DccPoint> points;
};

enum class DccRead {
    Ok = 0,
    NotXml = -1,   ///< not well-formed XML (or larger than kMaxDccBytes)
    NotDcc = -2,   ///< well-formed, but no certificate of schema 3.1.2 at its root
    NoPoints = -3, ///< a certificate, but none of this program's points in it
    Damaged = -4,  ///< a point's number does not read
};

inline constexpr qsizetype kMaxDccBytes = 64 * 1024 * 1024;

/// Reads `bytes`; `*out` is filled as far as it could be read.
[[nodiscard]] DccRead ReadDcc(const QByteArray& bytes, DccDocument* out);

/// The text of a reading result, in the user's words (Russian).
QString DccReadText(DccRead result);

} // namespace certificates
