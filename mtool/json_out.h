// The --json output: one JSON object on standard output, ending with a line
// feed, for scripts and CI.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace mtool {

void PrintJson(const nlohmann::ordered_json& object);

// The value as JSON text laid out by rows, for data that people read and
// keep under version control: an array of numbers, strings, booleans and
// nulls stands on one line; the scalar members of an object that follow one
// another stand together on one line; every other array element and object
// member begins a line of its own, indented by two spaces a level. Ends
// with a line feed.
std::string JsonRowsText(const nlohmann::ordered_json& value);
// Prints JsonRowsText(object) on standard output.
void PrintJsonRows(const nlohmann::ordered_json& object);

}  // namespace mtool
