/*
 * Runs the setting's parser over the accepted names and over near misses, checking the kind or the
 * start of the error message.
 */
#include "platform/machine/speaker_choice.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SpeakerChoiceTest, EachBackendHasItsNameAndAnyOtherNameIsRefused) {
  const struct { const char* text; SpeakerKind kind; } kCases[] = {
      {"", SpeakerKind::kDefault},          {"pcspkr", SpeakerKind::kPcSpeaker},
      {"console", SpeakerKind::kConsole},   {"sound", SpeakerKind::kSoundCard},
      {"silent", SpeakerKind::kSilent},     {"none", SpeakerKind::kSilent},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts as kConsole, so the empty text passes only if the parser really writes kDefault.
    SpeakerKind kind = SpeakerKind::kConsole;
    std::string error;
    EXPECT_TRUE(ParseSpeakerChoice(c.text, kind, error)) << error;
    EXPECT_EQ(kind, c.kind);
  }
  // A capital letter and a trailing space are refused too: the text is neither folded nor trimmed.
  for (const char* text : {"Sound", "beep", "sound ", "alsa"}) {
    SCOPED_TRACE(text);
    SpeakerKind kind = SpeakerKind::kDefault;
    std::string error;
    EXPECT_FALSE(ParseSpeakerChoice(text, kind, error));
    EXPECT_EQ(error.rfind(std::string("SPEAKER=") + text + ": no such speaker backend; choose pcspkr", 0), 0u)
        << error;
  }
}

}  // namespace
}  // namespace platform
