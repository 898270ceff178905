// The text screen: where the editor's one message goes. Implemented by the
// platform backend (standard error for the window, a record for the fake).
#pragma once

#include <string_view>

namespace display {

// Writes the text as it stands (line ends included by the caller).
void ConsoleWrite(std::string_view text);

}  // namespace display
