// Fakes of the update run's seams: a server of canned responses, files that
// fail on request over a real scratch folder, a system that records the
// process start and the exit, and message boxes that record and answer.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/utf.h"
#include "updater/update_io.h"

namespace imagotwin::updatetest {

inline std::string utf8(const std::u16string& s) { return utf16ToUtf8(s, LoneSurrogates::Replace); }
inline std::u16string utf16(const std::string& s) { return utf8ToUtf16(s, LoneSurrogates::Replace); }

// What the server answers for one address. A missing address is a request
// that failed (no connection, or a status other than 200).
struct Reply {
    Reply() = default;
    Reply(std::string b, std::optional<std::string> length = std::nullopt, bool noLength = false,
          std::optional<size_t> failAfter = std::nullopt, size_t pad = 0)
        : body(std::move(b)), contentLength(std::move(length)), noContentLength(noLength),
          failReadAfter(failAfter), padTo(pad) {}
    std::string body;
    std::optional<std::string> contentLength;  // default: the body's size
    bool noContentLength = false;
    std::optional<size_t> failReadAfter;  // a read fails once this many bytes were delivered
    size_t padTo = 0;  // the body goes on with "x" up to this size, without holding it
    size_t size() const { return std::max(body.size(), padTo); }
};

class FakeTransport final : public UpdateTransport {
public:
    std::map<std::u16string, Reply> replies;
    bool sessionFails = false;
    int sessionsOpen = 0;
    std::vector<std::u16string> requests;
    std::vector<size_t> readSizes;  // the size asked for by every read

    bool openSession() override {
        if (sessionFails) return false;
        ++sessionsOpen;
        return true;
    }
    void closeSession() override { --sessionsOpen; }
    std::unique_ptr<HttpResponse> get(const std::u16string& url) override {
        requests.push_back(url);
        auto it = replies.find(url);
        if (it == replies.end()) return nullptr;
        return std::make_unique<Response>(it->second, readSizes);
    }

private:
    class Response final : public HttpResponse {
    public:
        Response(const Reply& r, std::vector<size_t>& sizes) : reply_(r), sizes_(sizes) {}  // r outlives it
        std::optional<std::u16string> contentLength() override {
            if (reply_.noContentLength) return std::nullopt;
            return utf16(reply_.contentLength.value_or(std::to_string(reply_.size())));
        }
        int64_t read(void* buffer, size_t size) override {
            sizes_.push_back(size);
            if (reply_.failReadAfter && at_ >= *reply_.failReadAfter) return -1;
            size_t n = std::min(size, reply_.size() - at_);
            if (reply_.failReadAfter) n = std::min(n, *reply_.failReadAfter - at_);
            auto* out = static_cast<char*>(buffer);
            for (size_t i = 0; i < n; ++i) out[i] = at_ + i < reply_.body.size() ? reply_.body[at_ + i] : 'x';
            at_ += n;
            return static_cast<int64_t>(n);
        }

    private:
        const Reply& reply_;
        std::vector<size_t>& sizes_;
        size_t at_ = 0;
    };
};

// The platform's files, with failures injected per path.
class FaultyFiles final : public UpdateFiles {
public:
    std::set<std::u16string> cannotCreate;  // createFile fails
    std::set<std::u16string> shortWrite;    // every write fails
    std::set<std::u16string> cannotMove;    // moveReplace fails (by source)
    bool hashFails = false;

    bool createFolders(const std::u16string& f) override { return real_->createFolders(f); }
    bool createFolder(const std::u16string& f) override { return real_->createFolder(f); }
    bool isFile(const std::u16string& p) override { return real_->isFile(p); }
    bool deleteFile(const std::u16string& p) override { return real_->deleteFile(p); }
    void deleteTree(const std::u16string& f) override { real_->deleteTree(f); }
    bool moveReplace(const std::u16string& from, const std::u16string& to) override {
        return !cannotMove.count(from) && real_->moveReplace(from, to);
    }
    std::unique_ptr<UpdateOutputFile> createFile(const std::u16string& p) override {
        if (cannotCreate.count(p)) return nullptr;
        auto f = real_->createFile(p);
        if (f && shortWrite.count(p)) return std::make_unique<Failing>(std::move(f));
        return f;
    }
    std::optional<std::u16string> hashFileSha256(const std::u16string& p) override {
        if (hashFails) return std::nullopt;
        return real_->hashFileSha256(p);
    }

private:
    class Failing final : public UpdateOutputFile {
    public:
        explicit Failing(std::unique_ptr<UpdateOutputFile> f) : f_(std::move(f)) {}
        bool write(const void*, size_t) override { return false; }
        bool close() override { return f_->close(); }

    private:
        std::unique_ptr<UpdateOutputFile> f_;
    };
    std::unique_ptr<UpdateFiles> real_ = systemUpdateFiles();
};

class FakeSystem final : public UpdateSystem {
public:
    std::u16string exePath;
    std::u16string version = u"1.0.0.0";
    std::u16string tempFolder;  // createTempFile makes files here; empty: it fails
    std::optional<std::u16string> sysFolder = u"C:\\Windows\\system32";
    uint32_t startError = 0;
    UpdateFiles* files = nullptr;

    struct Start {
        std::u16string application, commandLine;
    };
    std::vector<Start> starts;
    std::optional<int> exitCode;
    int tempCount = 0;

    std::u16string executablePath() override { return exePath; }
    std::u16string installedVersion() override { return version; }
    std::optional<std::u16string> createTempFile() override {
        if (tempFolder.empty()) return std::nullopt;
        std::u16string path = tempFolder + u"/dup" + utf16(std::to_string(++tempCount)) + u".tmp";
        auto f = files->createFile(path);
        if (!f) return std::nullopt;
        f->close();
        return path;
    }
    std::optional<std::u16string> systemFolder() override { return sysFolder; }
    uint32_t startProcess(const std::u16string& app, const std::u16string& line) override {
        starts.push_back({app, line});
        return startError;
    }
    uint32_t processId() override { return 4242; }
    void exitProcess(int code) override { exitCode = code; }
};

// Records every box as "E:<id or text>", "I:<id>" or "Q:<id>"; questions get
// the next answer of `answers` (Yes when none is left).
class FakePrompts final : public UpdatePrompts {
public:
    std::vector<UpdateMessage> shown;
    std::vector<bool> answers;

    bool show(const UpdateMessage& m) override {
        shown.push_back(m);
        if (m.kind != UpdateBoxKind::Question || answers.empty()) return true;
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const auto& m : shown) {
            const char kind = m.kind == UpdateBoxKind::Error ? 'E' : m.kind == UpdateBoxKind::Question ? 'Q' : 'I';
            out.push_back(std::string(1, kind) + ":" + (m.fixedText.empty() ? std::to_string(m.textId) : utf8(m.fixedText)));
        }
        return out;
    }
};

}  // namespace imagotwin::updatetest
