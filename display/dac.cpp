#include "display/vga.h"

namespace display {

void StoreDacEntries(Dac& dac, const PaletteEntry* entries, uint16_t count, uint8_t first) {
    uint8_t index = first;
    for (uint16_t i = 0; i < count; ++i) {
        dac[index] = entries[i];
        ++index;  // 8-bit: wraps from 255 to 0
    }
}

}  // namespace display
