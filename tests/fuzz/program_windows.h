// The program's windows, built once per fuzz run as the program builds them (offscreen, settings
// and data in a private folder, messages recorded instead of shown), for the targets that load
// project and language files into real windows.
#pragma once

#include "measure/ui/graphchk.h"
#include "platform/messageservice.h"
#include "sensors/ui/calcframe.h"
#include "shell/aboutwindow.h"
#include "shell/components.h"
#include "shell/mainwindow.h"
#include "tests/fuzz/fuzz_support.h"
#include "verification/ui/ktframe.h"

#include <QApplication>

namespace fuzzsupport {

struct ProgramWindows {
    ProgramWindows()
    {
        shell::ProgramWindows().assign({&main, &about, &kt, &chart, &calculator});
        if (auto* list = main.findChild<verification::TFrame_KT*>()) list->SetEditor(&kt);
    }
    shell::TForm_Main main{shell::StartOptions{}};
    shell::TForm_About about;
    verification::TForm_KT kt;
    measure::TFormGraphChk chart;
    sensors::TFormHelpCalcTCTP calculator;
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
