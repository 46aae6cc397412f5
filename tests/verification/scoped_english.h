// The shipped English interface for the length of a test: the phrases of shell/en.lng made current,
// and (in a widget test) the notice of a new language the shell gives every window when the user
// switches, both ways. The program's own Russian comes back at the end.
#pragma once

#include "platform/ini.h"
#include "platform/language.h"

#include <QString>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QEvent>
#include <QWidget>
#endif

namespace testsupport {

class ScopedEnglish {
public:
    ScopedEnglish()
    {
        m_loaded = m_file.Load(QStringLiteral(LORIK_SOURCE_DIR "/shell/en.lng"));
        platform::SetLanguage(platform::kEnglish, &m_file);
        NotifyWindows();
    }
    ~ScopedEnglish()
    {
        platform::SetLanguage(platform::kRussian, nullptr);
        NotifyWindows();
    }
    ScopedEnglish(const ScopedEnglish&) = delete;
    ScopedEnglish& operator=(const ScopedEnglish&) = delete;

    bool Loaded() const { return m_loaded; }

    /// What the shell does after a switch: every window hears of the new language.
    static void NotifyWindows()
    {
#ifdef QT_WIDGETS_LIB
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(top, &change);
        }
#endif
    }

private:
    platform::IniFile m_file;
    bool m_loaded = false;
};

} // namespace testsupport
