// Which folder a dropped or chosen file stands for, and when two folder
// list entries are the same folder.
#include "ui/folder_paths.h"

#include <gtest/gtest.h>

namespace imagotwin {
namespace {

UiString u(const char* s) { return uiStringFromUtf8(s); }

TEST(ParentFolder, DropsTheLastComponentAndTrailingSeparators) {
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {R"(C:\Photos\a.jpg)", R"(C:\Photos)"},
        {R"(C:\Photos\2024\\a.jpg)", R"(C:\Photos\2024)"},
        {R"(C:\Photos\Link\)", R"(C:\Photos)"},  // a link given with a separator
        {"C:/Photos/a.jpg", "C:/Photos"},
        {R"(C:\a.jpg)", R"(C:\)"},  // the root keeps its separator: "C:" is another folder
        {R"(\\server\share\a.jpg)", R"(\\server\share\)"},
        {R"(\\server\share\Fotos\a.jpg)", R"(\\server\share\Fotos)"},
        {R"(\\?\C:\Photos\a.jpg)", R"(\\?\C:\Photos)"},
        {R"(C:\)", ""},  // a root has no parent
        {"a.jpg", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8FromUiString(parentFolderOf(u(c.path))), c.parent) << c.path;
}

TEST(SameFolder, ElementByElementAndCaseSensitive) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {R"(C:\Photos)", R"(C:\Photos)", true},
        {R"(C:\Photos\)", R"(C:\Photos)", true},
        {R"(C:\Photos\\2024)", R"(C:\Photos\2024)", true},
        {"C:/Photos", R"(C:\Photos)", true},
        {R"(C:\Photos)", R"(C:\photos)", false},
        {R"(C:\Photos)", R"(D:\Photos)", false},
        {R"(C:\Photos)", R"(C:\Photos 2)", false},
        {R"(C:\)", "C:", false},  // the root is not the drive's current folder
        {R"(\\server\share\x)", R"(\\server\share\x\)", true},
        {R"(\\server\share\x)", R"(\\server\other\x)", false},
        {R"(Photos)", R"(\Photos)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameFolderPath(u(c.a), u(c.b)), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(sameFolderPath(u(c.b), u(c.a)), c.same) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace imagotwin
