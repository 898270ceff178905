#include "mtool/json_out.h"

#include <cstdio>

namespace mtool {

void PrintJson(const nlohmann::ordered_json& object) {
    std::string text = object.dump(2);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace mtool
