// INI files: what a line means, duplicates, damage counting, and look-ups that stay right after
// keys and sections are removed.
#include "platform/ini.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// Builds an IniFile from raw bytes through ParseBytes, the same path a file's contents take, so
// each row tests the parser alone.
IniFile Parsed(const QByteArray& text)
{
    IniFile ini;
    ini.ParseBytes(text);
    return ini;
}
// Turns the table's UTF-8 literals, Cyrillic ones included, into QString for the look-ups.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

TEST(Ini, WhatEachLineMeans)
{
    // Each row is parsed on its own. unread is how many lines the parser must count as unreadable,
    // and a null value means the key must be absent after parsing.
    struct Row {
        const char* name;
        QByteArray text;
        const char* section;
        const char* key;
        const char* value; // nullptr: no such key
        int unread;
    } rows[] = {
        {"plain", "[A]\r\nk=v\r\n", "A", "k", "v", 0},
        {"value kept untrimmed, key trimmed", "[A]\n  k  = v \n", "A", "k", " v ", 0},
        {"last duplicate wins", "[A]\nk=1\nk=2\n", "A", "k", "2", 0},
        {"sections merge", "[A]\nk=1\n[B]\nx=0\n[A]\nj=3\n", "A", "j", "3", 0},
        {"comment and blank", "; c\n\n[A]\nk=v\n", "A", "k", "v", 0},
        {"key before any section", "k=v\n[A]\n", "A", "k", nullptr, 1},
        {"line without '='", "[A]\ngarbage\nk=v\n", "A", "k", "v", 1},
        {"'=' first", "[A]\n=v\n", "A", "", nullptr, 1},
        {"a key of blanks", "[A]\n \t=v\n", "A", "", nullptr, 1},
        {"NUL inside", QByteArray("[A]\nk=v\0w\n", 10), "A", "k", nullptr, 1},
        {"no final newline", "[A]\nk=v", "A", "k", "v", 0},
        {"Windows-1251", "[\xD0\xE0\xE7\xE4\xE5\xEB]\n\xEA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\n",
         "Раздел", "ключ", "значение", 0},
    };
    // SCOPED_TRACE prefixes every failure with the row's name, since all rows share the same
    // checks.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const IniFile ini = Parsed(r.text);
        EXPECT_EQ(ini.UnreadLines(), r.unread);
        EXPECT_EQ(ini.HasKey(S(r.section), S(r.key)), r.value != nullptr);
        if (r.value) {
            EXPECT_EQ(ini.Value(S(r.section), S(r.key)), S(r.value));
        }
    }
    // a duplicate keeps its first place; merged sections keep theirs
    const IniFile ini = Parsed("[A]\na=1\nb=2\na=3\n[B]\n[A]\nc=4\n");
    // Key a keeps its first place although its value comes from the later line. Keys of the second
    // [A] join the first, so c follows b and the sections are only A and B.
    EXPECT_EQ(ini.Keys(QStringLiteral("A")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// Three sections of five keys, each holding s * 10 + k, so S1/k4 is 14 and S2/k0 is 20. Removing a
// key that is absent changes nothing, and look-ups after removals still find the right values. A
// removed key that is set again goes to the end, and so does a removed section.
TEST(Ini, LookUpsStayRightAfterRemovals)
{
    IniFile ini;
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 5; ++k)
            ini.SetInt(QStringLiteral("S%1").arg(s), QStringLiteral("k%1").arg(k), s * 10 + k);
    ini.RemoveKey(QStringLiteral("S1"), QStringLiteral("k1"));
    ini.RemoveKey(QStringLiteral("S1"), QStringLiteral("nope"));
    ini.EraseSection(QStringLiteral("S0"));
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("S1"), QStringLiteral("k1")));
    EXPECT_EQ(ini.IntValue(QStringLiteral("S1"), QStringLiteral("k4"), -1), 14);
    EXPECT_EQ(ini.IntValue(QStringLiteral("S2"), QStringLiteral("k0"), -1), 20);
    ini.SetInt(QStringLiteral("S1"), QStringLiteral("k4"), 99); // replaces in place
    ini.SetInt(QStringLiteral("S1"), QStringLiteral("k1"), 11); // appended again
    EXPECT_EQ(ini.Keys(QStringLiteral("S1")),
              (QStringList{QStringLiteral("k0"), QStringLiteral("k2"), QStringLiteral("k3"),
                           QStringLiteral("k4"), QStringLiteral("k1")}));
    EXPECT_EQ(ini.IntValue(QStringLiteral("S1"), QStringLiteral("k4"), -1), 99);
    ini.SetInt(QStringLiteral("S0"), QStringLiteral("again"), 1);
    EXPECT_EQ(ini.Sections().last(), QStringLiteral("S0"));
    // and what is written reads back the same
    const IniFile back = Parsed(ini.Serialize());
    // The serialized text parses back with the same order of sections and keys and no unread line.
    EXPECT_EQ(back.Sections(), ini.Sections());
    EXPECT_EQ(back.Keys(QStringLiteral("S1")), ini.Keys(QStringLiteral("S1")));
    EXPECT_EQ(back.UnreadLines(), 0);
}

// 100000 keys in one section, then a second section. key99999 holds 99999 * 7 = 699993, and the
// tail section after them is still found.
TEST(Ini, ALargeFileReadsWhole)
{
    QByteArray text = "[Big]\r\n";
    for (int i = 0; i < 100000; ++i)
        text += "key" + QByteArray::number(i) + '=' + QByteArray::number(i * 7) + "\r\n";
    text += "[Tail]\r\nlast=1\r\n";
    const IniFile ini = Parsed(text);
    EXPECT_EQ(ini.Keys(QStringLiteral("Big")).size(), 100000);
    EXPECT_EQ(ini.IntValue(QStringLiteral("Big"), QStringLiteral("key99999"), -1), 699993);
    EXPECT_EQ(ini.IntValue(QStringLiteral("Tail"), QStringLiteral("last"), -1), 1);
    EXPECT_EQ(ini.UnreadLines(), 0);
}
