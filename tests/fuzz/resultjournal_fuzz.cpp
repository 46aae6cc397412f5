// Arbitrary bytes as the verification results' crash journal: parse them, and read them as the
// journal file. A journal that reads is written again and must read back to the same record, and
// what the program writes must be a fixed point (written, read and written again: the same bytes).
#include "tests/fuzz/fuzz_support.h"
#include "verification/resultjournal.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace verification;

namespace {

bool SameFloat(float a, float b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0; // -0 and 0 are two values here
}

bool SameRow(const ResultRow& a, const ResultRow& b)
{
    return SameFloat(a.reference, b.reference) && SameFloat(a.referenceSignal, b.referenceSignal) &&
           SameFloat(a.measured, b.measured) && SameFloat(a.measuredSignal, b.measuredSignal) &&
           SameFloat(a.error, b.error) && SameFloat(a.errorSignal, b.errorSignal) &&
           SameFloat(a.tolerance, b.tolerance) && a.spare1 == b.spare1 && a.pass == b.pass &&
           SameFloat(a.uncertainty, b.uncertainty) && a.method == b.method &&
           SameFloat(a.rangeLow, b.rangeLow) && SameFloat(a.rangeHigh, b.rangeHigh);
}

// The record's fields as the protocol record holds them (texts cut to their fields).
bool SameFields(const JournalRecord& a, const JournalRecord& b)
{
    return a.verificationType == b.verificationType && a.isCalibration == b.isCalibration &&
           a.isPeriodic == b.isPeriodic && a.decisionRule == b.decisionRule && a.pointCount == b.pointCount &&
           SameFloat(a.permissibleError, b.permissibleError) && SameFloat(a.rangeLow, b.rangeLow) &&
           SameFloat(a.rangeHigh, b.rangeHigh) && a.units == b.units && SameFloat(a.signalLow, b.signalLow) &&
           SameFloat(a.signalHigh, b.signalHigh) && a.signalUnits == b.signalUnits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto first = std::make_unique<JournalRecord>();
    QString reason;
    const bool ok = ParseJournal(bytes, first.get(), &reason);

    // the file reader says what the parser says
    static const ResultJournal journal(fuzzsupport::ScratchDir() + QLatin1Char('/') +
                                       QLatin1String(kJournalFileName));
    fuzzsupport::WriteFile(journal.Path(), bytes);
    auto fromFile = std::make_unique<JournalRecord>();
    QString fileReason;
    const ResultJournal::ReadResult read = journal.Read(fromFile.get(), &fileReason);
    if (read != (ok ? ResultJournal::ReadResult::Ok : ResultJournal::ReadResult::Bad))
        fuzzsupport::Violated("the file reader and the parser disagree", fileReason + QStringLiteral(" / ") + reason);
    if (!ok) {
        if (reason.isEmpty()) fuzzsupport::Violated("a refused journal without a reason");
        return 0;
    }
    const ResultList& list = first->list;
    if (list.count < 0 || list.count > kMaxRows || list.hasData != (list.count > 0 ? 1 : 0))
        fuzzsupport::Violated("row count out of range", QString::number(list.count));

    // write it as the procedure does (the fields through the protocol record), read it back
    auto protocol = std::make_unique<reports::ProtocolData>();
    first->ApplyTo(*protocol);
    const std::unique_ptr<JournalRecord> kept = JournalRecord::FromProtocol(*protocol);
    const QByteArray written = JournalText(list, *protocol);
    auto second = std::make_unique<JournalRecord>();
    if (!ParseJournal(written, second.get(), &reason))
        fuzzsupport::Violated("a journal the program wrote does not read", reason);
    if (second->list.count != list.count) fuzzsupport::Violated("the row count changed");
    for (int i = 0; i < list.count; ++i)
        if (!SameRow(list.rows[i], second->list.rows[i]))
            fuzzsupport::Violated("a row changed on the way back", QStringLiteral("row %1").arg(i + 1));
    if (!SameFields(*kept, *second)) fuzzsupport::Violated("a field changed on the way back");
    auto again = std::make_unique<reports::ProtocolData>();
    second->ApplyTo(*again);
    if (JournalText(second->list, *again) != written)
        fuzzsupport::Violated("the journal written twice differs",
                              fuzzsupport::Escaped(written.left(400)));
    return 0;
}
