// How a command group joins mtool.
//
// A group is one file that defines its adder: it adds its subcommands to the
// group's CLI::App and binds each to the function that runs it with OnRun.
// groups.h lists the adders. The function returns the exit code (see
// report.h); Trouble thrown from it ends the command with exit 2. A command
// that can exit 1 says what exit 1 means for it: its help lists the exit
// codes it uses.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mtool {

using Action = std::function<int()>;

struct CommandEntry {
    const CLI::App* command;
    Action action;
    const char* problem;  // what exit 1 means; nullptr: it never exits 1
};

// The actions of all commands, found after parsing by the command chosen.
struct Commands {
    std::vector<CommandEntry> actions;
};

// Binds `action` to `command`: it runs when the command line chose it.
// `problem` says what exit 1 means for it (nullptr when it never exits 1).
void OnRun(Commands& commands, CLI::App* command, Action action, const char* problem = nullptr);

// Adds the subcommand `name` to `group` with a fresh record of its options,
// bound to `run` (OnRun): returns both, for the caller to declare the
// options that fill the record.
template <class Options>
std::pair<CLI::App*, std::shared_ptr<Options>> AddCommand(CLI::App& group, Commands& commands, const std::string& name,
                                                          const std::string& summary, int (*run)(const Options&),
                                                          const char* problem = nullptr) {
    auto options = std::make_shared<Options>();
    CLI::App* command = group.add_subcommand(name, summary);
    OnRun(
        commands, command, [options, run] { return run(*options); }, problem);
    return {command, options};
}

}  // namespace mtool
