// The language of the interface. The program's own texts are Russian; another language comes from a
// language file (section "Translate", one key per text id). Two kinds of text are translated:
//
// - the texts of the main window (captions, hints, items), each by the id of where it sits; the
//   shell's walk handles them (shell/translation.h);
// - phrases: texts the code shows that belong to no component (the message table, box captions,
//   texts put together at run time). A phrase's id is the id of "#phrase/" + its Russian text, so
//   Tr() needs no list to translate; Phrases() lists the ones the generated file must hold, which
//   the build gathers from the sources (scripts/phrases.py). In the file a phrase's line break is
//   written "\n".
//
// The desktop decides the language until the user chooses one: LC_ALL, else LC_MESSAGES, else LANG
// (the order the C library follows); a value starting with "ru" means Russian, anything else English.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {

inline const QString kRussian = QStringLiteral("ru");
inline const QString kEnglish = QStringLiteral("en");

class IniFile;

/// The id of a text at `path`: a positive decimal number, stable between runs and builds.
QString TextId(const QString& path);
/// The id of a phrase.
QString PhraseId(const QString& russian);

/// "ru" or "en": the language the interface shows now.
QString LanguageCode();
/// The desktop's language from the environment: kRussian or kEnglish.
QString DesktopLanguage();
/// `chosen` when it is kRussian or kEnglish (the user's choice), else the desktop's.
QString ChooseLanguage(const QString& chosen);
/// The language file that holds `code`'s texts ("en.lng"); "" for Russian (the program's own).
QString LanguageFileName(const QString& code);

/// `russian`, a phrase of the program, in the current language.
QString Tr(const QString& russian);

/// Marks a phrase kept in a table of the code and shown later through Tr(): the build gathers
/// every phrase written as Tr("...") or Phrase("...") into the list a language file must hold.
constexpr const char* Phrase(const char* russian)
{
    return russian;
}
/// Makes `code` current with the phrases of `file` (nullptr: the program's own, Russian).
void SetLanguage(const QString& code, const IniFile* file);

/// Every phrase the code shows through Tr(): what a generated language file holds besides the
/// window's texts. Writes them into `file` (section "Translate"); returns how many.
int SavePhrases(IniFile& file);
QStringList Phrases();

} // namespace platform
