// The SPEAKER setting's values.
#include "platform/machine/speaker_choice.h"

namespace platform {
namespace {

struct Named {
  std::string_view name;
  SpeakerKind kind;
};
// Names match exactly, case included. Two names share kSilent, so a parsed "none" is reported back
// as "silent" by SpeakerKindName.
constexpr Named kNames[] = {{"pcspkr", SpeakerKind::kPcSpeaker},
                            {"console", SpeakerKind::kConsole},
                            {"sound", SpeakerKind::kSoundCard},
                            {"silent", SpeakerKind::kSilent},
                            {"none", SpeakerKind::kSilent}};

}  // namespace

// `kind` is reset before the text is looked at, so a refused value leaves kDefault there and not
// the caller's earlier choice. `error` is written only on failure.
bool ParseSpeakerChoice(std::string_view text, SpeakerKind& kind, std::string& error) {
  kind = SpeakerKind::kDefault;
  if (text.empty()) return true;
  for (const Named& named : kNames) {
    if (text == named.name) {
      kind = named.kind;
      return true;
    }
  }
  error = std::string(kSpeakerVariable) + "=" + std::string(text) +
          ": no such speaker backend; choose pcspkr (the PC-speaker input device), console "
          "(the console's tone), sound (the sound card), silent or none";
  return false;
}

std::string_view SpeakerKindName(SpeakerKind kind) {
  switch (kind) {
    case SpeakerKind::kPcSpeaker: return "pcspkr";
    case SpeakerKind::kConsole: return "console";
    case SpeakerKind::kSoundCard: return "sound";
    case SpeakerKind::kSilent: return "silent";
    // Listed without a default label, so compilers that check enum switches can point out a newly
    // added kind.
    case SpeakerKind::kDefault: break;
  }
  return "default";
}

}  // namespace platform
