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

#include <QString>

class QCoreApplication;
class QTranslator;
class QWidget;

namespace shell {

/// Walks `window` and its frames: with `save` each text is written to `file`; otherwise each text
/// is replaced by the file's text of its id, or "?-id " + id when the key is missing. "" and "0"
/// stay unchanged. Returns the number of texts visited.
int TranslateWindow(QWidget* window, platform::IniFile& file, bool save);

/// Qt's own texts (the file dialogs, the standard buttons) in Russian: installs the Russian qtbase
/// catalogue of the Qt installation into `app`, which owns it. nullptr when the catalogue is not
/// there (the Qt translations package is not installed): those texts stay in English.
QTranslator* InstallQtTranslation(QCoreApplication* app);

/// Names the program for Qt ("lorikws": its settings and D-Bus names) and gives it no display name
/// of its own: with one, the platform adds it to every window title ("АРМ ЛОРИК   — АРМ ЛОРИК") and
/// cuts a message box's short title. Window titles are exactly the captions the program sets.
void NameApplication();

/// The id of a text at `path` (a decimal number, stable between runs).
QString TextId(const QString& path);

} // namespace shell
