// WinZip-AES primitives through OpenSSL libcrypto (3.x EVP interfaces).
#include "zip/zip_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace imagotwin::zipcrypto {

// The sizes are narrowed to int for libcrypto. A null password becomes a valid pointer with length
// 0. PKCS5_PBKDF2_HMAC returns 1 on success.
bool pbkdf2HmacSha1(const uint8_t* password, size_t passwordSize, const uint8_t* salt,
                    size_t saltSize, uint32_t iterations, uint8_t* out, size_t outSize) {
    static const char kEmpty[1] = {0};
    const char* pw = password ? reinterpret_cast<const char*>(password) : kEmpty;
    return PKCS5_PBKDF2_HMAC(pw, static_cast<int>(passwordSize), salt, static_cast<int>(saltSize),
                             static_cast<int>(iterations), EVP_sha1(), static_cast<int>(outSize),
                             out) == 1;
}

// The fetched HMAC algorithm and its context. The libcrypto free functions accept null, so an init
// that stops halfway is still released.
struct HmacSha1::Impl {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* ctx = nullptr;
    ~Impl() {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;

bool HmacSha1::init(const uint8_t* key, size_t keySize) {
    // Each init replaces the previous Impl, which frees the old context, so an object can be given
    // a new key.
    impl_ = std::make_unique<Impl>();
    impl_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!impl_->mac) return false;
    impl_->ctx = EVP_MAC_CTX_new(impl_->mac);
    if (!impl_->ctx) return false;
    // OSSL_PARAM takes a non-const string, so the digest name is held in a local array that lives
    // until EVP_MAC_init has read it.
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                           OSSL_PARAM_construct_end()};
    static const uint8_t kEmpty[1] = {0};
    return EVP_MAC_init(impl_->ctx, key ? key : kEmpty, keySize, params) == 1;
}

bool HmacSha1::update(const uint8_t* data, size_t size) {
    return impl_ && impl_->ctx && EVP_MAC_update(impl_->ctx, data, size) == 1;
}

bool HmacSha1::finish(uint8_t digest[20]) {
    size_t len = 0;
    // Succeeds only when the MAC produced exactly 20 bytes, the size of a SHA-1 digest.
    return impl_ && impl_->ctx && EVP_MAC_final(impl_->ctx, digest, &len, 20) == 1 && len == 20;
}

struct Aes256Ecb::Impl {
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Impl() { EVP_CIPHER_CTX_free(ctx); }
};

Aes256Ecb::Aes256Ecb() = default;
Aes256Ecb::~Aes256Ecb() = default;

bool Aes256Ecb::init(const uint8_t key[32]) {
    impl_ = std::make_unique<Impl>();
    impl_->ctx = EVP_CIPHER_CTX_new();
    if (!impl_->ctx) return false;
    // No IV is passed, because ECB mode uses none. The context is set up to encrypt only.
    if (EVP_EncryptInit_ex(impl_->ctx, EVP_aes_256_ecb(), nullptr, key, nullptr) != 1) return false;
    // With padding off, EncryptUpdate returns exactly as many bytes as it was given, and no final
    // block is needed.
    return EVP_CIPHER_CTX_set_padding(impl_->ctx, 0) == 1;
}

bool Aes256Ecb::encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks) {
    if (!impl_ || !impl_->ctx) return false;
    const size_t total = blocks * 16;
    int len = 0;
    // The byte count is narrowed to int for libcrypto. The call fails unless every byte came back.
    return EVP_EncryptUpdate(impl_->ctx, out, &len, in, static_cast<int>(total)) == 1 &&
           static_cast<size_t>(len) == total;
}

void wipe(void* data, size_t size) {
    // OPENSSL_cleanse is used because a plain memset before freeing may be removed by the
    // compiler.
    OPENSSL_cleanse(data, size);
}

}  // namespace imagotwin::zipcrypto
