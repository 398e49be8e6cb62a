// Starting SDL's video on a driver that shows a window someone can see.
#pragma once

#include <optional>
#include <string>

namespace platform {

/// Starts SDL's video subsystem. The drivers tried are those whose display is set (probing
/// the others only prints noise), never the invisible ones that SDL would otherwise fall
/// back to quietly; a driver named in SDL_VIDEODRIVER is taken as it is. Signals stay with
/// the program's own handlers. Returns nullopt when started, else why not.
std::optional<std::string> StartSdlVideo();

}  // namespace platform
