/*
 * Hands a view's list to a table export library loaded at run time and turns its result code into
 * a message. Loaded keeps one library object per path for as long as the program runs and loads it
 * again whenever it is not loaded. ExportList prefers the entry point that also reports the
 * written file, so that it can offer to open that file's folder through openFolder.
 */
#include "measure/ui/sheetexport.h"

#include "platform/filewrite.h"
#include "platform/language.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "platform/messageservice.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <memory>
#include <vector>

namespace measure {
namespace {

void Error(const QString& text)
{
    platform::Messages().Show(platform::MessageService::Kind::Error, QString(), text);
}

// Loaded libraries by path, kept until the program ends.
platform::SharedLibrary* Loaded(const QString& library)
{
    static std::map<QString, std::unique_ptr<platform::SharedLibrary>> loaded;
    auto& slot = loaded[library];
    if (!slot) slot = std::make_unique<platform::SharedLibrary>();
    // A failed load returns null but keeps the empty slot, so the next call tries to load again.
    if (!slot->IsLoaded() && slot->Load(library) != platform::SharedLibrary::Status::Loaded) return nullptr;
    return slot.get();
}

} // namespace

ExportResult ExportList(QAbstractItemView* view, int columns, const QString& library,
                        const std::function<void(const QString&)>& openFolder)
{
    if (!view || !view->model() || view->model()->rowCount() == 0) {
        Error(platform::Tr(QStringLiteral("Нет данных для сохранения")));
        return ExportResult::Empty;
    }
    platform::SharedLibrary* lib = Loaded(library);
    if (!lib) {
        platform::ErrorMessageFmt(18, QFileInfo(library).fileName());
        return ExportResult::LibraryMissing;
    }
    using ListView2excel = int (*)(void*, int);
    using ListView2excelFile = int (*)(void*, int, char*, int);
    // Both entry points are resolved, and ListView2excelFile is used whenever it exists.
    auto withFile = reinterpret_cast<ListView2excelFile>(lib->Resolve("ListView2excelFile"));
    auto f = reinterpret_cast<ListView2excel>(lib->Resolve("ListView2excel"));
    if (!f && !withFile) {
        lib->Unload();
        Error(platform::Tr(QStringLiteral("Функция ListView2excel() не найдена!")));
        return ExportResult::FunctionMissing;
    }
    // the library that names its file is asked for it, so that the user learns where the table is
    QString path;
    int r;
    if (withFile) {
        // The library writes the file path into a 4096-byte buffer whose last byte is then forced
        // to zero, so the text always ends inside the buffer.
        std::vector<char> stored(4096, '\0');
        r = withFile(view, columns, stored.data(), int(stored.size()));
        stored.back() = '\0';
        path = QString::fromUtf8(stored.data());
    } else {
        r = f(view, columns);
    }
    if (r == 0) {
        // The folder is offered only when the library reported a path and an openFolder callback
        // was given.
        if (!path.isEmpty() &&
            platform::Messages().Ask(QString(),
                                     platform::Tr(QStringLiteral("Таблица сохранена в файл\n %1\n\n"
                                                                 "Открыть папку с таблицей?"))
                                         .arg(QDir::toNativeSeparators(path))) &&
            openFolder)
            openFolder(QFileInfo(path).absolutePath());
        return ExportResult::Done;
    }
    // The code treats -5 as meaning that LibreOffice is not installed.
    if (r == -5) {
        Error(platform::Tr(QStringLiteral("Офисный пакет LibreOffice не установлен!")));
        return ExportResult::NoOffice;
    }
    if (r == -6 && !path.isEmpty()) {
        // the office says nothing of why it did not store: the folder tells what it can
        const int why = platform::WhyNotWritable(QFileInfo(path).absolutePath());
        // A zero from WhyNotWritable gives the generic text about Calc not writing the file.
        const QString reason = why != 0 ? platform::FileErrorText(why)
                                        : platform::Tr(QStringLiteral("LibreOffice Calc не записал файл"));
        Error(platform::Tr(QStringLiteral("Таблица не сохранена в файл\n %1\nПричина: %2."))
                  .arg(QDir::toNativeSeparators(path), reason));
        return ExportResult::Failed;
    }
    // Any other result, including -6 without a path, is reported by its number.
    Error(platform::Tr(QStringLiteral("Таблица не передана в LibreOffice Calc (ошибка %1).")).arg(r));
    return ExportResult::Failed;
}

} // namespace measure
