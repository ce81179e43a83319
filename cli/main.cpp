// imagotwin-cli: the search engine behind a command line. Windows passes the
// arguments as UTF-16 (wmain), so folder names outside the code page survive.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/console.h"
#include "cli/run.h"

namespace {

std::atomic<bool> g_cancel{false};

// The first Ctrl+C asks the search to stop (the cache is still saved); a
// second one ends the program the usual way.
extern "C" void onInterrupt(int) {
    g_cancel.store(true);
    std::signal(SIGINT, SIG_DFL);
}

template <typename Char>
int runWith(int argc, Char** argv) {
    std::vector<std::filesystem::path> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    imagotwin::cli::prepareConsole();
    std::signal(SIGINT, onInterrupt);
    imagotwin::cli::CliEnvironment env{std::cout, std::cerr, imagotwin::cli::stderrIsTerminal(), &g_cancel};
    return imagotwin::cli::runCli(args, env);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return runWith(argc, argv); }
#else
int main(int argc, char** argv) { return runWith(argc, argv); }
#endif
