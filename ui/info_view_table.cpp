#include "ui/view_table.h"

namespace imagotwin {

// Filled in with the view.
std::span<const ControlSpec> InfoViewControls() { return {}; }

}  // namespace imagotwin
