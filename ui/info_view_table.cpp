// The information view's controls. Sizes are pixels at 96 DPI; W is the
// client width.

#include "ui/view_table.h"

namespace imagotwin {

namespace {

template <int X, int Y, int Wd, int Ht>
ControlBox fixedBox(const LayoutSize& s) {
    return {s.S(X), s.S(Y), s.S(Wd), s.S(Ht)};
}

// The logo's box; the window paints the logo 300 pixels left of it.
ControlBox logoBox(const LayoutSize& s) { return {s.width - s.S(200), s.S(80), s.S(128), s.S(128)}; }

using K = ControlKind;
using F = FontRole;

constexpr ControlSpec kControls[] = {
    {400, K::Link, 59, F::Link, fixedBox<60, 20, 100, 22>},
    {401, K::Label, 114, F::Title, fixedBox<120, 120, 300, 40>},
    {402, K::Label, -1, F::Normal, logoBox},
    {403, K::Label, 115, F::Product, fixedBox<180, 170, 300, 30>},
    {404, K::Label, -1, F::Small, fixedBox<180, 205, 300, 22>},  // version, FillInfoView
    {405, K::Label, -1, F::Small, fixedBox<180, 230, 400, 22>},  // notice line, FillInfoView
    {406, K::Link, 118, F::Link, fixedBox<180, 300, 400, 22>},
    {407, K::Link, 119, F::Link, fixedBox<180, 330, 400, 22>},
};

}  // namespace

std::span<const ControlSpec> InfoViewControls() { return kControls; }

}  // namespace imagotwin
