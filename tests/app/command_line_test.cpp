/*
 * Checks FileArguments, which turns argv into file paths: the program name and options before a
 * "--" are dropped, everything after the first "--" is a file even if it starts with a dash, and
 * bytes that are not UTF-8 come through unchanged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/logic/command_line.h"

namespace tamsel::app {
namespace {

TEST(FileArguments, TakesEveryFileAsTheSystemsBytes)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> files;
    };
    for (const Case& c : {
             Case{{"tamsel"}, {}},
             Case{{"tamsel", "song.mid"}, {"song.mid"}},
             // Bytes that are not UTF-8 stay as they are.
             Case{{"tamsel", "/m/s\xE9\xFFng.pmr"}, {"/m/s\xE9\xFFng.pmr"}},
             Case{{"tamsel", "-x", "a.mid", "b.mid"}, {"a.mid", "b.mid"}},
             Case{{"tamsel", "a.mid", "--", "-dash.mid", "--"}, {"a.mid", "-dash.mid", "--"}},
         }) {
        // argv needs writable char pointers, so each argument is copied into a string that
        // outlives the call; nothing resizes copies, so the pointers stay valid.
        std::vector<std::string> copies = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : copies) argv.push_back(argument.data());
        std::vector<std::string> files;
        for (const auto& file : FileArguments(argv)) files.push_back(file.native());
        EXPECT_EQ(files, c.files) << c.arguments.back();
    }
}

}  // namespace
}  // namespace tamsel::app
