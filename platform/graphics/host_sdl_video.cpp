// The video driver choice shared by the program windows, and SDL2's window functions through
// the dynamic loader.
#include "platform/graphics/host_sdl_video.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "platform/machine/host_sdl_audio.h"

namespace platform {
namespace {

// Loads kSdlLibrary and resolves every function of SdlVideoLibrary in it; false with `error`
// set when it cannot.
bool Load(SdlVideoLibrary& functions, std::string& error) {
  // The functions are collected in a local table and copied out only when complete, so `functions`
  // is unchanged after a failure.
  void* handle = OpenSdlLibrary(kSdlLibrary, error);
  if (handle == nullptr) return false;
  SdlVideoLibrary f;
  // The chain stops at the first name that cannot be resolved, leaving `error` as that lookup set
  // it.
  if (!ResolveSdlFunction(handle, "SDL_GetError", f.GetError, error) ||
      !ResolveSdlFunction(handle, "SDL_SetHint", f.SetHint, error) ||
      !ResolveSdlFunction(handle, "SDL_strcasecmp", f.strcasecmp, error) ||
      !ResolveSdlFunction(handle, "SDL_InitSubSystem", f.InitSubSystem, error) ||
      !ResolveSdlFunction(handle, "SDL_QuitSubSystem", f.QuitSubSystem, error) ||
      !ResolveSdlFunction(handle, "SDL_WasInit", f.WasInit, error) ||
      !ResolveSdlFunction(handle, "SDL_Quit", f.Quit, error) ||
      !ResolveSdlFunction(handle, "SDL_GetNumVideoDrivers", f.GetNumVideoDrivers, error) ||
      !ResolveSdlFunction(handle, "SDL_GetVideoDriver", f.GetVideoDriver, error) ||
      !ResolveSdlFunction(handle, "SDL_GetDisplayUsableBounds", f.GetDisplayUsableBounds, error) ||
      !ResolveSdlFunction(handle, "SDL_CreateWindow", f.CreateWindow, error) ||
      !ResolveSdlFunction(handle, "SDL_DestroyWindow", f.DestroyWindow, error) ||
      !ResolveSdlFunction(handle, "SDL_SetWindowTitle", f.SetWindowTitle, error) ||
      !ResolveSdlFunction(handle, "SDL_CreateRenderer", f.CreateRenderer, error) ||
      !ResolveSdlFunction(handle, "SDL_DestroyRenderer", f.DestroyRenderer, error) ||
      !ResolveSdlFunction(handle, "SDL_GetRendererOutputSize", f.GetRendererOutputSize, error) ||
      !ResolveSdlFunction(handle, "SDL_RenderSetLogicalSize", f.RenderSetLogicalSize, error) ||
      !ResolveSdlFunction(handle, "SDL_SetRenderDrawColor", f.SetRenderDrawColor, error) ||
      !ResolveSdlFunction(handle, "SDL_RenderClear", f.RenderClear, error) ||
      !ResolveSdlFunction(handle, "SDL_RenderCopy", f.RenderCopy, error) ||
      !ResolveSdlFunction(handle, "SDL_RenderPresent", f.RenderPresent, error) ||
      !ResolveSdlFunction(handle, "SDL_CreateTexture", f.CreateTexture, error) ||
      !ResolveSdlFunction(handle, "SDL_DestroyTexture", f.DestroyTexture, error) ||
      !ResolveSdlFunction(handle, "SDL_UpdateTexture", f.UpdateTexture, error) ||
      !ResolveSdlFunction(handle, "SDL_PollEvent", f.PollEvent, error) ||
      !ResolveSdlFunction(handle, "SDL_WaitEventTimeout", f.WaitEventTimeout, error) ||
      !ResolveSdlFunction(handle, "SDL_GetMouseState", f.GetMouseState, error) ||
      !ResolveSdlFunction(handle, "SDL_StartTextInput", f.StartTextInput, error)) {
    dlclose(handle);
    return false;
  }
  // The handle stays open from here on: the copied pointers lead into the library and would dangle
  // after a dlclose.
  functions = f;
  return true;
}

SdlVideoLibrary g_functions;
// Null until the library has loaded, then points to g_functions for the rest of the run.
const SdlVideoLibrary* g_loaded = nullptr;

// Video drivers that open no window anyone can see ("evdev" is the dummy driver that reads
// the keyboard from input devices).
bool IsInvisibleDriver(const SdlVideoLibrary& sdl, const char* name) {
  // The comparison ignores case, so "Dummy" matches too.
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (sdl.strcasecmp(name, invisible) == 0) return true;
  }
  return false;
}

}  // namespace

// Non-null means that the functions can be called, not that video is running: the pointer is set
// before StartSdlVideo tries any driver.
const SdlVideoLibrary* SdlVideo() { return g_loaded; }

// Returns nullopt when a video driver started, otherwise the reason. SDL counts subsystem starts,
// so each success needs a matching QuitSubSystem.
std::optional<std::string> StartSdlVideo() {
  // Must precede `loaded`, whose initialisation fills it. Loading is tried once per process; a
  // failure is remembered and every later call returns the same text.
  static std::string load_error;
  static const bool loaded = Load(g_functions, load_error);
  if (!loaded) return load_error;
  g_loaded = &g_functions;
  const SdlVideoLibrary& sdl = g_functions;
  // Ctrl-C and hang-up stay with the program's own handlers, which restore the terminal.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  // A driver named by the user is left to SDL, which reads the variable itself, so even an
  // invisible one is accepted. An empty value counts as unset.
  if (chosen != nullptr && *chosen != '\0') {
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) == 0) return std::nullopt;
    return std::string(sdl.GetError());
  }
  const bool have_x11 = std::getenv("DISPLAY") != nullptr;
  const bool have_wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  std::string reason;
  // Tries the drivers one at a time in SDL's order rather than letting SDL choose, since its own
  // choice could end at an invisible driver and look like success.
  for (int i = 0; i < sdl.GetNumVideoDrivers(); ++i) {
    const char* name = sdl.GetVideoDriver(i);
    if (name == nullptr || IsInvisibleDriver(sdl, name)) continue;
    // Without its display variable the driver is passed over, so its error does not become the
    // reported reason.
    if (std::strcmp(name, "x11") == 0 && !have_x11) continue;
    if (std::strcmp(name, "wayland") == 0 && !have_wayland) continue;
    sdl.SetHint(SDL_HINT_VIDEODRIVER, name);
    const bool started = sdl.InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The first failure is the one kept: if x11 and then wayland fail, the text begins with "x11:
    // ". It is read before the next SDL calls can replace SDL's error.
    if (!started && reason.empty()) reason = std::string(name) + ": " + sdl.GetError();
    // Cleared after success and failure alike, so that this driver's name does not bind a later
    // start.
    sdl.SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (started) return std::nullopt;
  }
  // With neither variable set, this replaces any error from another driver tried above, such as
  // one that draws straight to the console.
  if (!have_x11 && !have_wayland) reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  // Can be empty when every driver was passed over, so callers must test whether there is a value,
  // not whether there is text.
  return reason;
}

}  // namespace platform
