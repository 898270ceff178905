#include "mtool/mission_json.h"

#include <span>

#include "mtool/report.h"

namespace mtool {

namespace {

using json = nlohmann::ordered_json;
using missions::MissionRecord;

// The members of list's object that pack passes over.
constexpr std::string_view kListVerdictMembers[] = {"valid", "problem", "mission"};

std::string TypeWords(const json& v) {
    if (v.is_number_float()) return "a fraction";
    if (v.is_number_integer() && !v.is_number_unsigned()) return "negative";
    return std::string("a JSON ") + v.type_name();
}

uint8_t ByteOf(const json& v, const std::string& where, const std::string& name) {
    if (!v.is_number_unsigned() || v.get<uint64_t>() > 255) {
        const std::string shown = v.is_number() ? v.dump() : TypeWords(v);
        throw Trouble(name, where + ": " + shown + " is not a whole number from 0 to 255");
    }
    return static_cast<uint8_t>(v.get<uint64_t>());
}

bool IsHeaderField(std::string_view key) {
    for (const missions::HeaderField& f : missions::kHeaderFields) {
        if (f.name == key) return true;
    }
    return false;
}

}  // namespace

json MissionJson(const MissionRecord& m) {
    json j;
    for (const missions::HeaderField& field : missions::kHeaderFields) j[std::string(field.name)] = m.*field.field;
    json cells = json::array();
    for (int y = 0; y < m.height; ++y) {
        json row = json::array();
        for (int x = 0; x < m.width; ++x) row.push_back(m.cells[missions::CellIndex(x, y)]);
        cells.push_back(row);
    }
    j["cells"] = cells;
    return j;
}

MissionRecord MissionFromJson(const json& object, const std::string& where, const std::string& name) {
    if (!object.is_object()) throw Trouble(name, where + ": " + TypeWords(object) + ", not a mission object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != "cells" && !IsHeaderField(it.key())) {
            throw Trouble(name, where + ": \"" + it.key() + "\" is not a field of a mission");
        }
    }
    MissionRecord m{};
    for (const missions::HeaderField& field : missions::kHeaderFields) {
        const std::string key(field.name);
        const auto found = object.find(key);
        if (found == object.end()) {
            if (field.field == &MissionRecord::hasBlock6) continue;
            throw Trouble(name, where + ": \"" + key + "\" is missing");
        }
        m.*field.field = ByteOf(*found, where + "." + key, name);
    }
    if (m.width > missions::kGridColumns || m.height > missions::kGridRows) {
        throw Trouble(name, where + ": " + std::to_string(m.width) + " x " + std::to_string(m.height) +
                                " cells, larger than the 15 x 31 the editor holds");
    }
    const auto cells = object.find("cells");
    if (cells == object.end()) throw Trouble(name, where + ": \"cells\" is missing");
    const std::string at = where + ".cells";
    if (!cells->is_array()) throw Trouble(name, at + ": " + TypeWords(*cells) + ", not an array of rows");
    if (cells->size() != m.height) {
        throw Trouble(name, at + ": " + Plural(cells->size(), "row") + "; the height is " + std::to_string(m.height));
    }
    for (int y = 0; y < m.height; ++y) {
        const json& row = (*cells)[static_cast<size_t>(y)];
        const std::string rowAt = at + "[" + std::to_string(y) + "]";
        if (!row.is_array()) throw Trouble(name, rowAt + ": " + TypeWords(row) + ", not an array of cells");
        if (row.size() != m.width) {
            throw Trouble(name,
                          rowAt + ": " + Plural(row.size(), "cell") + "; the width is " + std::to_string(m.width));
        }
        for (int x = 0; x < m.width; ++x) {
            m.cells[missions::CellIndex(x, y)] =
                ByteOf(row[static_cast<size_t>(x)], rowAt + "[" + std::to_string(x) + "]", name);
        }
    }
    if (object.find("has_block6") == object.end()) m.hasBlock6 = missions::HasBlock6(m) ? 1 : 0;
    return m;
}

MissionList MissionsFromJson(std::string_view text, const std::string& name) {
    json top;
    try {
        top = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // The parser's words without its "[json.exception.parse_error.101]".
        std::string reason = e.what();
        const size_t close = reason.find("] ");
        if (reason.starts_with("[json.exception.") && close != std::string::npos) reason.erase(0, close + 2);
        const bool tooLarge = e.id == 406;  // out_of_range: a number past what it reads
        throw Trouble(name, (tooLarge ? "holds a number too large to read: " : "not JSON: ") + reason);
    }
    if (!top.is_object()) throw Trouble(name, TypeWords(top) + ", not the object that missions list --json prints");
    for (auto it = top.begin(); it != top.end(); ++it) {
        bool known = it.key() == "missions";
        for (std::string_view m : kListVerdictMembers) known = known || it.key() == m;
        if (!known) throw Trouble(name, "\"" + it.key() + "\" is not a member of a mission list");
    }
    const auto list = top.find("missions");
    if (list == top.end()) throw Trouble(name, "\"missions\" is missing");
    if (!list->is_array()) throw Trouble(name, "missions: " + TypeWords(*list) + ", not an array of missions");
    if (list->size() > missions::kMaxMissions) {
        throw Trouble(name, Plural(list->size(), "mission") + "; the editor holds at most 100");
    }
    MissionList result;
    for (size_t i = 0; i < list->size(); ++i) {
        result.push_back(MissionFromJson((*list)[i], "missions[" + std::to_string(i) + "]", name));
    }
    return result;
}

std::vector<uint8_t> MissionFileBytes(const MissionList& list) {
    std::vector<uint8_t> bytes;
    std::array<uint8_t, missions::kMaxEntryBytes> entry;
    for (const MissionRecord& m : list) {
        const size_t used = missions::EncodeEntry(m, entry, missions::Block6Byte::kAsStored);
        bytes.insert(bytes.end(), entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return bytes;
}

}  // namespace mtool
