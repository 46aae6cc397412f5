/*
 * Holds the program's numbered messages as Russian source texts and shows them through the message
 * service; each text passes through Tr on the way, so a translation is found by its Russian text.
 */
#include "platform/messages.h"

#include "platform/language.h"
#include "platform/messageservice.h"

namespace platform {
namespace {

const char* const kTable[kLastMessage + 1] = {
    "Файл шаблона  %s  недоступен!",
    "Невозможно создать файл \n %s !",
    "Не подключен ЗОРТ !",
    "Не выбран файл шаблона документа!",
    "Выбранная директория не содержит шаблонов протоколов!",
    "Не указана допустимая погрешность!",
    "Не подключен эталон давления!",
    "Список калибраторов температуры изменён!\n Сохранить?",
    "Удалить %s ?",
    "Файл архива ЛОРИК повреждён!",
    "Не подключен эталон !",
    "Невозможно вычисление расширенной неопределённости!",
    "Файл с таким именем существует. Перезаписать?",
    "Невозможно удалить файл!",
    "Программа запущена не от имени администратора!\n Некоторые функции могут быть недоступны!",
    "Ошибка доступа к библиотеке полиномов!",
    "Не удалось сохранить настройки программы!",
    "Не указана допустимая погрешность!",
    "Библиотека %s не найдена!",
    "Функция библиотеки %s не найдена!",
    "Out of memory!",
};

QString ErrorCaption()
{
    return Tr(QStringLiteral("Ошибка"));
}

} // namespace

QString MessageSource(int n)
{
    // A number outside 0..kLastMessage gives an empty string instead of an index past the table.
    if (n < 0 || n > kLastMessage) return {};
    return QString::fromUtf8(kTable[n]);
}

QString MessageText(int n)
{
    if (n < 0 || n > kLastMessage) return {};
    return Tr(MessageSource(n));
}

QString FormatMessage(const QString& format, const QString& arg)
{
    QString out = format;
    // Only the first "%s" takes the argument, then "%%" becomes "%": a format "Delete %s ?" with
    // "a.txt" gives "Delete a.txt ?".
    const qsizetype at = out.indexOf(QStringLiteral("%s"));
    if (at >= 0) out.replace(at, 2, arg);
    out.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return out.left(1023);
}

int ErrorMessage(int n)
{
    // A number outside the table returns -1 and shows no box; otherwise 0 once the box has been
    // shown.
    if (n < 0 || n > kLastMessage) return -1;
    Messages().Show(MessageService::Kind::Error, ErrorCaption(), MessageText(n));
    return 0;
}

int ErrorMessageFmt(int n, const QString& arg)
{
    if (n < 0 || n > kLastMessage) return -1;
    Messages().Show(MessageService::Kind::Error, ErrorCaption(),
                              FormatMessage(MessageText(n), arg));
    return 0;
}

int Question(int n)
{
    // Ask's true (OK) maps to 0 and anything else to 1.
    return Messages().Ask(QString(), MessageText(n)) ? 0 : 1;
}

int QuestionFmt(int n, const QString& arg)
{
    return Messages().Ask(QString(), FormatMessage(MessageText(n), arg)) ? 0 : 1;
}

} // namespace platform
