/*
 * Turns a search result into export documents and writes them to disk. makeExportSnapshot copies
 * the result with removed members and shrunken groups left out. jsonExportText and csvExportText
 * build the text by hand from that snapshot, with integers from to_chars and percentages from
 * formatPercent. WriteJsonExport, WriteCsvExport and writeFileNameList all hand their bytes to
 * writeWhole, which writes through ReplacingFile and turns error codes into short reasons.
 */
#include "results/export.h"

#include <cerrno>
#include <charconv>
#include <system_error>

#include "cache/replace_file.h"
#include "common/ascii.h"
#include "common/path_text.h"

namespace imagotwin {

ExportSnapshot makeExportSnapshot(const SearchResult& result, const ResultViewState& state) {
    ExportSnapshot snap;
    snap.algorithm = result.algorithm;
    snap.threshold = result.threshold;
    // All file records are copied, even unreferenced ones, so filesScanned counts the full list.
    snap.files = result.files;
    for (const auto& group : result.groups) {
        std::vector<GroupMember> kept;
        for (const GroupMember& m : group)
            if (!state.isRemoved(m.index)) kept.push_back(m);
        // Members keep their stored order. Example: a group of three with two removed is dropped
        // entirely.
        if (kept.size() >= 2) snap.groups.push_back(std::move(kept));
    }
    return snap;
}

std::string formatPercent(float value) {
    // std::to_chars rounds the exact binary value (ties to even) the same way
    // in every C library; printf does not on the old Windows runtime.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 1);
    // On a to_chars error the text falls back to "0.0".
    if (r.ec != std::errc()) return "0.0";
    return std::string(buf, r.ptr);
}

bool exportWantsJson(const std::filesystem::path& chosen) {
    const std::string name = fileNameReadableUtf8(chosen);
    // "." and ".." contain a dot but have no extension.
    if (name == "." || name == "..") return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    // The comparison includes the dot. "Out.JSON" gives true, "a.json.bak" gives ".bak" and so
    // false, and a name that is just ".json" gives true.
    return asciiLower(std::string_view(name).substr(dot)) == ".json";
}

namespace {

void appendJsonEscaped(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    for (char ch : s) {
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (b) {
        case 0x22: out += "\\\""; break;
        case 0x5C: out += "\\\\"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case 0x09: out += "\\t"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += ch;
            }
        }
    }
}

template <typename Int>
void appendInt(std::string& out, Int v) {
    // 32 characters hold any 64-bit integer with its sign.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A member whose index lies outside the file list cannot come from the engine;
// it is written with an empty record rather than read out of bounds.
const ResultFile& fileOf(const ExportSnapshot& snap, const GroupMember& m) {
    static const ResultFile none;
    return m.index < snap.files.size() ? snap.files[m.index] : none;
}

// Why a file could not be written, in the few words a user can act on.
std::string exportFailureReason(const std::error_code& ec) {
    // These compare through std::errc conditions, so different platform codes for the same cause
    // map to one reason.
    if (ec == std::errc::is_a_directory) return "is a folder";
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return "no such folder";
    if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied ||
        ec == std::errc::operation_not_permitted)
        return "read-only or access denied";
    if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large) return "disk full";
#ifdef EDQUOT
    // Quota exhaustion counts as a full disk wherever EDQUOT is defined.
    if (ec.value() == EDQUOT && ec.category() == std::generic_category()) return "disk full";
#endif
    return ec.message();
}

// A failed write leaves the previous export as it was: the text goes to a
// temporary file that replaces the target only when it is complete.
bool writeWhole(const std::filesystem::path& target, const std::string& bytes, std::string& error) {
    ReplacingFile out(target);
    std::error_code ec;
    if (!out.open(ec)) {
        // Open failures get the open text, and commit failures get the write text.
        error = std::string(kExportOpenError) + ": " + exportFailureReason(ec);
        return false;
    }
    out.write(bytes.data(), bytes.size());
    if (!out.commit(ec)) {
        error = std::string(kExportWriteError) + ": " + exportFailureReason(ec);
        return false;
    }
    return true;
}

}  // namespace

std::string jsonExportText(const ExportSnapshot& snap) {
    std::string out;
    out += "{\n  \"algorithm\": \"";
    appendJsonEscaped(out, snap.algorithm);
    out += "\",\n  \"threshold\": ";
    out += formatPercent(snap.threshold);
    out += ",\n  \"filesScanned\": ";
    appendInt(out, uint64_t(snap.files.size()));
    out += ",\n  \"groups\": [";
    for (size_t g = 0; g < snap.groups.size(); ++g) {
        if (g > 0) out += ',';
        // Group ids are 1-based and follow the snapshot's group order; each comma is written
        // before every element but the first.
        out += "\n    {\n      \"id\": ";
        appendInt(out, uint64_t(g + 1));
        out += ",\n      \"files\": [";
        const auto& group = snap.groups[g];
        for (size_t k = 0; k < group.size(); ++k) {
            const ResultFile& f = fileOf(snap, group[k]);
            if (k > 0) out += ',';
            out += "\n        {\"path\": \"";
            appendJsonEscaped(out, pathReadableUtf8(f.path));
            out += "\", \"size\": ";
            appendInt(out, f.size);
            out += ", \"width\": ";
            appendInt(out, f.width);
            out += ", \"height\": ";
            appendInt(out, f.height);
            out += ", \"similarity\": ";
            out += formatPercent(group[k].similarity);
            out += '}';
        }
        out += "\n      ]\n    }";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string csvExportText(const ExportSnapshot& snap) {
    // Starts with a UTF-8 byte-order mark and a header row; every line ends in CR LF.
    std::string out = "\xEF\xBB\xBFgroup,similarity,size,width,height,path\r\n";
    for (size_t g = 0; g < snap.groups.size(); ++g) {
        for (const GroupMember& m : snap.groups[g]) {
            const ResultFile& f = fileOf(snap, m);
            appendInt(out, uint64_t(g + 1));
            out += ',';
            out += formatPercent(m.similarity);
            out += ',';
            appendInt(out, f.size);
            out += ',';
            appendInt(out, f.width);
            out += ',';
            appendInt(out, f.height);
            out += ",\"";
            // The path is always quoted and any inner quote is doubled: a"b is written as "a""b".
            for (char ch : pathReadableUtf8(f.path)) {
                if (ch == '"') out += '"';
                out += ch;
            }
            out += "\"\r\n";
        }
    }
    return out;
}

bool WriteJsonExport(const std::filesystem::path& target, const ExportSnapshot& snapshot,
                     std::string& error) {
    return writeWhole(target, jsonExportText(snapshot), error);
}

bool WriteCsvExport(const std::filesystem::path& target, const ExportSnapshot& snapshot,
                    std::string& error) {
    return writeWhole(target, csvExportText(snapshot), error);
}

// The error text from writeWhole is discarded; callers get only true or false.
bool writeFileNameList(const std::filesystem::path& target, const SearchResult& result,
                       const ResultViewState& state, const std::vector<size_t>& displayRows) {
    std::string bytes = "\xEF\xBB\xBF";
    for (size_t i : displayRows) {
        // Rows are skipped when their index is out of range, the file is not ticked, or it was
        // removed.
        if (i >= result.files.size() || !state.isTicked(i) || state.isRemoved(i)) continue;
        // Only the last component is written, not the full path.
        bytes += fileNameReadableUtf8(result.files[i].path);
        bytes += "\r\n";
    }
    std::string error;
    return writeWhole(target, bytes, error);
}

}  // namespace imagotwin
