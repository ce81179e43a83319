// HTTPS requests of the update run through WinHTTP, synchronous.
#include <windows.h>
#include <winhttp.h>

#include "updater/update_paths.h"
#include "updater/update_win.h"
#include "updater/wide_text_win.h"

namespace imagotwin {

namespace {

// The protocol mask given to WINHTTP_OPTION_SECURE_PROTOCOLS when the session opens.
constexpr DWORD kTls12And13 = 0x00000800 | 0x00002000;
// One value, in milliseconds, used for the connect, send and receive timeouts alike.
constexpr DWORD kTimeoutMs = 10000;

// Owns the connection and request handles returned by get. The request is closed before its
// connection.
class WinHttpResponse final : public HttpResponse {
public:
    WinHttpResponse(HINTERNET connection, HINTERNET request) : connection_(connection), request_(request) {}
    ~WinHttpResponse() override {
        WinHttpCloseHandle(request_);
        WinHttpCloseHandle(connection_);
    }
    std::optional<std::u16string> contentLength() override {
        wchar_t buffer[32] = {};  // 64 bytes
        // The size goes in and comes back out in bytes, so it is divided by sizeof(wchar_t) to get
        // characters. A value that does not fit in 32 characters makes the query fail and returns
        // nothing.
        DWORD size = sizeof buffer;
        if (!WinHttpQueryHeaders(request_, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return std::nullopt;
        return fromWide(std::wstring(buffer, size / sizeof(wchar_t)));
    }
    int64_t read(void* buffer, size_t size) override {
        DWORD got = 0;
        // Returns -1 on failure. A successful read of 0 bytes marks the end of the body.
        if (!WinHttpReadData(request_, buffer, static_cast<DWORD>(size), &got)) return -1;
        return got;
    }

private:
    HINTERNET connection_;
    HINTERNET request_;
};

class WinHttpTransport final : public UpdateTransport {
public:
    ~WinHttpTransport() override { closeSession(); }

    bool openSession() override {
        // Calling this again with a session already open changes nothing. A failed
        // WinHttpSetOption is ignored, so the session still opens.
        if (session_) return true;
        session_ = WinHttpOpen(toWide(std::u16string(kUserAgent)).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        if (!session_) return false;
        // Older systems refuse some of these; the defaults then stay.
        DWORD protocols = kTls12And13, timeout = kTimeoutMs;
        WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        WinHttpSetOption(session_, WINHTTP_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
        WinHttpSetOption(session_, WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
        WinHttpSetOption(session_, WINHTTP_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
        return true;
    }

    void closeSession() override {
        // The handle is reset to null, so the destructor's second close does nothing.
        if (session_) WinHttpCloseHandle(session_);
        session_ = nullptr;
    }

    std::unique_ptr<HttpResponse> get(const std::u16string& url) override {
        // Requests need an open session. Without one, get returns null just as it does for a
        // failed request.
        if (!session_) return nullptr;
        const std::wstring wideUrl = toWide(url);
        wchar_t host[256] = {};
        wchar_t path[2048] = {};
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        parts.dwHostNameLength = 256;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = 2048;
        // Host and path are copied into fixed buffers of 256 and 2048 characters, and a URL that
        // cannot be split into them yields null.
        if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return nullptr;
        // Only https URLs are requested, and the request is opened with WINHTTP_FLAG_SECURE.
        if (parts.nScheme != INTERNET_SCHEME_HTTPS) return nullptr;
        // A URL without a port gets the default HTTPS port.
        const INTERNET_PORT port = parts.nPort ? parts.nPort : INTERNET_DEFAULT_HTTPS_PORT;

        HINTERNET connection = WinHttpConnect(session_, host, port, 0);
        if (!connection) return nullptr;
        HINTERNET request = WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
        DWORD status = 0, size = sizeof status;
        // The steps run in order and stop at the first failure. Any failure, or any status other
        // than 200, closes both handles and returns null. On success, ownership moves to
        // WinHttpResponse.
        const bool ok = request &&
                        WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                        WinHttpReceiveResponse(request, nullptr) &&
                        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) &&
                        status == 200;
        if (!ok) {
            if (request) WinHttpCloseHandle(request);
            WinHttpCloseHandle(connection);
            return nullptr;
        }
        return std::make_unique<WinHttpResponse>(connection, request);
    }

private:
    HINTERNET session_ = nullptr;
};

}  // namespace

std::unique_ptr<UpdateTransport> winHttpTransport() { return std::make_unique<WinHttpTransport>(); }

}  // namespace imagotwin
