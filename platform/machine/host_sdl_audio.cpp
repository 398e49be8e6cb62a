// Real backend: SDL2's audio functions through the dynamic loader.
#include "platform/machine/host_sdl_audio.h"

#include <dlfcn.h>

namespace platform {
namespace {

// Resolves `name` into `slot`; false when the library lacks it.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& slot, std::string& error) {
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    error = std::string(name) + " is missing from the SDL2 library";
    return false;
  }
  // POSIX guarantees that a function's address from dlsym converts to its pointer type.
  slot = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

bool LoadSdlAudioLibrary(const char* library, SdlAudioLibrary& functions, std::string& error) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = std::string("the SDL2 library cannot be loaded: ") +
            (reason != nullptr ? reason : library);
    return false;
  }
  SdlAudioLibrary loaded;
  if (!Resolve(handle, "SDL_SetHint", loaded.SetHint, error) ||
      !Resolve(handle, "SDL_GetError", loaded.GetError, error) ||
      !Resolve(handle, "SDL_InitSubSystem", loaded.InitSubSystem, error) ||
      !Resolve(handle, "SDL_QuitSubSystem", loaded.QuitSubSystem, error) ||
      !Resolve(handle, "SDL_OpenAudioDevice", loaded.OpenAudioDevice, error) ||
      !Resolve(handle, "SDL_PauseAudioDevice", loaded.PauseAudioDevice, error) ||
      !Resolve(handle, "SDL_CloseAudioDevice", loaded.CloseAudioDevice, error)) {
    dlclose(handle);
    return false;
  }
  functions = loaded;
  return true;
}

const SdlAudioLibrary* SdlAudio(std::string& error) {
  static std::string load_error;
  static const SdlAudioLibrary* const library = [] {
    static SdlAudioLibrary functions;
    return LoadSdlAudioLibrary(kSdlLibrary, functions, load_error) ? &functions : nullptr;
  }();
  if (library == nullptr) error = load_error;
  return library;
}

}  // namespace platform
