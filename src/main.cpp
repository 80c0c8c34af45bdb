/*
 * Creates the application, applies the dark scheme and runs the terminal with the default settings
 * file. An exception that escapes is shown to the user, and the exit code is then 0.
 */
#include "core/settingsfile.h"
#include "startup/startupsequence.h"
#include "startup/terminalapplication.h"
#include "ui/common/darkscheme.h"
#include "ui/common/errorbox.h"

int main(int argc, char **argv) {
    TerminalApplication app(argc, argv);
    DarkScheme::apply(app);
    try {
        return RunTerminal(TSettingsFile::defaultPath());
    } catch (const std::exception &error) {
        ShowUnhandledError(error);
    }
    return 0;
}
