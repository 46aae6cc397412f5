// Arbitrary bytes as a digital calibration certificate: read them. A certificate that reads is
// written again from its points (as rows of a list) and must read back to the same points: the
// reader reads exactly what the writer writes.
#include "certificates/dccreader.h"
#include "certificates/dccwriter.h"
#include "platform/cp1251.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace certificates;

namespace {

// Two NaNs count as equal whatever their bits, and a NaN never equals a number. Other values use
// plain ==, so -0 and 0 count as the same here, unlike the journal target's bitwise compare.
bool SameFloat(float a, float b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DccDocument doc;
    const DccRead r = ReadDcc(bytes, &doc);
    // Every reading result, success or failure, must have a text from DccReadText. An empty one
    // aborts the run so libFuzzer keeps the input.
    if (DccReadText(r).isEmpty()) fuzzsupport::Violated("a reading result without a text");
    if (r == DccRead::Ok && doc.points.empty()) fuzzsupport::Violated("a certificate read without points");
    if (r != DccRead::Ok) return 0;

    // the points as rows of a pressure sensor's list, written and read again
    auto protocol = std::make_unique<reports::ProtocolData>();
    auto list = std::make_unique<verification::ResultList>();
    platform::SetText(protocol->device.units, u"кПа");
    platform::SetText(protocol->device.signalUnits, u"мА");
    // Each point read becomes one result row. kind and the 0..100 range are set the same for every
    // row; only the point's own values are compared after the round trip.
    for (const DccPoint& p : doc.points) {
        verification::ResultRow row;
        row.kind = 0;
        row.reference = p.reference;
        row.referenceSignal = p.referenceSignal;
        row.measured = p.measured;
        row.measuredSignal = p.measuredSignal;
        row.error = p.error;
        row.tolerance = p.tolerance;
        row.limit = p.limit;
        row.uncertainty = p.uncertainty;
        row.coverage = p.coverage;
        row.rangeLow = 0;
        row.rangeHigh = 100;
        // A negative answer from AppendRow stops the filling, so the list may hold fewer rows than
        // doc.points. The checks below therefore go by list->count.
        if (verification::AppendRow(*list, row) < 0) break;
    }
    CertificateInput in;
    in.data = protocol.get();
    in.results = list.get();
    const QByteArray written = WriteDcc(in);
    DccDocument again;
    const DccRead back = ReadDcc(written, &again);
    if (back != DccRead::Ok)
        fuzzsupport::Violated("a certificate the program wrote does not read", DccReadText(back));
    if (int(again.points.size()) != list->count) fuzzsupport::Violated("the number of points changed");
    for (int i = 0; i < list->count; ++i) {
        const verification::ResultRow& w = list->rows[i];
        const DccPoint& p = again.points[size_t(i)];
        // An uncertainty that is NaN, infinite or negative must come back as NaN. The coverage
        // must come back as 0 unless the uncertainty is known and its coverage is at least 1. For
        // example, uncertainty 0.2 with coverage 0.5 must read back as 0.2 with coverage 0.
        const bool knownU = std::isfinite(w.uncertainty) && w.uncertainty >= 0;
        const float k = knownU && w.coverage >= 1 ? w.coverage : 0;
        if (!SameFloat(p.reference, w.reference) || !SameFloat(p.referenceSignal, w.referenceSignal) ||
            !SameFloat(p.measured, w.measured) || !SameFloat(p.measuredSignal, w.measuredSignal) ||
            !SameFloat(p.error, w.error) || !SameFloat(p.tolerance, w.tolerance) ||
            !SameFloat(p.limit, w.limit) || !SameFloat(p.uncertainty, knownU ? w.uncertainty : NAN) ||
            !SameFloat(p.coverage, k))
            fuzzsupport::Violated("a point changed on the way back", QStringLiteral("point %1").arg(i + 1));
        // Conformity is not a row field: it is compared with the word ConformityWord derives from
        // the written row.
        if (p.conformity != ConformityWord(w)) fuzzsupport::Violated("the conformity changed", p.conformity);
    }
    return 0;
}
