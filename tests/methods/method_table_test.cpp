#include <gtest/gtest.h>

#include <string>

#include "methods/method_table.h"
#include "ui/settings.h"

using namespace imagotwin;

// The settings view lists exactly the methods of the table, in its order,
// each with a label of its own. Only the header's list is read: the settings
// code itself is not linked.
TEST(MethodTable, SettingsOfferTheTableInItsOrder) {
    const auto table = methodTable();
    ASSERT_EQ(MethodChoices.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(MethodChoices[i].key, table[i].key) << "position " << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(MethodChoices[i].labelId, MethodChoices[j].labelId) << table[i].key;
    }
}

TEST(MethodTable, KeysAreUniqueAndFoundExactly) {
    for (const MethodInfo& m : methodTable()) {
        EXPECT_EQ(findMethod(m.key), &m) << m.key;
        EXPECT_EQ(findMethod(std::string(m.key) + " "), nullptr) << m.key;
        EXPECT_FALSE(m.help.empty()) << m.key;
    }
    EXPECT_EQ(findMethod("hash"), findMethod("dhash"));
    EXPECT_EQ(findMethod("exact"), nullptr);
}
