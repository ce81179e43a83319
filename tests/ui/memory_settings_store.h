// A settings store in memory with the private-profile semantics the settings
// code relies on: sections and keys compare case-insensitively, a missing key
// gives the default, readInt parses an optional sign and leading digits,
// readString cuts at bufferUnits - 1. Every write is also logged in order.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ui/settings.h"

namespace imagotwin::test {

struct StoreWrite {
    std::string section, key, value;  // value as UTF-8
    bool operator==(const StoreWrite&) const = default;
};

class MemorySettingsStore : public SettingsStore {
public:
    void set(const std::string& section, const std::string& key, const std::string& utf8) {
        values_[name(section, key)] = uiStringFromUtf8(utf8);
    }
    void setRaw(const std::string& section, const std::string& key, UiString value) {
        values_[name(section, key)] = std::move(value);
    }

    int readInt(const char* section, const char* key, int def) override {
        auto it = values_.find(name(section, key));
        if (it == values_.end()) return def;
        const UiString& v = it->second;
        size_t i = 0;
        bool negative = false;
        if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
        long long n = 0;
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = std::min(n * 10 + (v[i] - '0'), 1LL << 40);
        return static_cast<int>(negative ? -n : n);
    }
    UiString readString(const char* section, const char* key, int bufferUnits) override {
        auto it = values_.find(name(section, key));
        if (it == values_.end()) return {};
        return it->second.substr(0, static_cast<size_t>(bufferUnits - 1));
    }
    void writeString(const char* section, const char* key, UiStringView value) override {
        values_[name(section, key)] = UiString(value);
        writes.push_back({section, key, utf8FromUiString(value)});
    }

    std::vector<StoreWrite> writes;

private:
    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }
    static std::string name(const std::string& section, const std::string& key) {
        return lower(section) + '\n' + lower(key);
    }
    std::map<std::string, UiString> values_;
};

}  // namespace imagotwin::test
