// Start-up: kestrove [FILE]. The application object with its title, the
// editor window as the main window, the About window hidden, then the event
// loop until the editor window closes.
#include "editor/Startup.h"
#include "state/CommandStep.h"

int main(int argc, char** argv)
{
    SaveState::KeepFileSizeLimitAnError();
    return RunKestrove(argc, argv);
}
