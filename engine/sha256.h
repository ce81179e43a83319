// SHA-256 (FIPS 180-4) of file contents for exact-duplicate search. Uses the
// x86 SHA instructions when the processor has them, a portable routine
// otherwise; both give the same digest.
//
//   Sha256 h;
//   h.update(chunk1.data(), chunk1.size());
//   h.update(chunk2.data(), chunk2.size());
//   Sha256Digest d = h.finish();   // standard byte order
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace imagotwin {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    enum class Engine { Best, Portable, Hardware };

    // Hardware falls back to Portable where the instructions are missing.
    explicit Sha256(Engine engine = Engine::Best);

    void update(const void* data, size_t length);
    // The digest of everything passed to update; the object is spent afterwards.
    Sha256Digest finish();

    // true when this processor has the SHA and SSE4.1 instructions.
    static bool hardwareAvailable();

private:
    using Compress = void (*)(uint32_t state[8], const uint8_t* blocks, size_t count);
    Compress compress_;
    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t total_ = 0;
};

Sha256Digest sha256(const void* data, size_t length);

}  // namespace imagotwin
