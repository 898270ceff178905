#include "mtool/cli_words.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <utility>

namespace mtool {

HelpFormatter::HelpFormatter() {
    label("SUBCOMMAND", "COMMAND");
    label("Positionals", "Arguments");
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (option->get_positional() || option->get_type_size() == 0) return "";
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    // The placeholder alone: no type, no validator's words, no REQUIRED.
    return " " + option->get_type_name();
}

CLI::Validator WholeNumber(uint64_t min, uint64_t max) {
    auto check = [min, max](std::string& text) -> std::string {
        std::string_view digits = text;
        const bool negative = digits.size() > 1 && digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        uint64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        const bool allDigits =
            !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!allDigits || stop != end) return "'" + text + "' is not a whole number";
        if (negative || (error == std::errc() && value < min)) return "must be at least " + std::to_string(min);
        if (error != std::errc() || value > max) return "must be at most " + std::to_string(max);
        return "";
    };
    // No description: the help shows the placeholder alone.
    return CLI::Validator(check, "");
}

std::string WordList(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

CLI::Validator OneOf(std::vector<std::string> words) {
    auto check = [words = std::move(words)](std::string& text) -> std::string {
        if (std::find(words.begin(), words.end(), text) != words.end()) return "";
        return "'" + text + "' is not " + WordList(words);
    };
    return CLI::Validator(check, "");
}

namespace {

// The fewest letters left out, added, changed or swapped with their
// neighbour that turn `a` into `b`.
size_t EditDistance(std::string_view a, std::string_view b) {
    // Rows i - 2, i - 1 and i of the table over a's first i letters.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        before = std::exchange(last, row);
    }
    return last[b.size()];
}

}  // namespace

std::optional<size_t> Nearest(std::string_view typed, const std::vector<std::string>& known) {
    std::optional<size_t> best;
    size_t bestDistance = SIZE_MAX;
    for (size_t i = 0; i < known.size(); ++i) {
        const size_t distance = EditDistance(typed, known[i]);
        if (distance <= known[i].size() / 3 && distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::string ExitCodesFooter(const char* problem) {
    std::string footer = "Exit codes:\n  0  success\n";
    if (problem != nullptr) footer += std::string("  1  ") + problem + "\n";
    footer += "  2  trouble: a usage error, a file that cannot be read or written, a request that cannot be met\n";
    return footer;
}

}  // namespace mtool
