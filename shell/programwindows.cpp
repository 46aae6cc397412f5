/*
 * Builds the main window and its companion windows, lists them in ProgramWindows() for the project
 * and language walks, and empties that list on destruction.
 */
#include "shell/programwindows.h"

#include "shell/components.h"

namespace shell {

TProgramWindows::TProgramWindows(const StartOptions& options)
    : main(options)
{
    ProgramWindows().assign({&main, &about, &kt, &chart, &calculator});
    if (auto* list = main.findChild<verification::TFrame_KT*>()) list->SetEditor(&kt);
}

TProgramWindows::~TProgramWindows()
{
    // The destructor body runs before the member windows are destroyed, so the list never points
    // at a dead window.
    ProgramWindows().clear();
}

} // namespace shell
