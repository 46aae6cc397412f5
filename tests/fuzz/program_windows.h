// The program's windows, built once per fuzz run as the program builds them (offscreen, settings
// and data in a private folder, messages recorded instead of shown), for the targets that load
// project and language files into real windows.
#pragma once

#include "platform/messageservice.h"
#include "shell/components.h"
#include "shell/programwindows.h"
#include "tests/fuzz/fuzz_support.h"

#include <QApplication>

namespace fuzzsupport {

struct ProgramWindows : shell::TProgramWindows {
    ProgramWindows() : shell::TProgramWindows(shell::StartOptions{}) {}
};

inline platform::RecordingMessageService& Recorder()
{
    static platform::RecordingMessageService recorder;
    return recorder;
}

/// The application and the windows (made on the first call; never destroyed).
inline ProgramWindows& Windows()
{
    static ProgramWindows* windows = [] {
        const QString home = ScratchDir() + QStringLiteral("/home");
        const QString sim = ScratchDir() + QStringLiteral("/sim");
        QDir().mkpath(home);
        QDir().mkpath(sim);
        qputenv("LORIKWS_HOME", home.toLocal8Bit());
        qputenv("LORIK_SIM_DIR", sim.toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        platform::SetMessageService(&Recorder());
        return new ProgramWindows;
    }();
    return *windows;
}

/// What the windows did in an input's aftermath: deferred deletions and the recorded messages.
inline void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Recorder().Clear();
}

} // namespace fuzzsupport
