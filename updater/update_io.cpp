// Helpers shared by every UpdateFiles implementation.
#include "updater/update_io.h"

namespace imagotwin {

// close() runs even after a failed write so the file is released. Either failure yields Incomplete
// and leaves the file in place.
WriteResult writeWholeFile(UpdateFiles& files, const std::u16string& path, const std::string& bytes) {
    auto out = files.createFile(path);
    if (!out) return WriteResult::NotCreated;
    const bool written = out->write(bytes.data(), bytes.size());
    const bool closed = out->close();
    return written && closed ? WriteResult::Written : WriteResult::Incomplete;
}

}  // namespace imagotwin
