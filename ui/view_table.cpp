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

const ControlSpec* FindControl(int id) {
    for (const ViewTable& view : AllViewTables())
        for (const ControlSpec& c : view.controls)
            if (c.id == id) return &c;
    return nullptr;
}

}  // namespace imagotwin
