// WinZip-AES primitives through Cryptography API: Next Generation (bcrypt).
// Key and hash objects live in buffers of our own so that the code also runs
// where CNG cannot allocate them itself.
#include "zip/zip_crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace imagotwin::zipcrypto {
namespace {

bool ok(NTSTATUS s) {
    // NTSTATUS values of zero or more are successes, and negative values are errors.
    return s >= 0;
}

// An algorithm provider, closed on destruction.
struct Provider {
    BCRYPT_ALG_HANDLE h = nullptr;
    // A failed open leaves h null. Every user checks h before calling CNG.
    Provider(LPCWSTR algorithm, ULONG flags) {
        if (!ok(BCryptOpenAlgorithmProvider(&h, algorithm, nullptr, flags))) h = nullptr;
    }
    ~Provider() {
        if (h) BCryptCloseAlgorithmProvider(h, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Reports the size of the object buffer that CNG needs for a hash or key made from this
    // provider.
    bool objectLength(DWORD& length) const {
        ULONG got = 0;
        return ok(BCryptGetProperty(h, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                    sizeof(length), &got, 0));
    }
};

// A non-const byte, because CNG takes PUCHAR. It gives a valid pointer for empty passwords and
// keys, always passed with length 0.
uint8_t emptyByte[1] = {0};

}  // namespace

bool pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt,
                    size_t saltSize, uint32_t iterations, uint8_t* out, size_t outSize) {
    // PBKDF2 in CNG needs a SHA-1 provider opened with the HMAC flag.
    Provider sha1(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!sha1.h) return false;
    PUCHAR pw = password && passwordSize ? const_cast<PUCHAR>(password) : emptyByte;
    return ok(BCryptDeriveKeyPBKDF2(sha1.h, pw, static_cast<ULONG>(passwordSize),
                                    const_cast<PUCHAR>(salt), static_cast<ULONG>(saltSize),
                                    iterations, out, static_cast<ULONG>(outSize), 0));
}

// Each object opens its own provider. The destructor body destroys the hash and wipes its buffer;
// only then are the members destroyed in reverse order, so the provider closes last.
struct HmacSha1::Impl {
    Provider provider{BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG};
    std::vector<uint8_t> object;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Impl() {
        if (hash) BCryptDestroyHash(hash);
        if (!object.empty()) wipe(object.data(), object.size());
    }
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;

bool HmacSha1::init(const uint8_t* key, size_t keySize) {
    impl_ = std::make_unique<Impl>();
    DWORD length = 0;
    if (!impl_->provider.h || !impl_->provider.objectLength(length)) return false;
    // The hash object lives in this buffer, whose size the provider reported. The buffer must stay
    // in place until the hash is destroyed.
    impl_->object.resize(length);
    PUCHAR k = key && keySize ? const_cast<PUCHAR>(key) : emptyByte;
    if (!ok(BCryptCreateHash(impl_->provider.h, &impl_->hash, impl_->object.data(), length, k,
                             static_cast<ULONG>(keySize), 0))) {
        // The handle is set to null so that update and finish refuse to work after a failed init.
        impl_->hash = nullptr;
        return false;
    }
    return true;
}

bool HmacSha1::update(const uint8_t* data, size_t size) {
    if (!impl_ || !impl_->hash) return false;
    return ok(BCryptHashData(impl_->hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0));
}

bool HmacSha1::finish(uint8_t digest[20]) {
    if (!impl_ || !impl_->hash) return false;
    // Writes the full 20-byte digest. The caller compares only as many bytes as it needs.
    return ok(BCryptFinishHash(impl_->hash, digest, 20, 0));
}

struct Aes256Ecb::Impl {
    Provider provider{BCRYPT_AES_ALGORITHM, 0};
    std::vector<uint8_t> object;
    BCRYPT_KEY_HANDLE key = nullptr;
    ~Impl() {
        if (key) BCryptDestroyKey(key);
        if (!object.empty()) wipe(object.data(), object.size());
    }
};

Aes256Ecb::Aes256Ecb() = default;
Aes256Ecb::~Aes256Ecb() = default;

bool Aes256Ecb::init(const uint8_t key[32]) {
    impl_ = std::make_unique<Impl>();
    BCRYPT_ALG_HANDLE alg = impl_->provider.h;
    if (!alg) return false;
    // Sets the chaining mode on the provider handle that this Impl opened itself, so no other
    // object is affected. The size includes the terminating null of the wide string.
    if (!ok(BCryptSetProperty(alg, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                              sizeof(BCRYPT_CHAIN_MODE_ECB), 0)))
        return false;
    DWORD length = 0;
    if (!impl_->provider.objectLength(length)) return false;
    impl_->object.resize(length);
    if (!ok(BCryptGenerateSymmetricKey(alg, &impl_->key, impl_->object.data(), length,
                                       const_cast<PUCHAR>(key), 32, 0))) {
        impl_->key = nullptr;
        return false;
    }
    return true;
}

// No padding flag and no IV are passed, so the input must be whole 16-byte blocks, which blocks *
// 16 ensures. Input and output may be the same buffer.
bool Aes256Ecb::encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
    if (!impl_ || !impl_->key) return false;
    const ULONG total = static_cast<ULONG>(blocks * 16);
    ULONG done = 0;
    return ok(BCryptEncrypt(impl_->key, const_cast<PUCHAR>(in), total, nullptr, nullptr, 0, out,
                            total, &done, 0)) &&
           done == total;
}

void wipe(void* data, size_t size) {
    // SecureZeroMemory is used because the compiler must not drop it as a dead store.
    SecureZeroMemory(data, size);
}

}  // namespace imagotwin::zipcrypto
