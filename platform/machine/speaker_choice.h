// Which backend plays the speaker's tones: the SPEAKER setting of the environment.
//
//   pcspkr   the kernel's PC-speaker input device
//   console  the console's tone
//   sound    the sound card
//   silent   no sound; every wait keeps its length
//   none     the same as silent
// Without the setting the first of pcspkr, console and sound that can be opened plays, else
// the tones are silent.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// The environment variable that chooses the speaker's backend, in both programs.
inline constexpr const char* kSpeakerVariable = "SPEAKER";

enum class SpeakerKind { kDefault, kPcSpeaker, kConsole, kSoundCard, kSilent };

/// Parses the setting's value; empty is the default order. On failure returns false and
/// sets `error` to say so and name the values there are.
bool ParseSpeakerChoice(std::string_view text, SpeakerKind& kind, std::string& error);

/// The backend's name as the setting writes it ("default" for the default order).
std::string_view SpeakerKindName(SpeakerKind kind);

}  // namespace platform
