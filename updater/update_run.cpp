// The update run: check, download, verify, extract, hand over.
#include "updater/update_run.h"

#include "updater/download.h"
#include "updater/handover.h"
#include "updater/manifest.h"
#include "updater/package.h"
#include "updater/update_messages.h"
#include "updater/update_paths.h"

namespace imagotwin {

// Returns one gate per process: the function-local static is created on the first call, which C++
// makes thread-safe, and every later call returns the same object.
UpdateRunGate& processUpdateGate() {
    static UpdateRunGate gate;
    return gate;
}

// Modes 1 and 2 start a run, with 2 meaning silent. For example, mode 2 returns true on the first
// call and nothing on the second. The mode is tested before the exchange, so any other mode leaves
// the once flag unset.
std::optional<bool> claimAutomaticRun(int updateMode, UpdateRunGate& gate) {
    if (updateMode != 1 && updateMode != 2) return std::nullopt;
    if (gate.once.exchange(true)) return std::nullopt;
    return updateMode == 2;
}

namespace {

// Closes the session and clears the busy flag on every way out of a run,
// an exception included.
class RunScope {
public:
    RunScope(UpdateTransport& transport, UpdateRunGate& gate) : transport_(transport), gate_(gate) {}
    ~RunScope() {
        closeSession();
        gate_.busy.exchange(false);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    // Records whether the session opened, so closeSession and the destructor close only a session
    // that exists, and closing twice does nothing.
    bool openSession() { return sessionOpen_ = transport_.openSession(); }
    void closeSession() {
        if (sessionOpen_) transport_.closeSession();
        sessionOpen_ = false;
    }

private:
    UpdateTransport& transport_;
    UpdateRunGate& gate_;
    bool sessionOpen_ = false;
};

// Every box of the run goes through these methods, and each one honours silent. The hand-over call
// gets env.prompts directly, so its boxes bypass this check.
class Run {
public:
    Run(bool silent, UpdateEnvironment& env) : silent_(silent), env_(env) {}

