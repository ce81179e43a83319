/*
 * Answers the terminal check through isatty; UTF-8 output needs no preparation here.
 */
#include "cli/console.h"

#include <unistd.h>

namespace imagotwin::cli {

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void prepareConsole() {}

}  // namespace imagotwin::cli
