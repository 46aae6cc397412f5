// lorikws: the workstation program.
#include "platform/folderlock.h"
#include "platform/language.h"
#include "platform/messageservice.h"
#include "shell/boxes.h"
#include "shell/paths.h"
#include "shell/programwindows.h"
#include "shell/termination.h"
#include "shell/translation.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // No application display name: the platform would add it to every window title, and a message
    // box's short title would then be cut ("Ошибк… ЛОРИК"). Boxes without a caption of their own
    // are titled with the program's name (shell/boxes.cpp).
    shell::NameApplication();
    shell::InstallQtTranslation(&app);
    shell::PrepareLanguage();

    shell::BoxMessageService boxes;
    platform::SetMessageService(&boxes);

    // One program per data folder: a second one would retire the first one's results journal and
    // overwrite its project. The lock goes with the process, however it ends.
    platform::FolderLock folderLock;
    if (folderLock.Acquire(shell::DataDir()) == platform::FolderLock::Result::Busy) {
        QString text =
            platform::Tr(QStringLiteral("Программа уже работает с папкой данных\n %1")).arg(shell::DataDir());
        if (folderLock.Holder() > 0) text += platform::Tr(QStringLiteral("\n(процесс %1)")).arg(folderLock.Holder());
        text += platform::Tr(QStringLiteral(".\nВторая копия не запускается, чтобы не испортить файлы первой."));
        boxes.Show(platform::MessageService::Kind::Error, platform::Tr(QStringLiteral("АРМ ЛОРИК")), text);
        platform::SetMessageService(nullptr);
        return 3;
    }

    // The windows are built in the program's own texts (what a generated language file and
    // switching back hold); the main window applies the language at its start.
    platform::SetLanguage(platform::kRussian, nullptr);
    shell::ApplyQtLanguage(platform::kRussian);

    const shell::StartOptions options = shell::StartOptions::FromArguments(app.arguments());
    int result = 0;
    {
        // The other windows are top-level windows of their own (each walked once by the project).
        shell::TProgramWindows windows(options);
        shell::TForm_Main& main = windows.main;

        if (main.EndAtStart()) {
            main.DeferredStart();
            QTimer::singleShot(0, &app, &QApplication::quit);
            result = app.exec();
        } else {
            shell::TerminationWatch termination(main);
            main.show();
            result = app.exec();
            main.CloseSequence();
        }
    }
    platform::SetMessageService(nullptr);
    return result;
}
