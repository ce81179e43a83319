/*
 * Checks that each method-table key finds exactly its own entry, that a trailing space finds
 * nothing, that each entry has help text, and that "hash" resolves to the dhash entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "methods/method_table.h"

using namespace imagotwin;

TEST(MethodTable, KeysAreUniqueAndFoundExactly) {
    for (const MethodInfo& m : methodTable()) {
        EXPECT_EQ(findMethod(m.key), &m) << m.key;
        EXPECT_EQ(findMethod(std::string(m.key) + " "), nullptr) << m.key;
        EXPECT_FALSE(m.help.empty()) << m.key;
    }
    EXPECT_EQ(findMethod("hash"), findMethod("dhash"));
    EXPECT_EQ(findMethod("exact"), nullptr);
}
