// The texts of the update run: string-table ids (ui/strings, English and
// German carry them) and the two fixed bilingual texts, the same in every
// language.
#pragma once

#include <string_view>

namespace imagotwin {

inline constexpr int kTextNetworkFailed = 136;     // "Update: Network could not be initialized."
inline constexpr int kTextServerUnreachable = 137; // "Update: Server unreachable."
inline constexpr int kTextInvalidResponse = 138;   // "Update: Invalid server response."
inline constexpr int kTextNoUpdate = 139;          // installed, server version
inline constexpr int kTextAskDownload = 140;       // installed, server version
inline constexpr int kTextDownloadFailed = 141;
inline constexpr int kTextExtractFailed = 142;
inline constexpr int kTextAskRestart = 143;
inline constexpr int kTextScriptFailed = 144;
inline constexpr int kCaptionUpdate = 145;
inline constexpr int kCaptionUpdateError = 146;
inline constexpr int kCaptionRestart = 147;
inline constexpr int kTextScriptStartFailed = 148;  // error code, cmd.exe path, script path

inline constexpr std::u16string_view kTextChecksumRejected =
    u"Update rejected: checksum mismatch. / Update abgelehnt: Pruefsumme stimmt nicht.";
inline constexpr std::u16string_view kTextPackageRejected =
    u"Update rejected: package is invalid or not signed. / Update abgelehnt: Paket ungueltig oder nicht signiert.";

}  // namespace imagotwin
