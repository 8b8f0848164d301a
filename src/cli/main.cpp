/*
 * Entry point of tamsel-cli. It prints the help when asked or when run without arguments.
 * Otherwise it dispatches on the first argument to one of the five command functions, passing them
 * the remaining arguments, and reports an unknown command as a usage error.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/shown_name.h"

namespace {

// Every command with its options, as `tamsel-cli --help` shows them.
std::string Help()
{
    std::string help = "usage: tamsel-cli COMMAND [ARGS]   (tamsel-cli COMMAND --help shows one command)\n";
    for (const tamsel::cli::CommandRules* rules : tamsel::cli::AllCommands()) help += "\n" + tamsel::cli::HelpOf(*rules);
    return help;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tamsel::cli;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        // With no arguments the help goes to stderr and the exit status is the usage one; an
        // explicit -h or --help sends it to stdout and succeeds.
        std::fputs(Help().c_str(), args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : kExitOk;
    }
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (args[0] == "convert") return RunConvert(rest);
    if (args[0] == "info") return RunInfo(rest);
    if (args[0] == "ports") return RunPorts(rest);
    if (args[0] == "play") return RunPlay(rest);
    if (args[0] == "render") return RunRender(rest);
    std::fprintf(stderr, "tamsel-cli: unknown command '%s' (convert, info, ports, play or render; tamsel-cli --help explains them)\n",
                 ShownName(args[0]).c_str());
    return kExitUsage;
}
