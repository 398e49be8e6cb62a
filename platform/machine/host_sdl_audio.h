// SDL2's audio functions, taken from its runtime library when the sound card is first
// chosen. A program that never plays on the sound card does not map SDL2 or the dozens of
// libraries SDL2 pulls in (the window systems, the sound servers, the codecs).
#pragma once

#include <SDL.h>

#include <string>

namespace platform {

/// The library's name as the dynamic loader finds it; SDL2 has kept it for all its releases.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

/// Opens `library` (it stays loaded, as SDL's threads and exit handlers need); nullptr with
/// `error` set when it cannot be loaded.
void* OpenSdlLibrary(const char* library, std::string& error);

/// Resolves the function `name` of an opened SDL2 library into `slot`; false with `error`
/// set when the library lacks it.
bool ResolveSdlAddress(void* handle, const char* name, void*& address, std::string& error);
template <typename Function>
bool ResolveSdlFunction(void* handle, const char* name, Function& slot, std::string& error) {
  void* address = nullptr;
  if (!ResolveSdlAddress(handle, name, address, error)) return false;
  // POSIX guarantees that a function's address from dlsym converts to its pointer type.
  slot = reinterpret_cast<Function>(address);
  return true;
}

/// The SDL2 functions the sound card uses.
struct SdlAudioLibrary {
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
};

/// Loads `library` (once a process; it stays loaded, as SDL's threads and exit handlers
/// need) and resolves every function of SdlAudioLibrary in it. On failure returns false
/// and sets `error` to say which library or function is missing; `functions` is untouched.
bool LoadSdlAudioLibrary(const char* library, SdlAudioLibrary& functions, std::string& error);

/// SDL2's audio functions from kSdlLibrary, loaded at the first call; nullptr (with `error`
/// set) when the library or one of its functions cannot be had, at this and every later call.
const SdlAudioLibrary* SdlAudio(std::string& error);

}  // namespace platform
