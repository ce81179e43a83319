// Paths of an update run and the server addresses.
#include "updater/update_paths.h"

namespace imagotwin {

UpdatePaths buildUpdatePaths(std::u16string_view exe) {
    UpdatePaths p;
    p.executablePath = std::u16string(exe);
    const size_t slash = exe.find_last_of(u"\\/");
    p.executableFolder = std::u16string(slash == std::u16string_view::npos ? std::u16string_view() : exe.substr(0, slash));
    p.executableName = std::u16string(slash == std::u16string_view::npos ? exe : exe.substr(slash + 1));
    p.updatesFolder = p.executableFolder + u"\\settings\\updates";
    p.payloadFolder = p.updatesFolder + u"\\payload";
    p.versionMarker = p.updatesFolder + u"\\version.txt";
    p.packageFile = p.updatesFolder + u"\\UpdateQVx64.zip";
    return p;
}

namespace {

bool isAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// At most five digits keeps the value under 100000, so it cannot overflow. "0" and "65536" are
// refused, and "08080" reads as 8080.
bool validPort(std::u16string_view port) {
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char16_t c : port) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    return value >= 1 && value <= 65535;
}

bool validName(std::u16string_view name) {
    // Only letters, digits, dots and hyphens are allowed, so an IPv4 address also passes. A
    // leading dot or hyphen is refused.
    if (name.empty() || name.size() > 253 || name.front() == u'.' || name.front() == u'-') return false;
    for (char16_t c : name)
        if (!isAlnum(c) && c != u'.' && c != u'-') return false;
    return true;
}

// Only the characters and the length are checked, not the address form.
bool validIpv6(std::u16string_view inner) {
    if (inner.empty() || inner.size() > 45) return false;
    for (char16_t c : inner)
        if (!isAlnum(c) && c != u':' && c != u'.') return false;
    return true;
}

}  // namespace

std::optional<std::u16string> updateUrl(std::u16string_view host, std::u16string_view path) {
    std::u16string_view name = host, port;
    // A bracketed host keeps its brackets in the name: "[::1]:8443" gives name "[::1]" and port
    // "8443", while "[::1]x" is refused.
    if (!host.empty() && host.front() == u'[') {
        const size_t close = host.find(u']');
        if (close == std::u16string_view::npos || !validIpv6(host.substr(1, close - 1))) return std::nullopt;
        name = host.substr(0, close + 1);
        std::u16string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != u':' || !validPort(rest.substr(1))) return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        // The text is split at the first colon, so "a:b:c" leaves port "b:c", which fails the
        // digit check.
        const size_t colon = host.find(u':');
        if (colon != std::u16string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (!validPort(port)) return std::nullopt;
        }
        // The name is checked after the port is split off, so ":443" fails on its empty name.
        if (!validName(name)) return std::nullopt;
    }
    std::u16string url = u"https://";
    url += name;
    if (!port.empty()) {
        url += u':';
        url += port;
    }
    // The path is appended unchecked.
    url += path;
    return url;
}

}  // namespace imagotwin
