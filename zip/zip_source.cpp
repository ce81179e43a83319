// Archive bytes held in memory.
#include "zip/zip_source.h"

#include <cstring>

namespace imagotwin {
namespace {

class MemoryArchiveSource final : public ArchiveSource {
public:
    explicit MemoryArchiveSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t pos, void* buffer, size_t n) override {
        // Compares n with the bytes left after pos rather than computing pos + n, so a huge n
        // cannot wrap around; with 10 bytes, pos 8 and n 3 the read fails because only 2 remain.
        if (pos > bytes_.size() || n > bytes_.size() - pos) return false;
        // A zero-length read succeeds without touching buffer, even at pos equal to the size.
        if (n > 0) std::memcpy(buffer, bytes_.data() + pos, n);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ArchiveSource> memoryArchiveSource(std::vector<uint8_t> bytes) {
    return std::make_unique<MemoryArchiveSource>(std::move(bytes));
}

}  // namespace imagotwin
