// Fuzz target: any bytes as the JSON text of `mtool missions pack`, in this
// process.
//
// A model of the mission list written here (over the same JSON parser)
// decides whether the text is a list that pack must take, and the mission
// file's bytes it must give: each mission's 12 header bytes as given
// (has_block6 computed from the playfield when left out) and its
// width x height cells row by row. mtool must agree on the verdict and on
// every byte, a refusal must give its reason, and the missions taken must
// come back the same through the rows that `missions list --json` prints.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/harness.h"
#include "mtool/json_out.h"
#include "mtool/mission_json.h"
#include "mtool/report.h"

namespace {

using json = nlohmann::ordered_json;

[[noreturn]] void Mismatch(const std::string& what, const std::string& expected, const std::string& found) {
    std::fprintf(stderr, "oracle mismatch: %s: the model says %s, mtool %s\n", what.c_str(),
                 fuzzrun::Escaped(expected).c_str(), fuzzrun::Escaped(found).c_str());
    std::abort();
}

constexpr std::array<const char*, 12> kFields = {"width",  "height", "bombs",  "extended", "countdown", "has_block6",
                                                 "single", "double", "triple", "morlix",   "speed",     "preview"};

std::optional<uint8_t> Byte(const json& v) {
    if (!v.is_number_unsigned() || v.get<uint64_t>() > 255) return std::nullopt;
    return static_cast<uint8_t>(v.get<uint64_t>());
}

bool Known(const std::string& key) {
    if (key == "cells") return true;
    for (const char* f : kFields) {
        if (key == f) return true;
    }
    return false;
}

// The entry the mission object stands for, or nothing when pack must refuse.
std::optional<std::string> ModelEntry(const json& m) {
    if (!m.is_object()) return std::nullopt;
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!Known(it.key())) return std::nullopt;
    }
    std::string entry(12, '\0');
    bool block6Given = false;
    for (size_t i = 0; i < kFields.size(); ++i) {
        if (!m.contains(kFields[i])) {
            if (i == 5) continue;
            return std::nullopt;
        }
        const std::optional<uint8_t> b = Byte(m[kFields[i]]);
        if (!b) return std::nullopt;
        entry[i] = static_cast<char>(*b);
        block6Given = block6Given || i == 5;
    }
    const unsigned width = static_cast<uint8_t>(entry[0]);
    const unsigned height = static_cast<uint8_t>(entry[1]);
    if (width > 15 || height > 31 || !m.contains("cells")) return std::nullopt;
    const json& rows = m["cells"];
    if (!rows.is_array() || rows.size() != height) return std::nullopt;
    bool six = false;
    for (const json& row : rows) {
        if (!row.is_array() || row.size() != width) return std::nullopt;
        for (const json& cell : row) {
            const std::optional<uint8_t> b = Byte(cell);
            if (!b) return std::nullopt;
            six = six || *b == 6;
            entry.push_back(static_cast<char>(*b));
        }
    }
    if (!block6Given) entry[5] = six ? 1 : 0;
    return entry;
}

std::optional<std::string> ModelFile(std::string_view text) {
    const json top = json::parse(text.begin(), text.end(), nullptr, false);
    if (top.is_discarded() || !top.is_object()) return std::nullopt;
    for (auto it = top.begin(); it != top.end(); ++it) {
        const std::string& k = it.key();
        if (k != "missions" && k != "valid" && k != "problem" && k != "mission") return std::nullopt;
    }
    if (!top.contains("missions")) return std::nullopt;
    const json& list = top["missions"];
    if (!list.is_array() || list.size() > 100) return std::nullopt;
    std::string file;
    for (const json& m : list) {
        const std::optional<std::string> entry = ModelEntry(m);
        if (!entry) return std::nullopt;
        file += *entry;
    }
    return file;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> expected = ModelFile(text);
    std::optional<std::string> got;
    mtool::MissionList list;
    try {
        list = mtool::MissionsFromJson(text, "in.json");
        got = Text(mtool::MissionFileBytes(list));
    } catch (const mtool::Trouble& t) {
        if (std::string_view(t.what()).empty()) Mismatch("refusal", "a reason", "none");
    }
    if (expected.has_value() != got.has_value()) {
        Mismatch("verdict", expected ? "taken" : "refused", got ? "taken" : "refused");
    }
    if (!got) return 0;
    if (*got != *expected) Mismatch("file bytes", *expected, *got);

    // Through the rows that list prints and back.
    json again;
    again["valid"] = true;
    again["problem"] = nullptr;
    again["missions"] = json::array();
    for (const auto& m : list) again["missions"].push_back(mtool::MissionJson(m));
    const std::string printed = mtool::JsonRowsText(again);
    const std::string back = Text(mtool::MissionFileBytes(mtool::MissionsFromJson(printed, "again.json")));
    if (back != *got) Mismatch("bytes after list's rows", *got, back);
    return 0;
}
