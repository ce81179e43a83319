#include "ui/drop_target.h"

#include "ui/app.h"

namespace imagotwin {

// Placeholder until drag and drop arrives: nothing registered, drops ignored.
void SetUpDragDrop(App&) {}
void TearDownDragDrop(App&) {}
void OnDropFiles(App&, HDROP drop) { DragFinish(drop); }
void ProcessDroppedPaths(App&, const std::vector<std::wstring>&, POINT) {}

}  // namespace imagotwin
