// The update package's two costs with the Windows pieces: CNG SHA-256 of a
// 200 MiB file and extraction of a 100 MiB package with the shell's folder
// deletion in between. Prints the best of three rounds.
//
//   scripts/wine-run build/win64/tests/win/updater_win_bench.exe
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "package_fixture.h"
#include "updater/package.h"

namespace {

using namespace imagotwin;
namespace fs = std::filesystem;

double seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// CPU seconds of this thread: on a busy machine the wall clock also counts
// the waits for a core.
double threadSeconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto v = [](FILETIME t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return v(kernel) + v(user);
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / "imagotwin-updater-bench";
    fs::create_directories(dir);
    bench::writeHashInput(dir / "hash.bin");
    bench::writePackage(dir / "package.zip", "imagotwin.exe");
    auto files = systemUpdateFiles();
    double bestHash = 1e9, bestExtract = 1e9, bestHashCpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        double t0 = seconds(), c0 = threadSeconds();
        if (!files->hashFileSha256((dir / "hash.bin").u16string())) return 1;
        bestHash = std::min(bestHash, seconds() - t0);
        bestHashCpu = std::min(bestHashCpu, threadSeconds() - c0);
        files->deleteTree((dir / "payload").u16string());
        t0 = seconds();
        if (!ExtractPackage(*files, (dir / "package.zip").u16string(), (dir / "payload").u16string())) return 1;
        bestExtract = std::min(bestExtract, seconds() - t0);
    }
    std::printf("hash 200 MiB (CNG): %.3f s, %.0f MB/s; thread CPU %.3f s, %.0f MB/s\n", bestHash,
                200.0 * 1048576 / 1e6 / bestHash, bestHashCpu, 200.0 * 1048576 / 1e6 / bestHashCpu);
    std::printf("extract 100 MiB package: %.3f s\n", bestExtract);
    fs::remove_all(dir);
    return 0;
}
