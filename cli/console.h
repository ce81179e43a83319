// What the command line needs from the console it runs in.
#pragma once

namespace imagotwin::cli {

// True when standard error is a terminal (the progress line is drawn only then).
bool stderrIsTerminal();

// Makes the console show the UTF-8 text the program writes (Windows consoles
// otherwise use the OEM code page). Nothing to do elsewhere.
void prepareConsole();

}  // namespace imagotwin::cli
