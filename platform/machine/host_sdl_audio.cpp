// Real backend: SDL2's audio functions through the dynamic loader.
#include "platform/machine/host_sdl_audio.h"

#include <dlfcn.h>

namespace platform {

void* OpenSdlLibrary(const char* library, std::string& error) {
  // RTLD_NOW binds every symbol during the load, so an unresolved one fails here with a message
  // rather than at some later call. RTLD_LOCAL keeps SDL's symbols out of the lookups of other
  // libraries.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = std::string("the SDL2 library cannot be loaded: ") +
            (reason != nullptr ? reason : library);
  }
  return handle;
}

bool ResolveSdlAddress(void* handle, const char* name, void*& address, std::string& error) {
  address = dlsym(handle, name);
  if (address == nullptr) error = std::string(name) + " is missing from the SDL2 library";
  return address != nullptr;
}

bool LoadSdlAudioLibrary(const char* library, SdlAudioLibrary& functions, std::string& error) {
  void* handle = OpenSdlLibrary(library, error);
  if (handle == nullptr) return false;
  // Filled as a local copy, so a failure halfway never leaves the caller a partly filled table.
  // The chain stops at the first missing function, which is the one `error` names.
  SdlAudioLibrary loaded;
  if (!ResolveSdlFunction(handle, "SDL_SetHint", loaded.SetHint, error) ||
      !ResolveSdlFunction(handle, "SDL_GetError", loaded.GetError, error) ||
      !ResolveSdlFunction(handle, "SDL_InitSubSystem", loaded.InitSubSystem, error) ||
      !ResolveSdlFunction(handle, "SDL_QuitSubSystem", loaded.QuitSubSystem, error) ||
      !ResolveSdlFunction(handle, "SDL_OpenAudioDevice", loaded.OpenAudioDevice, error) ||
      !ResolveSdlFunction(handle, "SDL_PauseAudioDevice", loaded.PauseAudioDevice, error) ||
      !ResolveSdlFunction(handle, "SDL_CloseAudioDevice", loaded.CloseAudioDevice, error)) {
    dlclose(handle);
    return false;
  }
  functions = loaded;
  return true;
}

const SdlAudioLibrary* SdlAudio(std::string& error) {
  static std::string load_error;
  // The static's initializer runs once, even with several threads calling. A failure is therefore
  // remembered too: load_error keeps its text, and each later caller gets a copy without another
  // load attempt.
  static const SdlAudioLibrary* const library = [] {
    static SdlAudioLibrary functions;
    return LoadSdlAudioLibrary(kSdlLibrary, functions, load_error) ? &functions : nullptr;
  }();
  if (library == nullptr) error = load_error;
  return library;
}

}  // namespace platform
