// Cryptographic primitives of WinZip-AES entries: PBKDF2-HMAC-SHA1, HMAC-SHA1
// and single-block AES-256 encryption (the counter mode is built on top in
// the reader). CNG on Windows (zip_crypto_win.cpp), OpenSSL libcrypto
// elsewhere (zip_crypto_posix.cpp). Every call returns false on a provider
// failure; no state is shared between objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace imagotwin::zipcrypto {

bool pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt,
                    size_t saltSize, uint32_t iterations, uint8_t* out, size_t outSize);

class HmacSha1 {
public:
    HmacSha1();
    ~HmacSha1();
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    bool init(const uint8_t* key, size_t keySize);
    bool update(const uint8_t* data, size_t size);
    bool finish(uint8_t digest[20]);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// AES-256 in ECB mode without padding: the key-stream generator of the
// little-endian counter mode.
class Aes256Ecb {
public:
    Aes256Ecb();
    ~Aes256Ecb();
    Aes256Ecb(const Aes256Ecb&) = delete;
    Aes256Ecb& operator=(const Aes256Ecb&) = delete;

    bool init(const uint8_t key[32]);
    // Encrypts blocks * 16 bytes; in and out may be the same buffer.
    bool encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Overwrites secrets so that they do not linger in freed memory.
void wipe(void* data, size_t size);

}  // namespace imagotwin::zipcrypto
