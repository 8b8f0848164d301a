#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/logic/command_line.h"

namespace tamsel::app {
namespace {

TEST(FileArgument, TakesTheFirstFileAsTheSystemsBytes)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> file;
    };
    for (const Case& c : {
             Case{{"tamsel"}, std::nullopt},
             Case{{"tamsel", "song.mid"}, "song.mid"},
             // Bytes that are not UTF-8 stay as they are.
             Case{{"tamsel", "/m/s\xE9\xFFng.pmr"}, "/m/s\xE9\xFFng.pmr"},
             Case{{"tamsel", "-x", "a.mid", "b.mid"}, "a.mid"},
             Case{{"tamsel", "--", "-dash.mid"}, "-dash.mid"},
             Case{{"tamsel", "--", "--"}, "--"},
         }) {
        std::vector<std::string> copies = c.arguments;
        std::vector<char*> argv;
        for (std::string& argument : copies) argv.push_back(argument.data());
        const auto file = FileArgument(argv);
        EXPECT_EQ(file.has_value(), c.file.has_value()) << c.arguments.back();
        if (file && c.file) {
            EXPECT_EQ(file->native(), *c.file);
        }
    }
}

}  // namespace
}  // namespace tamsel::app
