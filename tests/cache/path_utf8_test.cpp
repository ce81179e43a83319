/*
 * Checks that pathToUtf8 and pathFromUtf8 undo each other. On Windows the wide name must become
 * the expected byte text, and elsewhere the native bytes must pass through unchanged.
 */
#include "cache/path_utf8.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

TEST(PathUtf8, PathRoundTripsThroughText) {
#ifdef _WIN32
    const std::filesystem::path p = std::wstring(L"C:\\Fotos\\\u00fcber\\") + wchar_t(0xD834) + L".jpg";
    EXPECT_EQ(pathToUtf8(p), "C:\\Fotos\\\xC3\xBC" "ber\\\xED\xA0\xB4.jpg");
#else
    const std::filesystem::path p = "/home/u/\xC3\xBC" "ber/\xFF.jpg";  // Linux names are bytes
    EXPECT_EQ(pathToUtf8(p), p.native());
#endif
    EXPECT_EQ(pathFromUtf8(pathToUtf8(p)), p);
}

}  // namespace
}  // namespace imagotwin
