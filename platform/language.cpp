#include "platform/language.h"

#include "platform/cp1251.h"
#include "platform/ini.h"
#include "platform/messages.h"

#include <QSet>

#include <cstdint>
#include <span>

namespace platform {
namespace {

const QString kSection = QStringLiteral("Translate");

// The phrases the code translates where it shows them (Tr("...") and Phrase("...") in the sources,
// gathered at build time by scripts/phrases.py).
const char* const kGathered[] = {
#include "phrases.inc"
};

// Phrases the code keeps in tables of its own and shows through Tr(variable): units, list columns.
const char* const kPhrases[] = {
    // box captions
    "Ошибка",
    "Внимание",
    "АРМ ЛОРИК",
    // file writes (platform/filewrite.cpp)
    "на диске нет места",
    "превышена дисковая квота",
    "нет прав на запись",
    "диск доступен только для чтения",
    "папка не существует",
    "на месте файла находится папка",
    "файл слишком велик",
    "слишком длинное имя файла",
    "ошибка ввода-вывода",
    " (код %1)",
    "\nПричина: ",
    // the link
    "Обрыв связи с ЛОРИК!",
    "разомкнут",
    "замкнут",
    "виртуальный калибратор ЛОРИК",
    // the program and its commands
    "Программа уже работает с папкой данных\n %1",
    "\n(процесс %1)",
    ".\nВторая копия не запускается, чтобы не испортить файлы первой.",
    "Проект АРМ ЛОРИК (*.aip)",
    "Открыть проект",
    "Создать новый проект",
    "Сохранить проект как",
    "Файл проекта\n %1\nповреждён: то, что не удалось прочитать, взято по умолчанию.",
    "\nПрежний файл сохранён как\n %1",
    "Файл справки не найден!",
    "Файл языка не найден:\n %1",
    "Язык",
    "Версия 2.3",
    "Сопротивление УСО",
    "- добавить -",
    // the pages' messages
    "Нет данных для сохранения",
    "Офисный пакет LibreOffice не установлен!",
    "LibreOffice Calc не записал файл",
    "Таблица не передана в LibreOffice Calc (ошибка %1).",
    "Принтер не найден.\nСохранить график в файл PDF?",
    "Пауза",
    "Продолжить",
    // units as the pages show them
    "°С", // with the Cyrillic letter, as the unit table writes it
    "мВ",
    "В",
    "Ом",
    "мА",
    "МПа",
    "кПа",
    "Па",
    "кгс/м2",
    "кгс/см2",
    "мм.рт.ст.",
    "бар",
    "атм",
    // the archive list's columns (device/archive.cpp)
    "Режим",
    "дата",
    "время",
    "сер. номер",
    "класс",
    "минимум",
    "максимум",
    "Изм. физ.",
    "Изм. эл.",
    "Эталон",
    "ДПП, %",
    "ОПП, %",
    "Результат",
    "реле 1",
    "реле 2",
    // the results list's columns (verification/ui/resultsmodel.cpp)
    "Измеренное",
    "Погрешность",
    "Расш. неопр. U (k = 2)",
    "Расш. неопр. U (",
    "k по точкам",
    // the calibration history's summary in the status bar (history/ui/historysession.cpp)
    "История: база недоступна",
    "К поверке: %1",
    "(просрочено %1)",
    "не записано: %1",
    "Допуск",
    "Автоматизированное рабочее место ЛОРИК",
};

struct State {
    QString code = kRussian;
    QHash<QString, QString> texts; // phrase id -> text, empty for Russian
};

State& Current()
{
    static State s;
    return s;
}

bool IsRussianLocale(const QByteArray& value)
{
    return value.startsWith("ru");
}

} // namespace

QString TextId(const QString& path)
{
    // FNV-1a over the UTF-16 path, folded to 31 bits: a positive decimal id.
    std::uint32_t h = 2166136261u;
    for (QChar c : path) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return QString::number(h & 0x7FFFFFFFu);
}

QString PhraseId(const QString& russian)
{
    return TextId(QStringLiteral("#phrase/") + russian);
}

QString LanguageCode()
{
    return Current().code;
}

QString DesktopLanguage()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) return IsRussianLocale(value) ? kRussian : kEnglish;
    }
    return kEnglish;
}

QString ChooseLanguage(const QString& chosen)
{
    return chosen == kRussian || chosen == kEnglish ? chosen : DesktopLanguage();
}

QString LanguageFileName(const QString& code)
{
    return code == kEnglish ? QStringLiteral("en.lng") : QString();
}

QString Tr(const QString& russian)
{
    const State& s = Current();
    if (s.texts.isEmpty()) return russian;
    return s.texts.value(PhraseId(russian), russian);
}

// A language file keeps one text per line: a phrase's line breaks are written as "\n" (and a
// backslash as "\\"), so that a message keeps its lines in every language.
static QString FileText(const QString& phrase)
{
    QString out = phrase;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\n', QStringLiteral("\\n"));
    return out;
}

static QString PhraseFromFile(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'n' || text[i + 1] == u'\\')) {
            out += text[++i] == u'n' ? QChar(u'\n') : QChar(u'\\');
            continue;
        }
        out += text[i];
    }
    return out;
}

void SetLanguage(const QString& code, const IniFile* file)
{
    State& s = Current();
    s.code = code;
    s.texts.clear();
    if (!file) return;
    for (const QString& p : Phrases()) {
        const QString id = PhraseId(p);
        // an empty text is no translation: the message would show nothing; nor is the phrase itself
        // as far as a Windows-1251 file holds it ("(? %1 с)" for "(Δ %1 с)" in a generated file)
        const QString text = file->Value(kSection, id);
        if (text.isEmpty()) continue;
        const QString shown = PhraseFromFile(text);
        if (shown != p && shown == FromCp1251(ToCp1251(p))) continue;
        s.texts.insert(id, shown);
    }
}

QStringList Phrases()
{
    QStringList out;
    for (int n = 0; n <= kLastMessage; ++n)
        if (!out.contains(MessageSource(n))) out << MessageSource(n);
    QSet<QString> seen(out.begin(), out.end());
    for (std::span<const char* const> table : {std::span<const char* const>(kGathered), std::span<const char* const>(kPhrases)})
        for (const char* p : table) {
            const QString phrase = QString::fromUtf8(p);
            if (!seen.contains(phrase)) {
                seen.insert(phrase);
                out << phrase;
            }
        }
    return out;
}

int SavePhrases(IniFile& file)
{
    const QStringList phrases = Phrases();
    for (const QString& p : phrases)
        file.SetValue(kSection, PhraseId(p), FileText(p));
    return int(phrases.size());
}

} // namespace platform
