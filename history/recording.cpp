/*
 * Turns a finished verification into a history record and sends it to the database or, failing
 * that, to the pending file. MakeRecording builds the instrument and the event from the protocol
 * record, the result rows and the report parameters' texts. Record then fills the file digests,
 * finds or creates the instrument and records the event; store failures other than Invalid or
 * NotFound, and a null store, queue the whole recording in the pending file. RecordPending later
 * replays that file in order and skips events already stored. NearMatch, with Normalized and
 * OneEditApart, only flags possible duplicates.
 */
#include "history/recording.h"

#include "platform/cp1251.h"
#include "platform/filewrite.h"
#include "platform/language.h"
#include "verification/protocoldata.h"
#include "verification/results.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace history {
namespace {

// A non-empty amp text wins over the protocol's field; a blank one (AmpText trims "  " to "")
// falls back to the trimmed field.
QString Pick(const AmpTexts& amp, const char* name, const QString& fallback)
{
    const QString t = AmpText(amp, QString::fromLatin1(name));
    return t.isEmpty() ? fallback.trimmed() : t;
}

QString Normalized(const QString& serial)
{
    // Separators are whitespace, dash, dot, slash, underscore and backslash.
    static const QRegularExpression separators(QStringLiteral("[\\s\\-./_\\\\]"));
    QString s = serial.toLower();
    s.remove(separators);
    qsizetype zeros = 0;
    // Leading zeros go but one character always stays: "00-12/5" becomes "125", and "000" becomes
    // "0".
    while (zeros < s.size() - 1 && s[zeros] == QLatin1Char('0'))
        ++zeros;
    return s.mid(zeros);
}

// Whether one edit (a character changed, added or removed) turns a into b.
bool OneEditApart(const QString& a, const QString& b)
{
    // Equal strings, or lengths two or more apart, are never one edit apart.
    if (std::abs(a.size() - b.size()) > 1 || a == b) return false;
    const QString& shorter = a.size() <= b.size() ? a : b;
    const QString& longer = a.size() <= b.size() ? b : a;
    qsizetype i = 0;
    // `i` ends at the first differing position of the common prefix.
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    // Same length means a substitution at `i`: "1234" and "1284" differ at 2, and both tails after
    // it are "4".
    if (shorter.size() == longer.size()) return shorter.mid(i + 1) == longer.mid(i + 1);
    // Different lengths mean one insertion: "124" and "1234" stop at 2, and "4" matches "1234"
    // past its extra character.
    return shorter.mid(i) == longer.mid(i + 1);
}

} // namespace

QString AmpText(const AmpTexts& amp, const QString& name)
{
    // The first pair with the name wins; later duplicates are ignored.
    for (const auto& [key, text] : amp)
        if (key == name) return text.trimmed();
    return {};
}

Point PointFromRow(const verification::ResultRow& row)
{
    Point p;
    p.reference = row.reference;
    p.referenceSignal = row.referenceSignal;
    p.measured = row.measured;
    p.measuredSignal = row.measuredSignal;
    p.error = row.error;
    p.errorSignal = row.errorSignal;
    p.tolerance = row.tolerance;
    p.limit = row.limit;
    p.uncertainty = row.uncertainty;
    p.coverage = row.coverage;
    p.rangeLow = row.rangeLow;
    p.rangeHigh = row.rangeHigh;
    p.rule = row.rule;
    p.method = row.method;
    p.kind = row.kind;
    // Any nonzero pass value counts as conforming.
    p.pass = row.pass != 0;
    p.fromArchive = verification::IsArchiveRow(row);
    p.errorUnit = QString::fromUtf8(verification::ErrorUnitText(verification::RowErrorUnit(row)));
    return p;
}

