#include "mtool/json_out.h"

#include <cstdio>

namespace mtool {

void PrintJson(const nlohmann::ordered_json& object) {
    std::string text = object.dump(2);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string CrcText(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

}  // namespace mtool
