/*
 * Rebuilds the protocol of a past verification event from what the history stored, so the report
 * can be printed again. RemakeProtocol fills the protocol record from the event and the
 * instrument, turns each stored point into a result row through RowFromPoint, and builds the
 * placeholder texts for the report. Everything goes into a new RemadeProtocol that the caller
 * owns, so the program's own record and list are left as they are.
 */
#include "history/ui/remake.h"

#include "platform/cp1251.h"

#include <algorithm>

namespace history {
namespace {

// Copies one stored point into a result row field by field: numbers are narrowed to float and the
// pass flag becomes 1 or 0.
verification::ResultRow RowFromPoint(const Point& p)
{
    verification::ResultRow r;
    r.reference = float(p.reference);
    r.referenceSignal = float(p.referenceSignal);
    r.measured = float(p.measured);
    r.measuredSignal = float(p.measuredSignal);
    r.error = float(p.error);
    r.errorSignal = float(p.errorSignal);
    r.tolerance = float(p.tolerance);
    r.pass = p.pass ? 1 : 0;
    r.uncertainty = float(p.uncertainty);
    r.method = p.method;
    r.rangeLow = float(p.rangeLow);
    r.rangeHigh = float(p.rangeHigh);
    // A point taken from the archive gets kind -1 whatever kind it stored; other points keep their
    // own kind.
    r.kind = p.fromArchive ? -1 : p.kind;
    r.rule = p.rule;
    r.limit = float(p.limit);
    r.coverage = float(p.coverage);
    return r;
}

} // namespace

std::unique_ptr<RemadeProtocol> RemakeProtocol(const Instrument& instrument, const Event& event)
{
    auto out = std::make_unique<RemadeProtocol>();
    reports::ProtocolData& d = out->data;
    d.verificationType = int(event.kind);
    d.isCalibration = event.isCalibration ? 1 : 0;
    d.isPeriodic = event.isPeriodic ? 1 : 0;
    d.decisionRule = event.decisionRule;
    d.errorCoefficient = float(event.coefficient);
    // The number of decimals is always 3 here, because the event record does not supply one.
    d.decimals = 3;
    d.inspectionPassed = event.inspectionPassed ? 1 : 0;
    platform::SetText(d.airTemperature, event.airTemperature);
    platform::SetText(d.airHumidity, event.airHumidity);
    platform::SetText(d.airPressure, event.airPressure);
    platform::SetText(d.protocolNumber, event.protocolNumber);
    platform::SetText(d.protocolDate, event.protocolDate);
    // Each piece of equipment is shown as its name alone, or as "name зав.№ serial" when a serial
    // is stored; the pieces are joined with ", ". For example, {"A", ""} and {"B", "12"} give "A,
    // B зав.№ 12", and no equipment gives an empty text.
    QStringList aux;
    for (const EquipmentUse& u : event.equipment)
        aux << (u.serial.isEmpty() ? u.name : QStringLiteral("%1 зав.№ %2").arg(u.name, u.serial));
    platform::SetText(d.auxEquipment, aux.join(QStringLiteral(", ")));

    reports::ProtocolDevice& dev = d.device;
    // Marks the protocol's device slot as filled before its texts and limits are copied in.
    dev.used = 1;
    platform::SetText(dev.name, instrument.name);
    platform::SetText(dev.type, instrument.type);
    platform::SetText(dev.serial, instrument.serial);
    platform::SetText(dev.inventoryNumber, instrument.inventoryNumber);
    platform::SetText(dev.owner, instrument.owner);
    platform::SetText(dev.units, instrument.unit);
    dev.permissibleError = float(instrument.permissibleError);
    dev.rangeLow = float(instrument.rangeLow);
    dev.rangeHigh = float(instrument.rangeHigh);

    // Points beyond kMaxRows are dropped, so the rows and pointCount agree. With 25 points and a
    // limit of 20, the first 20 are appended and pointCount is 20.
    const int n = std::min(int(event.points.size()), verification::kMaxRows);
    for (int i = 0; i < n; ++i)
        verification::AppendRow(out->results, RowFromPoint(event.points[size_t(i)]));
    d.pointCount = n;

    // longer names first where one contains another (amp_CD_VERIF_POS would else take &CD_VERIF)
    out->amp = {
        {QStringLiteral("amp_D1_NAME"), instrument.name},
        {QStringLiteral("amp_D1_TYPE"), instrument.type},
        {QStringLiteral("amp_D1_SERIAL"), instrument.serial},
        {QStringLiteral("amp_D1_INV"), instrument.inventoryNumber},
        {QStringLiteral("amp_D1_OWNER"), instrument.owner},
        {QStringLiteral("amp_D1_MANUF"), instrument.manufacturer},
        {QStringLiteral("amp_D1_MODEL"), instrument.model},
        {QStringLiteral("amp_D1_TAG"), instrument.tag},
        {QStringLiteral("amp_VR_D1_DOC"), event.procedure},
        {QStringLiteral("amp_CD_TEMP"), event.airTemperature},
        {QStringLiteral("amp_CD_HUM"), event.airHumidity},
        {QStringLiteral("amp_CD_PRES"), event.airPressure},
        {QStringLiteral("amp_CD_DATE"), event.protocolDate},
        {QStringLiteral("amp_CD_VERIF_POS"), QString()},
        {QStringLiteral("amp_CD_CHEF_POS"), QString()},
        {QStringLiteral("amp_CD_VERIF"), event.performer},
        {QStringLiteral("amp_CD_CHEF"), event.checker},
        {QStringLiteral("amp_CD_ORG"), QString()},
        {QStringLiteral("amp_CD_CRT_NUM"), QString()},
        {QStringLiteral("amp_CD_ADDRESS"), QString()},
        {QStringLiteral("amp_D1_NOTES"), QString()},
        {QStringLiteral("amp_D1_CHECK_THT"), QString()},
        {QStringLiteral("amp_D1_CHECK_EL"), QString()},
        {QStringLiteral("amp_D1_SH_NUM"), event.protocolNumber},
        {QStringLiteral("amp_D1_CHECK_USG"), event.inspectionPassed ? QStringLiteral("соответствует")
                                                                    : QStringLiteral("не соответствует")},
        {QStringLiteral("amp_D1_CHECK_R"), event.inspectionPassed ? QStringLiteral("соответствует")
                                                                  : QStringLiteral("не соответствует")},
    };
    // Ownership of the new protocol passes to the caller.
    return out;
}

} // namespace history
