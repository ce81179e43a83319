// One update run from the version check to the hand-over, and the two flags
// that admit runs.
//
//   if (auto silent = claimAutomaticRun(settings.updateMode, processUpdateGate()))
//       std::thread([=] { RunUpdate(*silent, env, processUpdateGate()); }).detach();
//
// A run speaks only through its message boxes: an interactive run shows every
// message and asks twice; a silent run shows nothing (except the box of a
// failed script start) and answers Yes. A run that hands over ends the
// process with exit code 0.
#pragma once

#include <atomic>
#include <optional>

#include "updater/update_io.h"

namespace imagotwin {

struct UpdateRunGate {
    std::atomic<bool> busy{false};  // one run at a time
    std::atomic<bool> once{false};  // the automatic run, at most once per process
};

// The process's gate.
UpdateRunGate& processUpdateGate();

// StartAutomaticUpdate's decision: for update mode 1 or 2, and only the first
// time (one atomic exchange of the once flag), whether the run is silent
// (mode 2); otherwise nothing. Mode 0 leaves the once flag alone.
std::optional<bool> claimAutomaticRun(int updateMode, UpdateRunGate& gate);

// How a run ended; the window does not need it, tests do.
enum class UpdateOutcome {
    Busy,               // another run is active: nothing shown
    NetworkFailed,      // 136
    ServerUnreachable,  // 137
    InvalidResponse,    // 138
    NoUpdate,           // 139
    DownloadDeclined,
    DownloadFailed,     // 141
    ChecksumRejected,   // fixed text: mismatch, or no usable checksum in the manifest
    ExtractFailed,      // 142
    PackageRejected,    // fixed text: the program's executable is missing
    RestartDeclined,
    HandOverFailed,     // 144
    HandedOver,         // the process was ended
};

UpdateOutcome RunUpdate(bool silent, UpdateEnvironment& env, UpdateRunGate& gate);

}  // namespace imagotwin
