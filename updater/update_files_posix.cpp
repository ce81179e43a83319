// The update files on POSIX systems, where the run's pure parts are tested:
// the C++ library for files and folders, libcrypto for SHA-256. "\" is read
// as a separator, as the ZIP reader does.
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/utf.h"
#include "updater/update_io.h"

namespace imagotwin {

namespace {

// Lone surrogates become replacement characters in the UTF-8 text. Every "\" then turns into "/",
// so Windows-style paths such as those from buildUpdatePaths name the same folders here.
std::filesystem::path nativePath(const std::u16string& path) {
    std::string s = utf16ToUtf8(path, LoneSurrogates::Replace);
    for (char& c : s)
        if (c == '\\') c = '/';
    return std::filesystem::path(s);
}

class PosixOutputFile final : public UpdateOutputFile {
public:
    explicit PosixOutputFile(std::FILE* f) : f_(f) {}
    // Closes only when close() was never called, because close() sets f_ to null.
    ~PosixOutputFile() override {
        if (f_) std::fclose(f_);
    }
    // A short count from fwrite is reported as failure, as the interface asks for all bytes or
    // false.
    bool write(const void* data, size_t size) override { return std::fwrite(data, 1, size, f_) == size; }
    bool close() override {
        const bool ok = std::fclose(f_) == 0;
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE* f_;
};

class PosixUpdateFiles final : public UpdateFiles {
public:
    bool createFolders(const std::u16string& folder) override {
        std::error_code ec;
        std::filesystem::create_directories(nativePath(folder), ec);
        return !ec;
    }
    bool createFolder(const std::u16string& folder) override {
        std::error_code ec;
        // create_directory gives false when the folder already exists, which matches the one-level
        // contract.
        return std::filesystem::create_directory(nativePath(folder), ec);
    }
    bool isFile(const std::u16string& path) override {
        std::error_code ec;
        return std::filesystem::is_regular_file(nativePath(path), ec);
    }
    bool deleteFile(const std::u16string& path) override {
        std::error_code ec;
        const auto p = nativePath(path);
        // Folders are refused first, because remove would otherwise also delete an empty folder.
        return !std::filesystem::is_directory(p, ec) && std::filesystem::remove(p, ec);
    }
    void deleteTree(const std::u16string& folder) override {
        std::error_code ec;
        // Errors are dropped, so a folder that does not exist is a no-op.
        std::filesystem::remove_all(nativePath(folder), ec);
    }
    bool moveReplace(const std::u16string& from, const std::u16string& to) override {
        std::error_code ec;
        std::filesystem::rename(nativePath(from), nativePath(to), ec);
        return !ec;
    }
    std::unique_ptr<UpdateOutputFile> createFile(const std::u16string& path) override {
        // "wb" creates the file or truncates an existing one.
        std::FILE* f = std::fopen(nativePath(path).c_str(), "wb");
        if (!f) return nullptr;
        return std::make_unique<PosixOutputFile>(f);
    }
    std::optional<std::u16string> hashFileSha256(const std::u16string& path) override {
        std::FILE* f = std::fopen(nativePath(path).c_str(), "rb");
        if (!f) return std::nullopt;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // When the context cannot be made or initialised, ok is false and the read loop is
        // skipped.
        bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
        std::vector<unsigned char> block(65536);
        while (ok) {
            const size_t got = std::fread(block.data(), 1, block.size(), f);
            if (got > 0) ok = EVP_DigestUpdate(ctx, block.data(), got) == 1;
            // A short read means end of file or an error, and ferror tells them apart. A file of
            // exactly 65536 bytes reads one full block, then 0 bytes, and ends with ok unchanged.
            if (got < block.size()) {
                ok = ok && !std::ferror(f);
                break;
            }
        }
        unsigned char digest[32];
        unsigned int length = 0;
        // Finalisation runs only while ok still holds, and the context and file are released on
        // every path.
        ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1 && length == 32;
        EVP_MD_CTX_free(ctx);
        std::fclose(f);
        if (!ok) return std::nullopt;
        // Each byte becomes two lower-case digits, high half first: 0xA7 gives "a7", so 32 bytes
        // give 64 units.
        static const char16_t kHex[] = u"0123456789abcdef";
        std::u16string hex;
        for (unsigned char b : digest) {
            hex.push_back(kHex[b >> 4]);
            hex.push_back(kHex[b & 15]);
        }
        return hex;
    }
};

}  // namespace

std::unique_ptr<UpdateFiles> systemUpdateFiles() { return std::make_unique<PosixUpdateFiles>(); }

}  // namespace imagotwin
