// The video driver choice shared by the program windows.
#include "platform/graphics/host_sdl_video.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Video drivers that open no window anyone can see ("evdev" is the dummy driver that reads
// the keyboard from input devices).
bool IsInvisibleDriver(const char* name) {
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(name, invisible) == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> StartSdlVideo() {
  // Ctrl-C and hang-up stay with the program's own handlers, which restore the terminal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return std::nullopt;
    return std::string(SDL_GetError());
  }
  const bool have_x11 = std::getenv("DISPLAY") != nullptr;
  const bool have_wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  std::string reason;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (name == nullptr || IsInvisibleDriver(name)) continue;
    if (std::strcmp(name, "x11") == 0 && !have_x11) continue;
    if (std::strcmp(name, "wayland") == 0 && !have_wayland) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started && reason.empty()) reason = std::string(name) + ": " + SDL_GetError();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (started) return std::nullopt;
  }
  if (!have_x11 && !have_wayland) reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  return reason;
}

}  // namespace platform