Recording MakeRecording(const reports::ProtocolData& data, const verification::ResultList& results,
                        const AmpTexts& amp, const RecordingContext& context)
{
    Recording rec;
    Instrument& i = rec.instrument;
    // The stored type is clamped into the three kinds, so 5 becomes 2 and -1 becomes 0.
    i.kind = InstrumentKind(std::clamp(int(data.verificationType), 0, 2));
    i.name = Pick(amp, "amp_D1_NAME", platform::GetText(data.device.name));
    i.type = Pick(amp, "amp_D1_TYPE", platform::GetText(data.device.type));
    i.serial = Pick(amp, "amp_D1_SERIAL", platform::GetText(data.device.serial));
    i.inventoryNumber = Pick(amp, "amp_D1_INV", platform::GetText(data.device.inventoryNumber));
    i.owner = Pick(amp, "amp_D1_OWNER", platform::GetText(data.device.owner));
    // Manufacturer, model and tag have no protocol field to fall back on and stay "" when absent.
    i.manufacturer = AmpText(amp, QStringLiteral("amp_D1_MANUF"));
    i.model = AmpText(amp, QStringLiteral("amp_D1_MODEL"));
    i.tag = AmpText(amp, QStringLiteral("amp_D1_TAG"));
    i.rangeLow = data.device.rangeLow;
    i.rangeHigh = data.device.rangeHigh;
    i.unit = platform::GetText(data.device.units).trimmed();
    i.permissibleError = data.device.permissibleError;

    Event& e = rec.event;
    e.protocolDate = Pick(amp, "amp_CD_DATE", platform::GetText(data.protocolDate));
    QDateTime when = context.performed;
    if (!when.isValid()) {
        when = QDateTime::currentDateTime();
        // a protocol dated another day (points read back from the calibrator's archive, a protocol
        // made after the day of the work) says when the work was done: the event is of that day,
        // and the next due date counts from it
        const QDate stated = reports::ProtocolDay(e.protocolDate);
        // When the stated day equals today, the current time is kept.
        if (stated.isValid() && stated != when.date()) when = QDateTime(stated, QTime(12, 0));
    }
    // The instant is kept in UTC, with the local offset stored beside it so local time can be
    // rebuilt.
    e.performedUtc = when.toUTC();
    e.utcOffsetSeconds = when.offsetFromUtc();
    e.kind = i.kind;
    e.isCalibration = data.isCalibration != 0;
    e.isPeriodic = data.isPeriodic != 0;
    e.stage = context.stage;
    // Only an as-left event points to its as-found event; any other stage gets 0 whatever the
    // context holds.
    e.asFoundId = context.stage == Stage::AsLeft ? context.asFoundId : 0;
    e.decisionRule = data.decisionRule;
    e.coefficient = data.errorCoefficient;
    e.airTemperature = platform::GetText(data.airTemperature).trimmed();
    e.airHumidity = platform::GetText(data.airHumidity).trimmed();
    e.airPressure = platform::GetText(data.airPressure).trimmed();
    e.performer = AmpText(amp, QStringLiteral("amp_CD_VERIF"));
    e.checker = AmpText(amp, QStringLiteral("amp_CD_CHEF"));
    e.procedure = AmpText(amp, QStringLiteral("amp_VR_D1_DOC"));
    e.protocolNumber = platform::GetText(data.protocolNumber).trimmed();
    e.inspectionPassed = data.inspectionPassed != 0;
    e.typedName = context.typedName;
    e.files = context.files;
    e.equipment = context.equipment;
    // At most kMaxRows rows are read, and a negative count gives none.
    const int count = std::clamp(int(results.count), 0, verification::kMaxRows);
    // With no rows the device fails even when the inspection passed.
    bool all = count > 0;
    for (int k = 0; k < count; ++k) {
        e.points.push_back(PointFromRow(results.rows[k]));
        all = all && results.rows[k].pass != 0;
    }
    e.passed = e.inspectionPassed && all;
    return rec;
}

