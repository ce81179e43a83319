// Path text rules of the folder lists, decided without the file system:
// which folder a file or link stands for, and when two listed folders are
// the same. Portable (Windows separators "\" and "/"), tested natively.
//
//   parentFolderOf(L"C:\\Photos\\a.jpg")  == L"C:\\Photos"
//   parentFolderOf(L"C:\\a.jpg")          == L"C:\\"      (a root keeps its separator)
//   sameFolderPath(L"C:\\Photos\\", L"C:\\Photos")        (element by element, case matters)
#pragma once

#include "ui/ui_text.h"

namespace imagotwin {

// The path without its last component and without trailing separators. A
// drive or share root keeps its separator: "C:" alone would name the drive's
// current folder, not its root. Empty when there is no parent.
UiString parentFolderOf(UiStringView path);

// Equal element by element, case-sensitively; repeated and trailing
// separators do not make a different folder.
bool sameFolderPath(UiStringView a, UiStringView b);

}  // namespace imagotwin
