/*
 * Gathers the four view tables into one array in ViewId order, so a ViewId's value indexes its
 * table, and answers control id lookups by walking them.
 */
#include "ui/view_table.h"

#include <array>

namespace imagotwin {

std::span<const ViewTable> AllViewTables() {
    static const std::array<ViewTable, kViewCount> tables = {{
        {ViewId::Start, StartViewControls()},
        {ViewId::Results, ResultsViewControls()},
        {ViewId::Settings, SettingsViewControls()},
        {ViewId::Info, InfoViewControls()},
    }};
    return tables;
}

// Returns the first match in view order.
const ControlSpec* FindControl(int id) {
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls)
            if (c.id == id) return &c;
    return nullptr;
}

std::span<const ControlSpec> ViewControls(ViewId view) {
    return AllViewTables()[static_cast<size_t>(view)].controls;
}

bool IsControlOfView(int id, ViewId view) {
    for (const ControlSpec& c : ViewControls(view))
        if (c.id == id) return true;
    return false;
}

}  // namespace imagotwin
