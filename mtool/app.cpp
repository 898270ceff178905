#include "mtool/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "mtool/command.h"
#include "mtool/groups.h"
#include "mtool/report.h"

namespace mtool {

namespace {

constexpr const char* kFooter =
    "Exit codes: 0 success or the check passed, 1 the check found a problem,\n"
    "2 trouble (usage, a file that cannot be read or written).\n";

// The command the parser stopped in: the last subcommand chosen.
const CLI::App* ChosenCommand(const CLI::App& app) {
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    return at;
}

// "mtool patch create" for that command.
std::string CommandPath(const CLI::App* command) {
    std::string path = command->get_name();
    for (const CLI::App* p = command->get_parent(); p != nullptr; p = p->get_parent()) {
        path = p->get_name() + " " + path;
    }
    return path;
}

// A usage error: the reason, the usage line of the command and where the
// help is; exit 2.
int UsageError(const CLI::App& app, const CLI::ParseError& e) {
    const CLI::App* command = ChosenCommand(app);
    std::string path = CommandPath(command);
    Report("", e.what());
    std::string usage = CLI::Formatter().make_usage(command, path);
    usage += "Run '" + path + " --help' for more information.\n";
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return static_cast<int>(Exit::kTrouble);
}

// Standard output must have reached its file: a full disk behind a
// redirection is trouble, not success.
int CheckStandardOutput(int code) {
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        Report("standard output", std::strerror(errno != 0 ? errno : EIO));
        return static_cast<int>(Exit::kTrouble);
    }
    return code;
}

}  // namespace

void OnRun(Commands& commands, CLI::App* command, Action action) {
    command->footer(kFooter);
    commands.actions.emplace_back(command, std::move(action));
}

int RunMtool(int argc, char** argv) {
    CLI::App app{"Companion tool for the mission tools' files.", "mtool"};
    app.set_version_flag("--version", std::string("mtool ") + MT_VERSION);
    app.require_subcommand(1);
    app.footer(kFooter);

    Commands commands;
    for (const Group& group : kGroups) {
        CLI::App* sub = app.add_subcommand(group.name, group.summary);
        sub->require_subcommand(1);
        sub->footer(kFooter);
        group.add(*sub, commands);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse with exit code 0.
        if (e.get_exit_code() == 0) return CheckStandardOutput(app.exit(e));
        return UsageError(app, e);
    }

    const CLI::App* chosen = ChosenCommand(app);
    for (const auto& [command, action] : commands.actions) {
        if (command != chosen) continue;
        int code;
        try {
            code = action();
        } catch (const Trouble& t) {
            Report(t.file, t.what());
            code = static_cast<int>(Exit::kTrouble);
        } catch (const std::bad_alloc&) {
            Report("", "out of memory");
            code = static_cast<int>(Exit::kTrouble);
        }
        return CheckStandardOutput(code);
    }
    // Every command has its action; a group alone is refused by the parser.
    Report("", "no action for " + CommandPath(chosen));
    return static_cast<int>(Exit::kTrouble);
}

}  // namespace mtool
