#include "mtool/json_out.h"

#include <algorithm>
#include <cstdio>

namespace mtool {

namespace {

using json = nlohmann::ordered_json;

bool IsScalar(const json& v) { return !v.is_array() && !v.is_object(); }

void Indent(std::string& text, int level) { text.append(2 * static_cast<size_t>(level), ' '); }

void AppendRows(std::string& text, const json& v, int level) {
    if (IsScalar(v)) {
        text += v.dump();
        return;
    }
    if (v.is_array()) {
        if (std::all_of(v.begin(), v.end(), IsScalar)) {
            text += '[';
            for (size_t i = 0; i < v.size(); ++i) text += (i == 0 ? "" : ", ") + v[i].dump();
            text += ']';
            return;
        }
        text += "[\n";
        for (size_t i = 0; i < v.size(); ++i) {
            Indent(text, level + 1);
            AppendRows(text, v[i], level + 1);
            text += i + 1 < v.size() ? ",\n" : "\n";
        }
        Indent(text, level);
        text += ']';
        return;
    }
    if (v.empty()) {
        text += "{}";
        return;
    }
    text += "{\n";
    bool inRun = false;  // a line of scalar members is open
    for (auto it = v.begin(); it != v.end(); ++it) {
        const bool last = std::next(it) == v.end();
        const bool scalar = IsScalar(it.value());
        if (!scalar || !inRun) Indent(text, level + 1);
        text += json(it.key()).dump() + ": ";
        AppendRows(text, it.value(), level + 1);
        if (last) {
            text += '\n';
        } else if (scalar && IsScalar(std::next(it).value())) {
            text += ", ";
            inRun = true;
            continue;
        } else {
            text += ",\n";
        }
        inRun = false;
    }
    Indent(text, level);
    text += '}';
}

}  // namespace

void PrintJson(const nlohmann::ordered_json& object) {
    std::string text = object.dump(2);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string JsonRowsText(const nlohmann::ordered_json& value) {
    std::string text;
    AppendRows(text, value, 0);
    text += '\n';
    return text;
}

void PrintJsonRows(const nlohmann::ordered_json& object) {
    const std::string text = JsonRowsText(object);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace mtool
