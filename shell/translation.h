// Translation of the main window's texts through a language file (section "Translate", one key per
// text id), and generation of such a file from the window's own texts: captions, hints, items, the
// column captions of the lists (a list view's where its model takes captions) and the charts' titles
// and series names.
//
// A text's id is a hash of where it sits (owner chain, component name, which of its texts; a tab
// page by the page's name), never of a position among other components, so the id is the same in
// the generating and the loading walk whatever else the window holds.
#pragma once

#include "platform/ini.h"
#include "platform/language.h"

#include <QString>

class QCoreApplication;
class QTranslator;
class QWidget;

namespace shell {

/// Walks `window` and its frames: with `save` each text is written to `file`; otherwise each text
/// is replaced by the file's text of its id, or "?-id " + id when the key is missing. "" and "0"
/// stay unchanged. Returns the number of texts visited.
int TranslateWindow(QWidget* window, platform::IniFile& file, bool save);

/// Switches the window's texts from one language to another while it runs: a text that still
/// reads as `from` has it becomes `to`'s text of its id ("?-id " + id when missing); a text that
/// has changed since (a value, a state the program shows) is left to whoever shows it. A missing
/// key in `from` stands for "?-id " + id. Returns the number of texts visited.
int SwitchWindowTexts(QWidget* window, const platform::IniFile& from, const platform::IniFile& to);

/// Qt's own texts (the file dialogs, the standard buttons) in Russian: installs the Russian qtbase
/// catalogue of the Qt installation into `app`, which owns it. nullptr when the catalogue is not
/// there (the Qt translations package is not installed): those texts stay in English.
QTranslator* InstallQtTranslation(QCoreApplication* app);

/// Qt's own texts follow `code`: the Russian catalogue (InstallQtTranslation) is installed for
/// Russian and taken away for another language.
void ApplyQtLanguage(const QString& code);

/// The language of the start, before the main window applies it to its texts: the one the settings
/// file keeps as the user's choice, else the desktop's; its phrases and Qt's texts are made
/// current, so that a box shown before the windows exist (a second copy) speaks it. The windows
/// are then built in the program's own texts. Returns its code.
QString PrepareLanguage();

/// Names the program for Qt ("lorikws": its settings and D-Bus names) and gives it no display name
/// of its own: with one, the platform adds it to every window title ("АРМ ЛОРИК   — АРМ ЛОРИК") and
/// cuts a message box's short title. Window titles are exactly the captions the program sets.
void NameApplication();

/// The id of a text at `path` (a decimal number, stable between runs).
using platform::TextId;

} // namespace shell
