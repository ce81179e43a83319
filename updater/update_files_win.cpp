// The update run's files on Windows: Win32 file calls, the shell for folder
// trees, CNG for SHA-256.
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "updater/update_io.h"
#include "updater/wide_text_win.h"

namespace imagotwin {

namespace {

class WinOutputFile final : public UpdateOutputFile {
public:
    explicit WinOutputFile(HANDLE h) : h_(h) {}
    // Closes only when close() was not called, because close() marks the handle invalid.
    ~WinOutputFile() override {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool write(const void* data, size_t size) override {
        const auto* p = static_cast<const BYTE*>(data);
        while (size > 0) {
            // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 2^30
            // bytes: 3 GiB is written as three pieces. Any short write is reported as failure.
            const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(h_, p, piece, &written, nullptr) || written != piece) return false;
            p += piece;
            size -= piece;
        }
        return true;
    }
    bool close() override {
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// The provider, the hash object and the file, released on every path.
struct HashHandles {
    HANDLE file = INVALID_HANDLE_VALUE;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The hash object is destroyed before the provider it was created from, and the file is closed
    // last.
    ~HashHandles() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

class WinUpdateFiles final : public UpdateFiles {
public:
    bool createFolders(const std::u16string& folder) override {
        const int r = SHCreateDirectoryExW(nullptr, toWide(folder).c_str(), nullptr);
        // SHCreateDirectoryExW reports an existing folder as an error code; both existence codes
        // count as success, so repeated calls succeed.
        return r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS || r == ERROR_FILE_EXISTS;
    }
    bool createFolder(const std::u16string& folder) override {
        // CreateDirectoryW fails for an existing folder, which matches the one-level contract.
        return CreateDirectoryW(toWide(folder).c_str(), nullptr) != 0;
    }
    bool isFile(const std::u16string& path) override {
        const DWORD a = GetFileAttributesW(toWide(path).c_str());
        // INVALID_FILE_ATTRIBUTES covers a path that does not exist, and the directory bit
        // excludes folders.
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool deleteFile(const std::u16string& path) override { return DeleteFileW(toWide(path).c_str()) != 0; }
    void deleteTree(const std::u16string& folder) override {
        const std::wstring path = toWide(folder);
        // A missing folder returns at once, so the shell is never asked to delete nothing.
        if (!PathFileExistsW(path.c_str())) return;
        // The path is copied into a vector so that a second zero can follow the one the string
        // already supplies.
        std::vector<wchar_t> list(path.begin(), path.end());
        list.push_back(L'\0');
        list.push_back(L'\0');  // the shell takes a list ended by two zeros
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = list.data();
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;  // not to the recycle bin
        // The shell's result is ignored, because deleteTree reports nothing to its caller.
        SHFileOperationW(&op);
    }
    bool moveReplace(const std::u16string& from, const std::u16string& to) override {
        return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    std::unique_ptr<UpdateOutputFile> createFile(const std::u16string& path) override {
        // Share mode 0 keeps other openers out while writing, and CREATE_ALWAYS truncates an
        // existing file.
        HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<WinOutputFile>(h);
    }
    std::optional<std::u16string> hashFileSha256(const std::u16string& path) override {
        HashHandles h;
        // FILE_SHARE_READ still lets other readers open the file during hashing.
        h.file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h.file == INVALID_HANDLE_VALUE) return std::nullopt;
        // Each early return leaves cleanup to the HashHandles destructor.
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return std::nullopt;
        // Null buffers let CNG allocate the hash object itself.
        if (!BCRYPT_SUCCESS(BCryptCreateHash(h.algorithm, &h.hash, nullptr, 0, nullptr, 0, 0))) return std::nullopt;
        std::vector<BYTE> block(65536);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(h.file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return std::nullopt;
            // ReadFile signals end of file as success with 0 bytes read.
            if (got == 0) break;
            if (!BCRYPT_SUCCESS(BCryptHashData(h.hash, block.data(), got, 0))) return std::nullopt;
        }
        BYTE digest[32];
        if (!BCRYPT_SUCCESS(BCryptFinishHash(h.hash, digest, sizeof digest, 0))) return std::nullopt;
        // Each byte becomes two lower-case digits, high half first, giving 64 units.
        static const char16_t kHex[] = u"0123456789abcdef";
        std::u16string hex;
        for (BYTE b : digest) {
            hex.push_back(kHex[b >> 4]);
            hex.push_back(kHex[b & 15]);
        }
        return hex;
    }
};

}  // namespace

std::unique_ptr<UpdateFiles> systemUpdateFiles() { return std::make_unique<WinUpdateFiles>(); }

}  // namespace imagotwin
