// The digital calibration certificate (DCC, schema 3.1.2 of the national metrology institutes)
// of a protocol: what the protocol states, for a machine to read.
//
// Layout of what is written (the reader, dccreader.h, reads back exactly this):
// - administrative data: this program and its release; country RU, texts in Russian with English
//   beside them where the text is the program's own; the protocol number as the unique identifier;
//   the protocol date as the performance dates; the item (name and type, maker, model, serial
//   number issued by the maker, inventory number and tag issued by the owner); the laboratory
//   (organisation, address, accreditation certificate as its code); the verifier (main signer) and
//   the head; the owner as the customer; for a verification, the verdict as a statement;
// - one measurement result: the verification document as the method, the uncertainty method, the
//   calibrator, the reference and the listed instruments as equipment, air temperature, humidity
//   and pressure as influence conditions; the decision rule as a declaration; then one list per
//   point (refType "lorik_point") holding the reference value, the reference signal, the measured
//   value with its expanded uncertainty U (k, p), the measured signal, the error (with U in the
//   error's unit and the point's conformity), the permissible error and the limit the error was
//   judged against.
// A value outside the SI (kgf/cm², mm Hg, bar, psi, at) is an si:hybrid: its value in kilopascals,
// then its value in its own unit. A value that is not a number is a dcc:noQuantity. A U without a
// stated k is its own quantity (refType "lorik_expandedUncertainty").
#pragma once

#include "verification/protocoldata.h"
#include "verification/results.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <utility>
#include <vector>

namespace certificates {

/// Everything a certificate is written from.
struct CertificateInput {
    const reports::ProtocolData* data = nullptr;
    const verification::ResultList* results = nullptr;
    /// The report parameters' "amp_" texts (name, text), as the protocol was filled with them.
    std::vector<std::pair<QString, QString>> amp;
    QString softwareName = QStringLiteral("АРМ ЛОРИК");
    QString softwareRelease; ///< empty: this build's release
    /// The calibrator's serial number; empty: taken from the calibrator line of the instruments
    /// ("ЛОРИК зав.№...").
    QString calibratorSerial;
    /// The temperature calibrator chosen for a temperature sensor's points ("" none).
    QString temperatureCalibrator;
    /// The date of the work where the protocol's date is not a date ("dd.mm.yyyy").
    QDate made;
};

/// The certificate as UTF-8 XML. Empty when there is nothing to certify (no record, no list or no
/// point).
QByteArray WriteDcc(const CertificateInput& in);

/// Where the certificate of a protocol goes: beside it, with its name and ".xml"
/// ("…/Протокол поверки №12 .xls" → "…/Протокол поверки №12 .xml").
QString DccPath(const QString& protocolPath);

/// The release of this build ("2.3").
QString ProgramRelease();

/// The certificate's conformity word of a point: "pass"/"fail" under simple acceptance; under the
/// guard band w = U the non-binary statement of ILAC-G8:09/2019: "pass" for a point that
/// conforms, "conditionalPass" for |Δ| within the limit but inside the guard band,
/// "conditionalFail" for |Δ| above the limit by U at most, "fail" beyond.
QString ConformityWord(const verification::ResultRow& row);

/// The text of a float that reads back as the same float, '.' as the separator ("0.1", "-12.5").
QString FloatText(float value);

} // namespace certificates
