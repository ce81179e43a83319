#include "cli/listing.h"

#include <gtest/gtest.h>

namespace imagotwin::cli {
namespace {

TEST(Listing, ControlCharactersAreEscapedAndTheRestKept) {
    const std::pair<const char*, const char*> cases[] = {
        {"pics/a.jpg", "pics/a.jpg"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred.jpg", "\\x1b[31mred.jpg"},                 // a terminal colour command
        {"del\x7f.jpg", "del\\x7f.jpg"},
        {"c1-\xC2\x85-\xC2\x9B.jpg", "c1-\\u0085-\\u009b.jpg"},  // NEL and CSI
        {"Gr\xC3\xB6\xC3\x9F" "e-\xE6\x97\xA5.jpg", "Gr\xC3\xB6\xC3\x9F" "e-\xE6\x97\xA5.jpg"},
        {"C:\\Bilder\\x.jpg", "C:\\Bilder\\x.jpg"},
    };
    // The shown text labels a failure, so a broken case can be found by its expected output.
    for (const auto& [raw, shown] : cases) EXPECT_EQ(escapeControls(raw), shown) << shown;
}

}  // namespace
}  // namespace imagotwin::cli
