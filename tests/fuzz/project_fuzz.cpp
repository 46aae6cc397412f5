// Arbitrary bytes as a project file (.aip), loaded into the program's real windows (offscreen) as
// "Открыть проект" loads it: every control takes its value and its handler runs. Before each input
// the windows are put back into the state they were built in (a project saved at the start).
//   - a file with lines that do not read is reported damaged and kept beside itself byte for byte;
//   - what a load leaves is a fixed point: saved, loaded and saved again, the same project.
#include "platform/ini.h"
#include "shell/project.h"
#include "tests/fuzz/program_windows.h"

#include <QFile>

#include <cstdlib>

namespace {

QByteArray Saved()
{
    platform::IniFile ini;
    shell::WalkProject(ini, true);
    return ini.Serialize();
}

} // namespace

// LORIK_FUZZ_WRITE_SEED=<file>: writes the project of the windows as built there and ends
// (a seed as the program writes it).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::Windows();
    if (const QByteArray seed = qgetenv("LORIK_FUZZ_WRITE_SEED"); !seed.isEmpty()) {
        fuzzsupport::WriteFile(QString::fromLocal8Bit(seed), Saved());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::IniFile built = [] {
        platform::IniFile ini;
        shell::WalkProject(ini, true);
        return ini;
    }();
    shell::WalkProject(built, false);
    fuzzsupport::Settle();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString path = fuzzsupport::ScratchDir() + QStringLiteral("/fuzz.aip");
    const QString bad = path + QStringLiteral(".bad");
    fuzzsupport::WriteFile(path, bytes);
    QFile::remove(bad);
    platform::IniFile parsed;
    parsed.ParseBytes(bytes);

    QString kept;
    const int result = shell::LoadProject(path, &kept);
    fuzzsupport::Settle();
    if (result != (parsed.UnreadLines() > 0 ? 1 : 0))
        fuzzsupport::Violated("the damaged-file answer does not follow the lines that did not read");
    if (result == 1 && (kept != bad || fuzzsupport::ReadFile(bad) != bytes))
        fuzzsupport::Violated("a damaged project is not kept byte for byte");
    if (result == 0 && QFile::exists(bad)) fuzzsupport::Violated("a sound project was kept as damaged");

    const QByteArray first = Saved();
    platform::IniFile again;
    again.ParseBytes(first);
    shell::WalkProject(again, false);
    fuzzsupport::Settle();
    const QByteArray second = Saved();
    if (second != first) {
        // the first section and key that differ
        platform::IniFile a, b;
        a.ParseBytes(first);
        b.ParseBytes(second);
        QString where;
        for (const QString& s : a.Sections())
            for (const QString& k : a.Keys(s))
                if (where.isEmpty() && a.Value(s, k) != b.Value(s, k))
                    where = s + QLatin1Char('/') + k + QStringLiteral(": ") + a.Value(s, k) +
                            QStringLiteral(" -> ") + b.Value(s, k);
        fuzzsupport::Violated("a loaded project saved and loaded again differs", where);
    }
    return 0;
}
