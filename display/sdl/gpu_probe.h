// Whether a graphics processor may be there to draw for the window, asked
// without loading OpenGL: opening a GL context on a machine without one
// starts Mesa's software rasteriser, with its threads and tens of MiB,
// even when the window then draws through its plain framebuffer.
#pragma once

namespace display::sdl {

// False when OpenGL could only run on the processor: no render node of the
// kernel's DRM (/dev/dri/renderD*) and no NVIDIA device (/dev/nvidia0), or
// LIBGL_ALWAYS_SOFTWARE set. True otherwise; the renderer's own name
// decides then.
bool MayHaveGpu();

}  // namespace display::sdl
