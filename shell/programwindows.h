// The program's windows as the program makes them: the main window, then the windows it opens
// beside it (about, the temperature calibrators' list, the verification chart, the calculator),
// listed in ProgramWindows() for the walks of project and language files while they exist.
#pragma once

#include "measure/ui/graphchk.h"
#include "sensors/ui/calcframe.h"
#include "shell/aboutwindow.h"
#include "shell/mainwindow.h"
#include "verification/ui/ktframe.h"

namespace shell {

class TProgramWindows {
public:
    explicit TProgramWindows(const StartOptions& options);
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    TForm_Main main;
    TForm_About about;
    verification::TForm_KT kt;
    measure::TFormGraphChk chart;
    sensors::TFormHelpCalcTCTP calculator;
};

} // namespace shell
