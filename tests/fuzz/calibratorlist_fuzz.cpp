// Arbitrary bytes as the temperature calibrator list kt.ini: read the list, save it, read it again.
//   - every value the list did not read is written back byte for byte (under a new key);
//   - the file's other sections come back as they were;
//   - the saved list reads again as the same records (the same stored texts) and the same values
//     that did not read, and saving that again writes the same bytes (a saved list is a fixed point);
//   - Load and Save through a file write what Read and Write give in memory;
//   - every record the list holds is a value ParseCalibratorValue reads.
// LORIK_FUZZ_SKIP_KNOWN=1 leaves out inputs that hit the known faults of the write-back (a carriage
// return inside a value; a key of white space only, read as "" and written as a line that does not
// read), so that a run can look for other faults; by default they are checked.
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "tests/fuzz/fuzz_support.h"
#include "verification/calibratorlist.h"

#include <cstdlib>

using namespace verification;

namespace {

const QString kSection = QString::fromUtf16(kCalibratorSection);

bool HitsKnownFault(const platform::IniFile& ini)
{
    for (const QString& s : ini.Sections())
        for (const QString& k : ini.Keys(s))
            if (k.isEmpty() || ini.Value(s, k).contains(QLatin1Char('\r'))) return true;
    return false;
}

QStringList Stored(const TCalibratorList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << FormatCalibratorValue(*list.At(i));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool skipKnown = std::getenv("LORIK_FUZZ_SKIP_KNOWN") != nullptr;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::IniFile ini;
    ini.ParseBytes(bytes);
    if (skipKnown && HitsKnownFault(ini)) return 0;
    const platform::IniFile original = ini;

    TCalibratorList list;
    list.Read(ini);
    const QStringList keys = ini.Keys(kSection);
    if (list.Count() + list.UnreadValues().size() != keys.size())
        fuzzsupport::Violated("a value of the list is neither a record nor kept");
    for (int i = 0; i < list.Count(); ++i) {
        sensors::TCalibratorRecord again;
        if (!ParseCalibratorValue(FormatCalibratorValue(*list.At(i)), &again))
            fuzzsupport::Violated("a record's stored text does not read", FormatCalibratorValue(*list.At(i)));
    }

    list.Write(ini);
    const QByteArray saved = ini.Serialize();

    // the values that did not read, byte for byte, after the records
    platform::IniFile reread;
    reread.ParseBytes(saved);
    for (qsizetype i = 0; i < list.UnreadValues().size(); ++i) {
        const QString key = QStringLiteral("dev_") + QString::number(list.Count() + i);
        const QByteArray value = platform::ToCp1251(list.UnreadValues()[i]);
        const QByteArray line = "\r\n" + key.toLatin1() + '=' + value + "\r\n";
        if (!saved.contains(line) || reread.Value(kSection, key) != list.UnreadValues()[i])
            fuzzsupport::Violated("a value that did not read is not written back byte for byte",
                                  fuzzsupport::Escaped(value));
    }
    // the other sections as they were, in their places
    if (reread.Sections() != original.Sections()) fuzzsupport::Violated("the sections changed");
    for (const QString& s : original.Sections()) {
        if (s == kSection) continue;
        if (reread.Keys(s) != original.Keys(s)) fuzzsupport::Violated("the keys of a section changed", s);
        for (const QString& k : original.Keys(s))
            if (reread.Value(s, k) != original.Value(s, k))
                fuzzsupport::Violated("a value of another section changed",
                                      s + QLatin1Char('/') + k + QStringLiteral(": ") +
                                          fuzzsupport::Escaped(platform::ToCp1251(original.Value(s, k))));
    }

    // the saved list reads as the same list, and saves as the same bytes
    TCalibratorList second;
    second.Read(reread);
    if (Stored(second) != Stored(list))
        fuzzsupport::Violated("the saved records read back differently",
                              Stored(list).join(QStringLiteral(" | ")) + QStringLiteral(" -> ") +
                                  Stored(second).join(QStringLiteral(" | ")));
    if (second.UnreadValues() != list.UnreadValues())
        fuzzsupport::Violated("the values that did not read changed");
    second.Write(reread);
    if (reread.Serialize() != saved) fuzzsupport::Violated("the saved list saved again differs");

    // the same through the file
    static const QString path = fuzzsupport::ScratchDir() + QStringLiteral("/kt.ini");
    fuzzsupport::WriteFile(path, bytes);
    TCalibratorList fromFile;
    fromFile.Load(path);
    if (!fromFile.Save(path)) fuzzsupport::Violated("the list cannot be saved");
    if (fuzzsupport::ReadFile(path) != saved) fuzzsupport::Violated("Load and Save write other bytes than Read and Write");
    return 0;
}