std::vector<EquipmentUse> EquipmentOf(const QString& calibratorSerial, const QString& temperatureCalibrator,
                                      const QString& reference)
{
    // Entries come in the order calibrator, reference, temperature calibrator, each only when its
    // trimmed text is non-empty.
    std::vector<EquipmentUse> uses;
    if (!calibratorSerial.trimmed().isEmpty())
        // the program's own names are kept in Russian (matched in the equipment register as written);
        // the window shows them in its language
        uses.push_back({EquipmentRole::Calibrator, QString::fromUtf8(platform::Phrase("ЛОРИК")), calibratorSerial.trimmed(),
                        {}, false});
    if (!reference.trimmed().isEmpty())
        uses.push_back({EquipmentRole::Reference, reference.trimmed(), {}, {}, false});
    if (!temperatureCalibrator.trimmed().isEmpty())
        uses.push_back({EquipmentRole::TemperatureCalibrator, temperatureCalibrator.trimmed(), {}, {}, false});
    return uses;
}

QString FileSha256(const QString& path)
{
    QFile f(path);
    // Both an open failure and a read failure give "", the same as an unreadable file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    // toHex gives lower-case hex.
    return QString::fromLatin1(hash.result().toHex());
}

bool NearMatch(const QString& serialA, const QString& typeA, const QString& serialB, const QString& typeB)
{
    const QString sa = serialA.trimmed(), sb = serialB.trimmed();
    const QString ta = typeA.trimmed(), tb = typeB.trimmed();
    // An empty serial number never matches anything.
    if (sa.isEmpty() || sb.isEmpty()) return false;
    // Identical serials and identical types are the same instrument, not a near one; the type test
    // here is case-sensitive.
    if (sa == sb) return ta != tb;
    // Serials that differ need types equal ignoring case.
    if (ta.compare(tb, Qt::CaseInsensitive) != 0) return false;
    const QString na = Normalized(sa), nb = Normalized(sb);
    if (na == nb) return true;
    // The one-edit rule needs both normalized serials at least four long: "1234" and "1284" match,
    // "12" and "13" do not.
    return std::min(na.size(), nb.size()) >= 4 && OneEditApart(na, nb);
}

RecordOutcome Record(HistoryStore* store, PendingFile& pending, Recording recording, RowId instrumentId,
                     const Actor& actor, RowId* id, QString* message)
{
    // Only files without a digest are hashed; an unreadable file keeps "".
    for (ProtocolFile& f : recording.event.files)
        if (f.sha256.isEmpty()) f.sha256 = FileSha256(f.path);
    Result r;
    if (store) {
        RowId instrument = instrumentId;
        // Without a chosen id, only an exact serial-and-type match is taken.
        if (!instrument) {
            const InstrumentMatch m = store->Lookup(recording.instrument.serial, recording.instrument.type, &r);
            instrument = m.exact;
            if (r.ok() && !instrument) {
                Instrument added = recording.instrument;
                r = store->AddInstrument(added, actor);
                // Invalid from AddInstrument is read as a concurrent insert; if the second lookup
                // still finds nothing, the status stays Invalid and the recording is lost.
                if (r.status == Status::Invalid) { // another workstation added it meanwhile
                    const InstrumentMatch again = store->Lookup(recording.instrument.serial, recording.instrument.type, &r);
                    instrument = again.exact;
                    if (r.ok() && !instrument) r.status = Status::Invalid;
                } else {
                    // The new id is read from the copy handed to AddInstrument.
                    instrument = added.id;
                }
            }
        }
        if (r.ok()) {
            Event e = recording.event;
            e.instrumentId = instrument;
            r = store->RecordEvent(e, actor);
            if (r.ok()) {
                if (id) *id = e.id;
                if (message) message->clear();
                return RecordOutcome::Recorded;
            }
        }
        // Invalid or NotFound means the database refuses the data, so queuing would not help;
        // other failures fall through to the pending file.
        if (r.status == Status::Invalid || r.status == Status::NotFound) {
            if (message) *message = r.message;
            return RecordOutcome::Lost;
        }
    }
    PendingRecord p;
    p.instrument = recording.instrument;
    p.event = recording.event;
    // The caller's id is queued, not the one found, so 0 makes the replay look the instrument up
    // again.
    p.instrumentId = instrumentId;
    p.actor = actor;
    p.queuedUtc = QDateTime::currentDateTimeUtc();
    int error = 0;
    // Without a store there is no Result message, so a fixed text explains why.
    const QString why = store ? r.message : platform::Tr(QStringLiteral("История поверок: база данных не открыта."));
    if (!pending.Append(p, &error)) {
        if (message)
            *message = why + platform::Tr(QStringLiteral("\nЗапись о поверке не удалось сохранить и в файл %1: %2."))
                                 .arg(pending.path(), error == EINVAL ? platform::Tr(QStringLiteral("файл повреждён"))
                                                                      : platform::FileErrorText(error));
        return RecordOutcome::Lost;
    }
    if (message)
        *message = why + platform::Tr(QStringLiteral("\nЗапись о поверке сохранена в файле %1 и будет внесена в историю, "
                                                      "когда база станет доступна."))
                             .arg(pending.path());
    return RecordOutcome::Pending;
}

