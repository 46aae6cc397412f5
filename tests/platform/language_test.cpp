// Phrases in a language file: a file the program writes reads back as the same phrases, line breaks
// and backslashes included, through the bytes a file holds.
#include "platform/ini.h"
#include "platform/language.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct RussianAfter {
    ~RussianAfter() { SetLanguage(kRussian, nullptr); }
};

TEST(Phrases, AWrittenFileReadsBackAsTheSamePhrases)
{
    RussianAfter restore;
    IniFile written;
    const int count = SavePhrases(written);
    ASSERT_EQ(count, Phrases().size());
    ASSERT_GT(count, 100) << "the build gathers the phrases of the sources";
    IniFile read;
    read.ParseBytes(written.Serialize()); // through the bytes on disk, one line per key
    SetLanguage(kEnglish, &read);
    int multiLine = 0;
    for (const QString& p : Phrases()) {
        EXPECT_EQ(Tr(p), p) << p.toStdString();
        multiLine += p.contains(u'\n');
    }
    EXPECT_GT(multiLine, 0) << "some phrases have line breaks, and they must survive";
}

TEST(Phrases, LineBreaksAndBackslashesInATranslation)
{
    RussianAfter restore;
    const QString phrase = QStringLiteral("Файл языка не найден:\n %1");
    struct Row {
        const char* inFile;
        const char* shown;
    } rows[] = {
        {"Not found:\\n %1", "Not found:\n %1"},
        {"a\\\\nb", "a\\nb"},       // an escaped backslash before an n is no line break
        {"C:\\\\dir\\\\x", "C:\\dir\\x"},
        {"ends with \\", "ends with \\"}, // a lone backslash at the end stays
        {"\\t stays", "\\t stays"},      // only \n and \\ mean anything
        {"", nullptr},                  // an empty text is no translation: the program's own shows
    };
    for (const Row& r : rows) {
        IniFile f;
        f.SetValue(QStringLiteral("Translate"), PhraseId(phrase), QString::fromUtf8(r.inFile));
        SetLanguage(kEnglish, &f);
        EXPECT_EQ(Tr(phrase), r.shown ? QString::fromUtf8(r.shown) : phrase) << r.inFile;
    }
    SetLanguage(kRussian, nullptr);
    EXPECT_EQ(Tr(phrase), phrase);
}

} // namespace
