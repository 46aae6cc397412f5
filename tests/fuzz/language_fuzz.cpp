// Arbitrary bytes as a language file, applied to the program's main window (offscreen) as a start
// with a language file applies it. Before each input the window gets its own texts back (the
// texts it was built with, through the same walk); a text a previous input emptied stays empty,
// as it does in the program.
//   - the walk visits the same texts whatever the file says;
//   - every text shows the file's text of its id, or "?-id <id>" when the file lacks the id;
//   - the file's phrases: a phrase without a text in the file stays the program's own, one with a
//     text shows it with the file's escapes read ("\\n" a line break), never longer than the text.
#include "platform/ini.h"
#include "platform/language.h"
#include "shell/translation.h"
#include "tests/fuzz/program_windows.h"

#include <cstdlib>

// LORIK_FUZZ_WRITE_SEED=<file>: writes the language file of the main window as built there and
// ends (a seed as "save_lng" writes it).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::Windows();
    if (const QByteArray seed = qgetenv("LORIK_FUZZ_WRITE_SEED"); !seed.isEmpty()) {
        platform::IniFile file;
        shell::TranslateWindow(&fuzzsupport::Windows().main, file, true);
        fuzzsupport::WriteFile(QString::fromLocal8Bit(seed), file.Serialize());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    shell::TForm_Main& main = fuzzsupport::Windows().main;
    static platform::IniFile built;
    static const int texts = shell::TranslateWindow(&main, built, true);
    shell::TranslateWindow(&main, built, false);

    platform::IniFile file;
    file.ParseBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (shell::TranslateWindow(&main, file, false) != texts)
        fuzzsupport::Violated("the walk visited other texts");
    main.UpdateCaption(); // the caption is read from a translated list
    fuzzsupport::Settle();

    platform::IniFile shown;
    if (shell::TranslateWindow(&main, shown, true) != texts) fuzzsupport::Violated("the walk visited other texts");
    const QString section = QStringLiteral("Translate");
    for (const QString& id : shown.Keys(section)) {
        const QString expected =
            file.HasKey(section, id) ? file.Value(section, id) : QStringLiteral("?-id ") + id;
        if (shown.Value(section, id) != expected)
            fuzzsupport::Violated("a text is not the file's", id + QStringLiteral(": ") + shown.Value(section, id) +
                                                                  QStringLiteral(" / ") + expected);
    }

    platform::SetLanguage(platform::kEnglish, &file);
    for (const QString& p : platform::Phrases()) {
        const QString phrase = platform::Tr(p);
        const QString text = file.Value(section, platform::PhraseId(p));
        if (text.isEmpty() && phrase != p) fuzzsupport::Violated("a phrase the file lacks changed", p);
        if (!text.isEmpty() && phrase != p && phrase.size() > text.size())
            fuzzsupport::Violated("a phrase shows more than its text", p + QStringLiteral(": ") + phrase);
    }
    platform::SetLanguage(platform::kRussian, nullptr);
    return 0;
}