int RecordPending(HistoryStore& store, PendingFile& pending, Result* result)
{
    std::vector<PendingRecord> records;
    QString error;
    // Resetting first leaves a default (ok) result when nothing fails.
    if (result) *result = Result{};
    // An unreadable file records nothing and reports Invalid with the loader's text.
    if (!pending.Load(&records, &error)) {
        if (result) *result = Result{Status::Invalid, error};
        return 0;
    }
    int recorded = 0;
    std::vector<PendingRecord> left;
    bool stopped = false;
    for (PendingRecord& p : records) {
        // After a stop, every remaining record is kept in its original order.
        if (stopped) {
            left.push_back(std::move(p));
            continue;
        }
        RecordOutcome outcome = RecordOutcome::Lost;
        Result r;
        {
            RowId instrument = p.instrumentId;
            if (!instrument) {
                const InstrumentMatch m = store.Lookup(p.instrument.serial, p.instrument.type, &r);
                instrument = m.exact;
                // Unlike Record, a failed AddInstrument is not retried with a second lookup; its
                // status goes into `r`.
                if (r.ok() && !instrument) {
                    Instrument added = p.instrument;
                    r = store.AddInstrument(added, p.actor);
                    instrument = added.id;
                }
            }
            // recorded before the file could be rewritten (a crash, a full disk): not twice
            bool already = false;
            // A stored event counts as this one when the instant, stage, protocol number and point
            // count all agree; it is then treated as recorded and dropped from the file.
            if (r.ok())
                for (const Event& e : store.History(instrument, true, &r))
                    already = already || (e.performedUtc == p.event.performedUtc.toUTC() && e.stage == p.event.stage &&
                                          e.protocolNumber == p.event.protocolNumber &&
                                          e.points.size() == p.event.points.size());
            if (r.ok() && !already) {
                Event e = p.event;
                e.instrumentId = instrument;
                r = store.RecordEvent(e, p.actor);
            }
            outcome = r.ok() ? RecordOutcome::Recorded : RecordOutcome::Lost;
        }
        if (outcome == RecordOutcome::Recorded) {
            ++recorded;
            continue;
        }
        left.push_back(std::move(p));
        // `*result` ends up holding the last failure met.
        if (result) *result = r;
        // data the database refuses stays in the file for a person to look at; the rest waits
        if (r.status != Status::Invalid && r.status != Status::NotFound) stopped = true;
    }
    // The file is rewritten only when something was recorded; an empty list removes it. If the
    // rewrite fails, WriteFailed replaces any earlier failure, and the duplicate check stops the
    // recorded entries from being stored twice on the next pass.
    if (recorded > 0) {
        int werror = 0;
        if (!pending.Store(left, &werror) && result)
            *result = Result{Status::WriteFailed, platform::Tr(QStringLiteral("Файл %1 не удалось переписать: %2."))
                                                      .arg(pending.path(), platform::FileErrorText(werror))};
    }
    return recorded;
}

} // namespace history
