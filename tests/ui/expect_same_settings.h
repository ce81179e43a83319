// Field-by-field comparison of two settings models, so that a failing round
// trip names the key that changed.
#pragma once

#include <gtest/gtest.h>

#include "ui/settings.h"

namespace imagotwin::test {

// Uses EXPECT_EQ, not ASSERT_EQ, so one mismatch does not stop the rest and a single run reports
// every differing field by name. Only the fields listed here are checked, so a field missing from
// this list is not covered by any round-trip test that relies on this helper.
inline void expectSameSettings(const AppSettings& loaded, const AppSettings& saved) {
    EXPECT_EQ(loaded.algo, saved.algo);
    EXPECT_EQ(loaded.theme, saved.theme);
    EXPECT_EQ(loaded.hashSize, saved.hashSize);
    EXPECT_EQ(loaded.includeFlat, saved.includeFlat);
    EXPECT_EQ(loaded.rot, saved.rot);
    EXPECT_EQ(loaded.mirror, saved.mirror);
    EXPECT_EQ(loaded.sameName, saved.sameName);
    EXPECT_EQ(loaded.sameExt, saved.sameExt);
    EXPECT_EQ(loaded.sameDims, saved.sameDims);
    EXPECT_EQ(loaded.sameOri, saved.sameOri);
    EXPECT_EQ(loaded.sameAsp, saved.sameAsp);
    EXPECT_EQ(loaded.thumbW, saved.thumbW);
    EXPECT_EQ(loaded.thumbH, saved.thumbH);
    EXPECT_EQ(loaded.cache, saved.cache);
    EXPECT_EQ(loaded.exact, saved.exact);
    EXPECT_EQ(loaded.recursive, saved.recursive);
    EXPECT_EQ(loaded.threshold, saved.threshold);
    EXPECT_EQ(loaded.updateMode, saved.updateMode);
    EXPECT_EQ(loaded.ignore, saved.ignore);
    EXPECT_EQ(loaded.folders, saved.folders);
}

}  // namespace imagotwin::test
