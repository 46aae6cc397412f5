// Arbitrary text as a history database target (--db, the settings dialog): a target that reads is
// written as a URI again and must read back the same, and the URI written is a fixed point.
#include "history/target.h"
#include "tests/fuzz/fuzz_support.h"

using namespace history;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Target first;
    QString error;
    if (!ParseTarget(text, QStringLiteral("/data"), &first, &error)) {
        if (error.isEmpty()) fuzzsupport::Violated("a refused target without a reason");
        return 0;
    }
    if (first.engine == Engine::Sqlite) {
        if (!first.file.startsWith(QLatin1Char('/'))) fuzzsupport::Violated("a relative database file", first.file);
        return 0;
    }
    if (first.port < 1 || first.port > 65535 || first.database.isEmpty())
        fuzzsupport::Violated("a URI read with a port or database out of range", text);
    const QString uri = TargetUri(first);
    Target second;
    if (!ParseTarget(uri, {}, &second, &error)) fuzzsupport::Violated("a URI the program wrote does not read", uri + QStringLiteral(": ") + error);
    if (second.engine != first.engine || second.host != first.host || second.port != first.port ||
        second.database != first.database || second.user != first.user || second.sslMode != first.sslMode ||
        second.connectTimeoutSeconds != first.connectTimeoutSeconds)
        fuzzsupport::Violated("the target changed on the way back", uri);
    if (TargetUri(second) != uri) fuzzsupport::Violated("the URI written twice differs", uri);
    return 0;
}
