#include "display/sdl/gpu_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace display::sdl {

bool MayHaveGpu() {
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0) return false;
    if (::access("/dev/nvidia0", F_OK) == 0) return true;
    DIR* dri = ::opendir("/dev/dri");
    if (dri == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dri)) {
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dri);
    return found;
}

}  // namespace display::sdl
