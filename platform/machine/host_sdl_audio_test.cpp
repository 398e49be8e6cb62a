/*
 * Exercises SDL2's audio loading from both sides. With the real library, the table of functions is
 * complete and a second request returns the same table. With a library that cannot serve, loading
 * fails, the error names the cause and the table stays null. The first test needs SDL2 installed
 * where it runs.
 */
#include "platform/machine/host_sdl_audio.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SdlAudioLibraryTest, TheInstalledRuntimeLibraryHasEveryFunctionAndIsLoadedOnce) {
  std::string error;
  const SdlAudioLibrary* sdl = SdlAudio(error);
  ASSERT_NE(sdl, nullptr) << error;
  for (const void* function :
       {reinterpret_cast<const void*>(sdl->SetHint), reinterpret_cast<const void*>(sdl->GetError),
        reinterpret_cast<const void*>(sdl->InitSubSystem),
        reinterpret_cast<const void*>(sdl->QuitSubSystem),
        reinterpret_cast<const void*>(sdl->OpenAudioDevice),
        reinterpret_cast<const void*>(sdl->PauseAudioDevice),
        reinterpret_cast<const void*>(sdl->CloseAudioDevice)}) {
    EXPECT_NE(function, nullptr);
  }
  EXPECT_EQ(SdlAudio(error), sdl);
}

TEST(SdlAudioLibraryTest, AMissingLibraryOrFunctionIsNamedAndNothingIsFilledIn) {
  // libm.so.6 exists but holds no SDL functions, so it gets past the loading step and fails at the
  // lookup.
  const struct { const char* library; const char* named; } kCases[] = {
      {"libSDL2-no-such-edition.so.0", "the SDL2 library cannot be loaded: libSDL2-no-such-edition.so.0"},
      {"libm.so.6", "SDL_SetHint is missing from the SDL2 library"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.library);
    SdlAudioLibrary functions;
    std::string error;
    EXPECT_FALSE(LoadSdlAudioLibrary(c.library, functions, error));
    // rfind from position 0 matches only a prefix, so further detail may follow the named cause.
    EXPECT_EQ(error.rfind(c.named, 0), 0u) << error;
    EXPECT_EQ(functions.SetHint, nullptr);
    EXPECT_EQ(functions.CloseAudioDevice, nullptr);
  }
}

}  // namespace
}  // namespace platform
