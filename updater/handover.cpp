// The hand-over script and its start.
#include "updater/handover.h"

#include "common/utf.h"
#include "updater/update_messages.h"

namespace imagotwin {

// The script runs from a file, where '%' starts a variable: "50%" becomes "50%%".
std::u16string doublePercent(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out.push_back(c);
        if (c == u'%') out.push_back(u'%');
    }
    return out;
}

std::u16string handOverScriptText(const HandOverInput& in) {
    // The digits are ASCII, so copying them element by element is a valid conversion.
    const std::string pidNarrow = std::to_string(in.processId);
    const std::u16string pid(pidNarrow.begin(), pidNarrow.end());
    const std::u16string payload = doublePercent(in.payloadFolder);
    const std::u16string target = doublePercent(in.executableFolder);
    const std::u16string exe = doublePercent(in.executablePath);
    // The script polls tasklist for the pid, pausing about a second with ping, for up to 120
    // rounds, then copies with robocopy. An errorlevel of 8 or more restarts the program but keeps
    // the payload; the last line deletes the script itself.
    const std::u16string lines[] = {
        u"@echo off",
        u"chcp 65001 >nul",
        u"setlocal enableextensions",
        u"title Duplora Update",
        u"set /a _n=0",
        u":wait",
        u"tasklist /FI \"PID eq " + pid + u"\" 2>nul | find \"" + pid + u"\" >nul",
        u"if errorlevel 1 goto go",
        u"set /a _n+=1",
        u"if %_n% GEQ 120 goto go",
        u"ping -n 2 127.0.0.1 >nul",
        u"goto wait",
        u":go",
        u"ping -n 2 127.0.0.1 >nul",
        u"robocopy \"" + payload + u"\" \"" + target + u"\" /E /IS /IT /R:2 /W:1 /NFL /NDL /NJH /NJS /NP >nul",
        u"if errorlevel 8 goto fail",
        u"start \"\" \"" + exe + u"\"",
        u"ping -n 2 127.0.0.1 >nul",
        u"rmdir /s /q \"" + payload + u"\" 2>nul",
        u"goto done",
        u":fail",
        u"start \"\" \"" + exe + u"\"",
        u":done",
        u"(goto) 2>nul & del \"%~f0\"",
    };
    // Keeps the line count equal to the 24 lines the header promises.
    static_assert(std::size(lines) == 24);
    std::u16string text;
    for (const auto& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

std::string handOverScriptBytes(const HandOverInput& input) {
    return utf16ToUtf8(handOverScriptText(input), LoneSurrogates::Replace);
}

// E.g. "C:\W\cmd.exe" /d /c ""x.cmd"": cmd /c strips the outer pair of quotes and keeps the quoted
// script path.
std::u16string handOverCommandLine(const std::u16string& interpreter, const std::u16string& script) {
    return u"\"" + interpreter + u"\" /d /c \"\"" + script + u"\"\"";
}

bool StartHandOver(const HandOverInput& input, UpdateSystem& system, UpdateFiles& files, UpdatePrompts& prompts) {
    // The temporary file supplies a unique name; it is renamed to ".cmd", and deleted again if the
    // rename fails.
    const auto temp = system.createTempFile();
    if (!temp) return false;
    const std::u16string script = *temp + u".cmd";
    if (!files.moveReplace(*temp, script)) {
        files.deleteFile(*temp);
        return false;
    }
    switch (writeWholeFile(files, script, handOverScriptBytes(input))) {
    case WriteResult::Written:
        break;
    case WriteResult::NotCreated:
        // Nothing was created, so there is nothing to delete.
        return false;
    case WriteResult::Incomplete:
        files.deleteFile(script);
        return false;
    }
    const auto systemFolder = system.systemFolder();
    if (!systemFolder) return false;
    const std::u16string interpreter = *systemFolder + u"\\cmd.exe";
    const uint32_t error = system.startProcess(interpreter, handOverCommandLine(interpreter, script));
    // Zero means the process started.
    if (error == 0) return true;
    UpdateMessage box;
    box.kind = UpdateBoxKind::Error;
    box.textId = kTextScriptStartFailed;
    box.captionId = kCaptionUpdateError;
    // The error code, the interpreter and the script path are the arguments of string 148's
    // directives.
    box.args = {error, interpreter, script};
    prompts.show(box);
    files.deleteFile(script);
    return false;
}

std::string installedVersionBytes(const std::u16string& version) {
    return "\xEF\xBB\xBF" + utf16ToUtf8(version, LoneSurrogates::Replace) + "\r\n";
}

bool writeInstalledVersion(UpdateFiles& files, const std::u16string& version, const std::u16string& markerPath) {
    return writeWholeFile(files, markerPath, installedVersionBytes(version)) == WriteResult::Written;
}

}  // namespace imagotwin
