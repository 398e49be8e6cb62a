// Starting SDL's video on a driver that shows a window someone can see, and the SDL2
// functions a window needs, taken from SDL2's runtime library when a window is first
// opened: a run of a program that opens no window does not map SDL2 or the dozens of
// libraries SDL2 pulls in.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace platform {

/// The SDL2 functions of the windows.
struct SdlVideoLibrary {
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_strcasecmp) strcasecmp = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_WasInit) WasInit = nullptr;
  decltype(&SDL_Quit) Quit = nullptr;
  decltype(&SDL_GetNumVideoDrivers) GetNumVideoDrivers = nullptr;
  decltype(&SDL_GetVideoDriver) GetVideoDriver = nullptr;
  decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_SetWindowTitle) SetWindowTitle = nullptr;
  decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
  decltype(&SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
  decltype(&SDL_RenderSetLogicalSize) RenderSetLogicalSize = nullptr;
  decltype(&SDL_SetRenderDrawColor) SetRenderDrawColor = nullptr;
  decltype(&SDL_RenderClear) RenderClear = nullptr;
  decltype(&SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
  decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&SDL_GetMouseState) GetMouseState = nullptr;
  decltype(&SDL_StartTextInput) StartTextInput = nullptr;
};

/// SDL2's window functions, once StartSdlVideo has loaded them; nullptr before that, or when
/// they could not be had.
const SdlVideoLibrary* SdlVideo();

/// Loads SDL2's window functions (at the first call) and starts SDL's video subsystem. The
/// drivers tried are those whose display is set (probing the others only prints noise),
/// never the invisible ones that SDL would otherwise fall back to quietly; a driver named in
/// SDL_VIDEODRIVER is taken as it is. Signals stay with the program's own handlers. Returns
/// nullopt when started, else why not.
std::optional<std::string> StartSdlVideo();

}  // namespace platform
