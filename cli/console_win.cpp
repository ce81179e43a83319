#include "cli/console.h"

#include <windows.h>

namespace imagotwin::cli {

bool stderrIsTerminal() {
    // A console handle answers GetConsoleMode; a pipe or a file does not.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void prepareConsole() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace imagotwin::cli
