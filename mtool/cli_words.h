// The words of mtool's command line: help whose placeholders read as words,
// numbers and choices checked in words, the known name nearest to a typo,
// and the exit codes each command's help lists.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mtool {

// CLI11's help with every placeholder as a word: a positional shows its
// name alone ("ORIGINAL", never "ORIGINAL TEXT REQUIRED"), an option its
// name and the placeholder set with type_name ("--count N"), a flag its
// name. The usage line says COMMAND, the list of positionals "Arguments".
class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter();
    std::string make_option_opts(const CLI::Option* option) const override;
};

// Accepts decimal digits that make a number from `min` to `max`. Anything
// else is refused in words: "'1x' is not a whole number", "must be at least
// 1", "must be at most 64" (CLI11 puts the option's name in front).
CLI::Validator WholeNumber(uint64_t min, uint64_t max);

// A number option of `command`: its placeholder (as the help and the
// description name it, "N") and the numbers it takes.
template <class T>
CLI::Option* AddNumber(CLI::App* command, const std::string& name, T& value, const std::string& placeholder,
                       uint64_t min, const std::string& description, uint64_t max = std::numeric_limits<T>::max()) {
    return command->add_option(name, value, description)->type_name(placeholder)->check(WholeNumber(min, max));
}

// Accepts one of `words` alone: anything else is "'x' is not gas, c or bin".
CLI::Validator OneOf(std::vector<std::string> words);

// "a, b or c".
std::string WordList(const std::vector<std::string>& words);

// Of `known`, the index of the one nearest to `typed` when it is near
// enough to be the name meant (a letter left out, added, changed or two
// swapped, one in three letters at most); nothing when none is. The first
// of equally near ones wins.
std::optional<size_t> Nearest(std::string_view typed, const std::vector<std::string>& known);

// The footer of a command's help: the exit codes it uses. `problem` says
// what exit 1 means for it; a command that checks nothing gives nullptr and
// exits 0 or 2 only.
std::string ExitCodesFooter(const char* problem);

}  // namespace mtool
