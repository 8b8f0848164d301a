#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/terminal_keys.h"

namespace tamsel::cli {
namespace {

using enum PlayKey;

// Feeds `chunks` to a decoder as reads from the terminal would bring them;
// the keys that come out, and the most it held between two reads.
struct Decoded {
    std::vector<PlayKey> keys;
    std::size_t mostHeld = 0;
};

Decoded Decode(const std::vector<std::string>& chunks)
{
    KeyDecoder decoder;
    Decoded decoded;
    for (const std::string& chunk : chunks) {
        decoder.Add(chunk);
        while (const auto key = decoder.Next()) decoded.keys.push_back(*key);
        decoded.mostHeld = std::max(decoded.mostHeld, decoder.Held());
    }
    return decoded;
}

TEST(KeyDecoderTest, DecodesKeysWhereverTheReadsSplitThem)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<PlayKey> keys;
    };
    const Case cases[] = {
        {"plain keys, others skipped", {" +=x-_qQ"}, {PauseResume, Faster, Faster, Slower, Slower, Quit, Quit}},
        {"next and previous song in either case", {"nNpP"}, {NextSong, NextSong, PreviousSong, PreviousSong}},
        {"arrows and Home in both forms", {"\x1b[C\x1b[D\x1b[H\x1bOH\x1b[1~\x1b[7~"}, {Forward, Back, Restart, Restart, Restart, Restart}},
        {"a sequence split over reads", {"\x1b", "[", "1", "~", "\x1b[", "D"}, {Restart, Back}},
        {"sequences of no key of ours", {"\x1b[1;5A \x1b[200~q"}, {PauseResume, Quit}},
        {"Escape alone, then a key", {"\x1b", "q"}, {Quit}},
        // A control byte cannot be inside a sequence: it ends the broken one.
        {"a sequence broken off", {"\x1b[1\x01q"}, {Quit}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.chunks).keys, c.keys) << c.name;
    }
}

TEST(KeyDecoderTest, AnUnfinishedEscapeSequenceDoesNotHoldBackTheKeysAfterIt)
{
    // A megabyte of parameter bytes that never reach a final byte, in reads
    // of the size the terminal reader makes, then q.
    std::vector<std::string> chunks{"\x1b["};
    for (int i = 0; i < 256; ++i) chunks.emplace_back(4096, '0');
    chunks.emplace_back("q");
    const Decoded decoded = Decode(chunks);
    EXPECT_EQ(decoded.keys, std::vector<PlayKey>{Quit});
    // Holding no more than one sequence keeps the work per byte bounded.
    EXPECT_LE(decoded.mostHeld, kLongestEscapeSequence);
}

}  // namespace
}  // namespace tamsel::cli
