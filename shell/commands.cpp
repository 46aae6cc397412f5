/*
 * Runs the main window's project, help and template-folder commands. File names come from Ask,
 * which calls the chooseFile hook when it is set and otherwise shows a file dialog in the data
 * folder. New and Open first stop every device frame, then record the project name and refresh the
 * caption. Loading and saving map the name through ProjectPath. Help commands turn a topic into a
 * manual page in the current language and open it through the desktop.
 */
#include "shell/commands.h"
#include "platform/language.h"

#include "link/ui/deviceframe.h"
#include "platform/filewrite.h"
#include "platform/messageservice.h"
#include "shell/components.h"
#include "shell/mainwindow.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/project.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace shell {
namespace {

// The filter limits the dialogs to project files with the aip extension.
QString Filter() { return platform::Tr(QStringLiteral("Проект АРМ ЛОРИК (*.aip)")); }

// The widget named `name`: one of the program's windows or a widget in one, else in the main window.
const QWidget* ProgramWidget(const TForm_Main& main, const QString& name)
{
    // Windows are tried in ProgramWindows order, skipping null entries. A window whose own object
    // name matches wins before its children, and the main window is searched last.
    for (const QWidget* top : ProgramWindows()) {
        if (!top) continue;
        if (top->objectName() == name) return top;
        if (const auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return main.findChild<QWidget*>(name);
}

} // namespace

QString TMainCommands::Ask(Dialog d)
{
    if (chooseFile) return chooseFile(d);
    if (d == Dialog::Open)
        return QFileDialog::getOpenFileName(&m_main, platform::Tr(QStringLiteral("Открыть проект")), DataDir(),
                                            Filter());
    // The save-style dialog is built by hand so it can set a default suffix: a name typed without
    // an extension gets .aip added.
    QFileDialog dialog(&m_main,
                       platform::Tr(d == Dialog::New ? QStringLiteral("Создать новый проект")
                                                     : QStringLiteral("Сохранить проект как")),
                       DataDir(), Filter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("aip"));
    // Cancelling, or accepting with no selection, returns an empty string, and every caller treats
    // that as doing nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void TMainCommands::NewProject()
{
    const QString f = Ask(Dialog::New);
    if (f.isEmpty()) return;
    for (devlink::TDeviceFrame* frame : m_main.DeviceFrames())
        frame->StopWork();
    // Nothing is written or loaded at this point. The frames are only reset after the new name is
    // shown in the caption.
    m_projectName = f;
    m_main.UpdateCaption();
    for (devlink::TDeviceFrame* frame : m_main.DeviceFrames())
        frame->NewProject();
}

void TMainCommands::OpenProjectDialog()
{
    const QString f = Ask(Dialog::Open);
    if (!f.isEmpty()) OpenProject(f);
}

void TMainCommands::OpenProject(const QString& path)
{
    for (devlink::TDeviceFrame* frame : m_main.DeviceFrames())
        frame->StopWork();
    m_projectName = path;
    m_main.UpdateCaption();
    Load(ProjectPath(path));
}

void TMainCommands::LoadCurrent()
{
    Load(ProjectPath(m_projectName));
}

void TMainCommands::Load(const QString& path)
{
    QString kept;
    // The box is shown only when LoadProject returns 1. `kept` names a preserved copy of the
    // earlier file, if one was made.
    if (LoadProject(path, &kept) != 1) return;
    // Once the whole project is in place: the box runs the event loop.
    QString text =
        platform::Tr(QStringLiteral(
                         "Файл проекта\n %1\nповреждён: то, что не удалось прочитать, взято по умолчанию."))
            .arg(path);
    if (!kept.isEmpty()) text += platform::Tr(QStringLiteral("\nПрежний файл сохранён как\n %1")).arg(kept);
    platform::Messages().Show(platform::MessageService::Kind::Warning, platform::Tr(QStringLiteral("Внимание")), text);
}

bool TMainCommands::Save(const QString& path, bool asked)
{
    int error = 0;
    if (LoadSaveProject(path, true, &error) == 0) return true;
    // `asked` chooses between showing the failure to the user and only reporting it.
    if (asked)
        platform::ShowWriteFailure(path, error);
    else
        platform::ReportWriteFailure(path, error);
    return false;
}

void TMainCommands::SaveProject()
{
    // The project is saved in place only when it has a name and its file already exists.
    // Otherwise, as with a new project, the user is asked for a name.
    if (!m_projectName.isEmpty() && QFileInfo::exists(ProjectPath(m_projectName))) {
        Save(ProjectPath(m_projectName), true);
        return;
    }
    SaveProjectAsDialog();
}

void TMainCommands::SaveProjectAsDialog()
{
    const QString f = Ask(Dialog::SaveAs);
    if (!f.isEmpty()) SaveProjectAs(f);
}

bool TMainCommands::SaveProjectAs(const QString& path)
{
    if (!Save(ProjectPath(path), true)) return false;
    // The name and caption change only after a successful write, so a failed Save As leaves the
    // previous project current.
    m_projectName = path;
    m_main.UpdateCaption();
    return true;
}

bool TMainCommands::SaveCurrent()
{
    // The write fails quietly through ReportWriteFailure and never falls back to a dialog.
    return Save(ProjectPath(m_projectName), false);
}

void TMainCommands::Help()
{
    OpenManual(QStringLiteral("index.html"));
}

QString TMainCommands::Language() const
{
    return m_language.isEmpty() ? platform::LanguageCode() : m_language;
}

QString TMainCommands::OpenManual(const QString& topic)
{
    const QString target = ManualPage(manualRoot, Language(), topic);
    // An empty page means no manual file was found: the user gets a note and the caller gets an
    // empty string.
    if (target.isEmpty()) {
        platform::Messages().Show(platform::MessageService::Kind::Information, QString(),
                                  platform::Tr(QStringLiteral("Файл справки не найден!")));
        return {};
    }
    m_main.OpenThroughDesktop(target);
    return target;
}

void TMainCommands::TemplateFolder()
{
    m_main.OpenThroughDesktop(TemplateDir());
}

QString TMainCommands::ContextHelp()
{
    QList<QPair<QString, QString>> topics;
    const ProgramSettings& settings = m_main.Settings();
    // Topics from the settings come before the defaults, so they take precedence. A name with no
    // value at its index gets an empty topic.
    for (int i = 0; i < settings.helpTopicNames.size(); ++i)
        topics.append({settings.helpTopicNames[i], settings.helpTopicValues.value(i)});
    topics += DefaultHelpTopics();
    const QWidget* active = QApplication::activeWindow();
    for (const auto& [name, topic] : topics) {
        const QWidget* w = ProgramWidget(m_main, name);
        // Only widgets in the active window count, unless no window is active. The first visible,
        // enabled match decides the topic.
        if (w && w->isVisible() && w->isEnabled() && (!active || w->window() == active))
            return OpenManual(topic);
    }
    // If no widget matches, the manual's index page opens.
    return OpenManual(QStringLiteral("index.html"));
}

} // namespace shell
