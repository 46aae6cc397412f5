// The main window's project and help commands: New, Open, Save, Save as (with the project file name
// they keep), the manual, context help and the template folder.
#pragma once

#include "shell/manual.h"

#include <QString>

#include <functional>

namespace shell {

class TForm_Main;

class TMainCommands {
public:
    explicit TMainCommands(TForm_Main& main) : m_main(main) {}

    /// The current project file name ("" stands for "default.aip").
    const QString& ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& name) { m_projectName = name; }

    /// The file dialogs; tests replace it. Returns the chosen path, "" for Cancel.
    enum class Dialog { New, Open, SaveAs };
    std::function<QString(Dialog)> chooseFile;

    /// The menu commands (each asks for its file first where it needs one).
    void NewProject();
    void OpenProjectDialog();
    void SaveProject();
    void SaveProjectAsDialog();

    /// Opens `path`: every device page stops its work first; the name and caption are taken over
    /// and the file is loaded (a damaged file is kept as ".bad" and said so once).
    void OpenProject(const QString& path);
    /// Saves into `path`; on success the name and caption are taken over. A file that cannot be
    /// written shows "Невозможно создать файл ..." and changes nothing. True when written.
    bool SaveProjectAs(const QString& path);
    /// Loads the current project (the deferred start).
    void LoadCurrent();
    /// Saves the current project (the close sequence, and after every change of the results). A
    /// failure is told once per cause until the file is written again. True when written.
    bool SaveCurrent();

    /// The language the manual opens in ("ru", "en"; in Russian where it has no page): the
    /// interface's, unless set here.
    QString Language() const;
    void SetLanguage(const QString& code) { m_language = code; }
    /// Where the manual's language folders are (see shell/manual.h); tests point it elsewhere.
    QString manualRoot = ManualRoot();

    /// The manual's first page through the desktop, or "Файл справки не найден!".
    void Help();
    /// F1: the manual at the topic of the first component that can take the focus (the settings'
    /// "HelpIDs", then the built-in table); a component that is a window of its own counts while it
    /// is the active window. No component: the manual's first page. No manual: "Файл справки не
    /// найден!". Returns what was opened ("" for nothing).
    QString ContextHelp();
    /// The manual at `topic` ("connection.html#connection"); "" and "Файл справки не найден!" when
    /// the manual has no such page.
    QString OpenManual(const QString& topic);
    /// The template folder through the desktop.
    void TemplateFolder();

private:
    void Load(const QString& path);
    /// `asked`: the user asked for this save, so a failure is told even if told before.
    bool Save(const QString& path, bool asked);
    QString Ask(Dialog d);

    TForm_Main& m_main;
    QString m_projectName;
    QString m_language; ///< empty: the interface's
};

} // namespace shell
