/*
 * Checks that each engine message and read fault code, from zero up to its count, maps to English
 * text that is not empty, printable, on one line and distinct from every other code's text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "cli/core_texts.h"

namespace tamsel::cli {
namespace {

// Plain English: printable ASCII, one line, each code told apart.
template <typename Code, typename Words>
void ExpectPlainTextForEach(std::size_t count, Words words)
{
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view text;
        // A code that throws fails only its own index, so every other code is still checked.
        ASSERT_NO_THROW(text = words(static_cast<Code>(i))) << i;
        EXPECT_FALSE(text.empty()) << i;
        // Only bytes 0x20 to 0x7E pass, so a newline, a tab or any non-ASCII byte fails.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
}

TEST(CoreTexts, EveryCodeHasAnEnglishText)
{
    ExpectPlainTextForEach<EngineMessage>(kEngineMessageCount, EngineMessageText);
    ExpectPlainTextForEach<ReadFault>(kReadFaultCount, ReadFaultText);
}

}  // namespace
}  // namespace tamsel::cli
