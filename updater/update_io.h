// The four seams of an update run: the HTTPS transport, the files, the
// system (process, temporary names, the interpreter) and the message boxes.
// The Windows build implements them in *_win.cpp; tests put fakes in.
//
//   UpdateEnvironment env{transport, files, system, prompts, u"imagotwin.example"};
//   RunUpdate(/*silent=*/false, env, processUpdateGate());
//
// Paths are UTF-16; "\" and "/" both separate folders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace imagotwin {

// One HTTPS response whose status was exactly 200. Destroying it closes the
// request and its connection.
class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    // The Content-Length header as sent, or nothing when there is none.
    virtual std::optional<std::u16string> contentLength() = 0;
    // Up to `size` body bytes; 0 at the end of the body, -1 when a read fails.
    virtual int64_t read(void* buffer, size_t size) = 0;
};

class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;
    // Opens the session with its options; false when it cannot be opened.
    virtual bool openSession() = 0;
    virtual void closeSession() = 0;
    // HttpsGet: a GET of an https:// address on the open session, without
    // retry. Nothing for any other scheme, a failed request or a status other
    // than 200.
    virtual std::unique_ptr<HttpResponse> get(const std::u16string& url) = 0;
};

class UpdateOutputFile {
public:
    virtual ~UpdateOutputFile() = default;
    // All bytes or false.
    virtual bool write(const void* data, size_t size) = 0;
    // Flushes and closes; false when that fails. Called once.
    virtual bool close() = 0;
};

class UpdateFiles {
public:
    virtual ~UpdateFiles() = default;
    // Creates the folder with all missing levels.
    virtual bool createFolders(const std::u16string& folder) = 0;
    // Creates one folder level; false when it exists or cannot be made.
    virtual bool createFolder(const std::u16string& folder) = 0;
    // True for an existing file (not a folder).
    virtual bool isFile(const std::u16string& path) = 0;
    virtual bool deleteFile(const std::u16string& path) = 0;
    // Deletes a folder with everything in it, past the recycle bin, silently.
    virtual void deleteTree(const std::u16string& folder) = 0;
    // Moves a file, replacing the target.
    virtual bool moveReplace(const std::u16string& from, const std::u16string& to) = 0;
    // Creates or truncates a file for writing, without sharing. Null on failure.
    virtual std::unique_ptr<UpdateOutputFile> createFile(const std::u16string& path) = 0;
    // HashFileSha256: 64 lower-case hexadecimal digits, or nothing.
    virtual std::optional<std::u16string> hashFileSha256(const std::u16string& path) = 0;
};

class UpdateSystem {
public:
    virtual ~UpdateSystem() = default;
    // The running program's own file.
    virtual std::u16string executablePath() = 0;
    // Its file version "a.b.c.d", or "0.0.0.0" when it has none.
    virtual std::u16string installedVersion() = 0;
    // A new empty uniquely named file in the temporary folder (prefix "dup").
    virtual std::optional<std::u16string> createTempFile() = 0;
    virtual std::optional<std::u16string> systemFolder() = 0;
    // Starts `application` with `commandLine`, hidden and without a window;
    // 0 on success, else the system's error code.
    virtual uint32_t startProcess(const std::u16string& application, const std::u16string& commandLine) = 0;
    virtual uint32_t processId() = 0;
    // Ends the process at once (the real one does not return).
    virtual void exitProcess(int code) = 0;
};

enum class UpdateBoxKind {
    Information,  // OK button
    Question,     // Yes and No
    Error,        // OK button
};

// A message box of the run: a string-table text by id, or one of the fixed
// bilingual texts, with the caption's string id and the arguments of the
// text's directives in order.
struct UpdateMessage {
    UpdateBoxKind kind = UpdateBoxKind::Error;
    int textId = 0;
    std::u16string fixedText;  // when set, shown instead of textId's text
    int captionId = 0;
    std::vector<std::variant<uint32_t, std::u16string>> args;
};

class UpdatePrompts {
public:
    virtual ~UpdatePrompts() = default;
    // Shows the box owned by the main window; true when the answer was Yes
    // (or OK).
    virtual bool show(const UpdateMessage& message) = 0;
};

struct UpdateEnvironment {
    UpdateTransport& transport;
    UpdateFiles& files;
    UpdateSystem& system;
    UpdatePrompts& prompts;
    std::u16string host;  // [app] updateHost: name, optionally ":port"
};

// The files of this platform: Win32 and CNG on Windows, the C++ library and
// libcrypto elsewhere.
std::unique_ptr<UpdateFiles> systemUpdateFiles();

enum class WriteResult { Written, NotCreated, Incomplete };
// Creates or truncates `path` and writes all bytes. After an incomplete
// write the file is left for the caller.
WriteResult writeWholeFile(UpdateFiles& files, const std::u16string& path, const std::string& bytes);

}  // namespace imagotwin
