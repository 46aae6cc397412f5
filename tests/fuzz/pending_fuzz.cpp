// Arbitrary bytes as the history's pending file: what reads is written again and must read back
// to the same records, and what the program writes must be a fixed point.
#include "history/audit.h"
#include "history/pending.h"
#include "tests/fuzz/fuzz_support.h"

using namespace history;

// Unlike the journal target, this one compares records field by field and then requires the bytes
// written a second time to equal the first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<PendingRecord> first;
    QString error;
    int skipped = 0;
    // A refused file must give a reason; any refusal with a reason is an accepted outcome.
    if (!ParsePending(bytes, &first, &error, &skipped)) {
        if (error.isEmpty()) fuzzsupport::Violated("a refused pending file without a reason");
        return 0;
    }
    // skipped counts records dropped without refusing the whole file. For fuzz input it may be
    // above zero, never below.
    if (skipped < 0) fuzzsupport::Violated("a negative count of skipped records");
    const QByteArray written = SerializePending(first);
    std::vector<PendingRecord> second;
    // What the program wrote must parse with nothing skipped. error is reused from the first parse
    // and only reported here.
    if (!ParsePending(written, &second, &error, &skipped) || skipped != 0)
        fuzzsupport::Violated("a pending file the program wrote does not read", error);
    if (second.size() != first.size()) fuzzsupport::Violated("the record count changed");
    for (size_t i = 0; i < first.size(); ++i) {
        // event and instrument are compared through CanonicalText, so different forms with the
        // same canonical text count as equal; the other fields must match exactly.
        if (CanonicalText(first[i].event) != CanonicalText(second[i].event) ||
            CanonicalText(first[i].instrument) != CanonicalText(second[i].instrument) ||
            first[i].instrumentId != second[i].instrumentId || first[i].actor.osUser != second[i].actor.osUser ||
            first[i].actor.typedName != second[i].actor.typedName || first[i].queuedUtc != second[i].queuedUtc)
            fuzzsupport::Violated("a record changed on the way back", QStringLiteral("record %1").arg(i + 1));
    }
    if (SerializePending(second) != written)
        fuzzsupport::Violated("the pending file written twice differs", fuzzsupport::Escaped(written.left(400)));
    return 0;
}
