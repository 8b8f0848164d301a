/*
 * Picks file names out of argv, skipping the program's name, options and the first "--"; a lone
 * "-" counts as a name.
 */
#include "app/logic/command_line.h"

#include <string_view>

namespace tamsel::app {

std::vector<std::filesystem::path> FileArguments(std::span<char* const> arguments)
{
    std::vector<std::filesystem::path> files;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // A null entry ends the scan as argv's terminator does.
        if (arguments[i] == nullptr) break;
        const std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") optionsEnded = true;
        else if (optionsEnded || argument.size() <= 1 || argument[0] != '-') files.emplace_back(argument);
    }
    return files;
}

}  // namespace tamsel::app