    void error(int textId) {
        if (silent_) return;
        UpdateMessage m;
        m.kind = UpdateBoxKind::Error;
        m.textId = textId;
        m.captionId = kCaptionUpdateError;
        env_.prompts.show(m);
    }
    void fixedError(std::u16string_view text) {
        if (silent_) return;
        UpdateMessage m;
        m.kind = UpdateBoxKind::Error;
        m.fixedText = std::u16string(text);
        m.captionId = kCaptionUpdateError;
        env_.prompts.show(m);
    }
    void information(int textId, std::vector<std::variant<uint32_t, std::u16string>> args) {
        if (silent_) return;
        UpdateMessage m;
        m.kind = UpdateBoxKind::Information;
        m.textId = textId;
        m.captionId = kCaptionUpdate;
        m.args = std::move(args);
        env_.prompts.show(m);
    }
    // A silent run answers every question with Yes, so it goes on to download and restart without
    // asking.
    bool ask(int textId, int captionId, std::vector<std::variant<uint32_t, std::u16string>> args) {
        if (silent_) return true;
        UpdateMessage m;
        m.kind = UpdateBoxKind::Question;
        m.textId = textId;
        m.captionId = captionId;
        m.args = std::move(args);
        return env_.prompts.show(m);
    }

private:
    bool silent_;
    UpdateEnvironment& env_;
};

}  // namespace

UpdateOutcome RunUpdate(bool silent, UpdateEnvironment& env, UpdateRunGate& gate) {
    // The busy flag is claimed before anything else, including the scope, so that a rejected call
    // returns without touching the session or the flag.
    if (gate.busy.exchange(true)) return UpdateOutcome::Busy;
    RunScope scope(env.transport, gate);
    Run run(silent, env);
    UpdateFiles& files = env.files;

    const UpdatePaths paths = buildUpdatePaths(env.system.executablePath());
    // The updates folder is created before the network is touched; the package file and payload
    // folder built from these paths live there.
    files.createFolders(paths.updatesFolder);

    if (!scope.openSession()) {
        run.error(kTextNetworkFailed);
        return UpdateOutcome::NetworkFailed;
    }
    const std::u16string installed = env.system.installedVersion();

    const auto manifestUrl = updateUrl(env.host, kManifestPath);
    // A host that yields no URL and a fetch that fails are treated alike and reported as an
    // unreachable server.
    const auto manifest = manifestUrl ? FetchManifest(env.transport, *manifestUrl) : std::nullopt;
    if (!manifest) {
        run.error(kTextServerUnreachable);
        return UpdateOutcome::ServerUnreachable;
    }
    const auto server = ParseManifestVersion(*manifest);
    if (!server) {
        run.error(kTextInvalidResponse);
        return UpdateOutcome::InvalidResponse;
    }
    // The checksum is parsed here but checked only after the user agrees to download. A missing
    // checksum is rejected at that point, not here.
    const auto checksum = ParseManifestChecksum(*manifest);

    if (!isUpdateAvailable(installed, *server)) {
        // The box shows both the installed and the server version strings.
        run.information(kTextNoUpdate, {installed, *server});
        return UpdateOutcome::NoUpdate;
    }
    if (!run.ask(kTextAskDownload, kCaptionUpdate, {installed, *server})) return UpdateOutcome::DownloadDeclined;

    // Nothing from the server is installed without a matching SHA-256: a
    // manifest without a usable checksum is refused like a mismatch, before
    // anything is downloaded.
    if (!checksum || !isSha256Hex(*checksum)) {
        // Removes any package file left from an earlier run, so a rejected manifest leaves no
        // package behind.
        files.deleteFile(paths.packageFile);
        run.fixedError(kTextChecksumRejected);
        return UpdateOutcome::ChecksumRejected;
    }

    const auto packageUrl = updateUrl(env.host, kPackagePath);
    if (!packageUrl || !DownloadPackage(env.transport, files, *packageUrl, paths.packageFile)) {
        run.error(kTextDownloadFailed);
        return UpdateOutcome::DownloadFailed;
    }

    // A file that cannot be hashed is treated like a mismatch: the package is deleted and the run
    // stops.
    const auto digest = files.hashFileSha256(paths.packageFile);
    if (!digest || !checksumMatches(*digest, *checksum)) {
        files.deleteFile(paths.packageFile);
        run.fixedError(kTextChecksumRejected);
        return UpdateOutcome::ChecksumRejected;
    }
    // The payload folder is emptied before extraction, so files from an earlier payload cannot mix
    // with this package's contents.
    files.deleteTree(paths.payloadFolder);
    if (!ExtractPackage(files, paths.packageFile, paths.payloadFolder)) {
        files.deleteTree(paths.payloadFolder);
        files.deleteFile(paths.packageFile);
        run.error(kTextExtractFailed);
        return UpdateOutcome::ExtractFailed;
    }
    // The script restarts the program's own file, so that is the file the
    // payload must carry.
    if (!payloadHasProgram(files, paths.payloadFolder, paths.executableName)) {
        files.deleteTree(paths.payloadFolder);
        files.deleteFile(paths.packageFile);
        run.fixedError(kTextPackageRejected);
        return UpdateOutcome::PackageRejected;
    }

    // Declining here returns with the verified package and the extracted payload still in place.
    if (!run.ask(kTextAskRestart, kCaptionRestart, {})) return UpdateOutcome::RestartDeclined;

    const HandOverInput handOver{paths.payloadFolder, paths.executableFolder, paths.executablePath,
                                 env.system.processId()};
    if (!StartHandOver(handOver, env.system, files, env.prompts)) {
        run.error(kTextScriptFailed);
        return UpdateOutcome::HandOverFailed;
    }
    // The version marker is written and the package removed only after the script has started.
    writeInstalledVersion(files, *server, paths.versionMarker);
    files.deleteFile(paths.packageFile);
    // The session is closed by hand because exitProcess does not return on Windows, so the scope's
    // destructor would never run. The last return is reached only if exitProcess does return.
    scope.closeSession();
    env.system.exitProcess(0);
    return UpdateOutcome::HandedOver;
}

}  // namespace imagotwin
