// The local HTTPS server of the updater's Windows tests, as updater_e2e.sh
// describes it to the test program: its host, its document root and the CA
// to trust. Tests skip (saying why) when they run without it.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace imagotwin::updatetest {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline bool haveTestServer() { return !env("UPDATER_TEST_HOST").empty(); }
inline std::string testServerHost() { return env("UPDATER_TEST_HOST"); }
inline std::filesystem::path testServerRoot() { return std::filesystem::path(env("UPDATER_TEST_ROOT")); }

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Puts the test CA into the Root stores of the machine and the user (Wine
// asks no questions). Repeating it is harmless.
inline void trustTestCa() {
    if (!haveTestServer()) return;
    const std::string der = readAll(std::filesystem::path(env("UPDATER_TEST_CA")));
    for (DWORD where : {DWORD(CERT_SYSTEM_STORE_LOCAL_MACHINE), DWORD(CERT_SYSTEM_STORE_CURRENT_USER)}) {
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, where, L"Root");
        if (!store) continue;
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
    }
}

// Replaces what the server holds: the manifest, the package (if any) and
// the control file; clears the request log.
inline void serve(const std::string& manifest, const std::string* package, const std::string& control = "{}") {
    const auto root = testServerRoot();
    std::filesystem::remove_all(root / "updates");
    std::filesystem::remove(root / "requests.log");
    writeAll(root / "updates" / "imagotwinversion.ini", manifest);
    if (package) writeAll(root / "updates" / "UpdateQVx64.zip", *package);
    writeAll(root / "control.json", control);
}

#define IMAGOTWIN_NEED_TEST_SERVER()                                                                 \
    if (!::imagotwin::updatetest::haveTestServer())                                                  \
    GTEST_SKIP() << "needs the local HTTPS server: run through tests/win/updater_e2e.sh"

}  // namespace imagotwin::updatetest
