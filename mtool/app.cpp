#include "mtool/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "mtool/cli_words.h"
#include "mtool/command.h"
#include "mtool/groups.h"
#include "mtool/report.h"

namespace mtool {

namespace {

// Exit 1 in the help of mtool and of a group: the commands say which.
constexpr const char* kSomeCheckFailed = "a check found a problem (each command's help says which)";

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

// The commands one level below `level`, chosen or not.
std::vector<const CLI::App*> CommandsOf(const CLI::App* level) {
    return level->get_subcommands([](const CLI::App*) { return true; });
}

std::vector<std::string> NamesOf(const std::vector<const CLI::App*>& commands) {
    std::vector<std::string> names;
    for (const CLI::App* c : commands) names.push_back(c->get_name());
    return names;
}

std::string DidYouMean(const std::string& name) { return " (did you mean '" + name + "'?)"; }

// "unknown command 'previw' (did you mean 'preview'?)": the name meant is
// looked for among the commands of `level`, then among those of its groups
// ("did you mean 'tiles preview'?").
std::string UnknownCommand(const CLI::App* level, const std::string& typed) {
    const std::string reason = "unknown command '" + typed + "'";
    const std::vector<const CLI::App*> here = CommandsOf(level);
    if (auto i = Nearest(typed, NamesOf(here))) return reason + DidYouMean(here[*i]->get_name());
    std::vector<const CLI::App*> below;
    for (const CLI::App* c : here) {
        for (const CLI::App* d : CommandsOf(c)) below.push_back(d);
    }
    if (auto i = Nearest(typed, NamesOf(below))) {
        return reason + DidYouMean(below[*i]->get_parent()->get_name() + " " + below[*i]->get_name());
    }
    return reason + "; " + CommandPath(level) + " takes " + WordList(NamesOf(here));
}

// "unknown option '--cont' (did you mean '--count'?)", among the options of
// the command it was given to.
std::string UnknownOption(const CLI::App* level, const std::string& typed) {
    const std::string name = typed.substr(0, typed.find('='));
    std::vector<std::string> known;
    for (const CLI::Option* option : level->get_options()) {
        for (const std::string& s : option->get_snames()) known.push_back("-" + s);
        for (const std::string& l : option->get_lnames()) known.push_back("--" + l);
    }
    const std::string reason = "unknown option '" + name + "'";
    if (auto i = Nearest(name, known)) return reason + DidYouMean(known[*i]);
    return reason;
}

// An argument the parse left over, and the command it was left to.
struct LeftOver {
    const CLI::App* level;
    std::string arg;
};

std::optional<LeftOver> FirstLeftOver(const CLI::App& app) {
    for (const CLI::App* at = &app; at != nullptr;
         at = at->get_subcommands().empty() ? nullptr : at->get_subcommands().front()) {
        for (const std::string& arg : at->remaining()) {
            if (arg != "--") return LeftOver{at, arg};
        }
    }
    return std::nullopt;
}

// "-x" and "--name", but not "-" nor a negative number.
bool LooksLikeAnOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

struct UsageProblem {
    std::string reason;
    const CLI::App* command;  // whose usage line goes with it
};

// Why the parse failed, in words.
UsageProblem Explain(const CLI::App& app, const CLI::ParseError& e) {
    if (std::optional<LeftOver> left = FirstLeftOver(app)) {
        if (LooksLikeAnOption(left->arg)) return {UnknownOption(left->level, left->arg), left->level};
        if (!CommandsOf(left->level).empty()) return {UnknownCommand(left->level, left->arg), left->level};
        return {"unexpected argument '" + left->arg + "'", left->level};
    }
    const CLI::App* chosen = ChosenCommand(app);
    const std::string what = e.what();
    if (e.get_name() == "RequiredError" && !CommandsOf(chosen).empty()) {
        return {"a command is needed; " + CommandPath(chosen) + " takes " + WordList(NamesOf(CommandsOf(chosen))),
                chosen};
    }
    // "--count: 1 required N missing" and "--count: At Most 1 required but
    // received 2", as CLI11 words them.
    const size_t colon = what.find(": ");
    if (e.get_name() == "ArgumentMismatch" && colon != std::string::npos) {
        const std::string name = what.substr(0, colon);
        if (what.ends_with(" missing")) return {name + ": needs a value", chosen};
        if (what.compare(colon, 10, ": At Most ") == 0) return {name + ": given more than once", chosen};
    }
    return {what, chosen};
}

// The usage line of `command` and where its help is, on standard error.
void ShowUsage(const CLI::App* command) {
    const std::string path = CommandPath(command);
    std::string usage = HelpFormatter().make_usage(command, path);
    usage += "Run '" + path + " --help' for more information.\n";
    std::fwrite(usage.data(), 1, usage.size(), stderr);
}

// A usage error: the reason, the usage line of the command and where the
// help is; exit 2.
int UsageError(const CLI::App& app, const CLI::ParseError& e) {
    const UsageProblem problem = Explain(app, e);
    Report("", problem.reason);
    ShowUsage(problem.command);
    return static_cast<int>(Exit::kTrouble);
}

// `mtool help [COMMAND...]`: the help of mtool, of a group or of a command,
// as --help shows it.
int Help(const CLI::App& app, const std::vector<std::string>& names) {
    const CLI::App* at = &app;
    for (const std::string& name : names) {
        const CLI::App* next = nullptr;
        for (const CLI::App* c : CommandsOf(at)) {
            if (c->get_name() == name) next = c;
        }
        if (next == nullptr) {
            Report("", UnknownCommand(at, name));
            ShowUsage(at);
            return static_cast<int>(Exit::kTrouble);
        }
        at = next;
    }
    const std::string help = at->get_formatter()->make_help(at, CommandPath(at), CLI::AppFormatMode::Normal);
    std::fwrite(help.data(), 1, help.size(), stdout);
    return static_cast<int>(Exit::kOk);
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

// The footer of mtool's and each group's help: the exit codes of the
// commands below it.
void FooterFromCommands(CLI::App& level, const Commands& commands) {
    bool problem = false;
    for (const CommandEntry& entry : commands.actions) {
        for (const CLI::App* p = entry.command; p != nullptr; p = p->get_parent()) {
            if (p == &level && entry.problem != nullptr) problem = true;
        }
    }
    level.footer(ExitCodesFooter(problem ? kSomeCheckFailed : nullptr));
}

}  // namespace

void OnRun(Commands& commands, CLI::App* command, Action action, const char* problem) {
    command->footer(ExitCodesFooter(problem));
    command->group("Commands");
    commands.actions.push_back({command, std::move(action), problem});
}

int RunMtool(int argc, char** argv) {
    CLI::App app{"Companion tool for the mission tools' files.", "mtool"};
    // Every command takes the formatter from the level above it.
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", std::string("mtool ") + MT_VERSION);
    app.require_subcommand(1);

    Commands commands;
    std::vector<CLI::App*> groups;
    for (const Group& group : kGroups) {
        CLI::App* sub = app.add_subcommand(group.name, group.summary);
        sub->require_subcommand(1);
        sub->group("Commands");
        group.add(*sub, commands);
        groups.push_back(sub);
    }
    std::vector<std::string> helpNames;
    CLI::App* help = app.add_subcommand("help", "Show the help of mtool, of a group or of a command");
    help->add_option("COMMAND", helpNames, "A group, or a group and one of its commands (patch create)");
    OnRun(commands, help, [&app, &helpNames] { return Help(app, helpNames); });
    for (CLI::App* group : groups) FooterFromCommands(*group, commands);
    FooterFromCommands(app, commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse with exit code 0.
        if (e.get_exit_code() == 0) return CheckStandardOutput(app.exit(e));
        return UsageError(app, e);
    }

    const CLI::App* chosen = ChosenCommand(app);
    for (const CommandEntry& entry : commands.actions) {
        if (entry.command != chosen) continue;
        int code;
        try {
            code = entry.action();
        } catch (const Trouble& t) {
            Report(t.file, t.what());
            code = static_cast<int>(Exit::kTrouble);
        } catch (const std::bad_alloc&) {
            Report("", "out of memory");
            code = static_cast<int>(Exit::kTrouble);
        } catch (const std::exception& e) {
            // A limit met in the standard library (a thread, say): its words.
            Report("", e.what());
            code = static_cast<int>(Exit::kTrouble);
        }
        return CheckStandardOutput(code);
    }
    // Every command has its action; a group alone is refused by the parser.
    Report("", "no action for " + CommandPath(chosen));
    return static_cast<int>(Exit::kTrouble);
}

}  // namespace mtool
