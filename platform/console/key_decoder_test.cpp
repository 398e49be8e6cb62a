/*
 * Checks the translation of terminal bytes into PC key codes from two sides. A table sends whole
 * inputs through DecodeKeys, which feeds a new decoder byte by byte and then calls Pause, so its
 * rows share no state. A second test drives a KeyDecoder by hand, without a pause, to see when
 * codes come out and when Pending changes.
 */
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Codes = std::vector<Byte>;

TEST(KeyDecoderTest, TerminalSequencesBecomePcKeyCodes) {
  // The row for Ctrl-@ gives its length, since a string_view made from a plain literal would stop
  // at the zero byte. In the runaway row the 15th digit brings the pending bytes to 17, over the
  // limit of 16; the other digits and the '~' are then swallowed, and 'k' is a key again.
  const struct { const char* name; std::string_view bytes; Codes codes; } kCases[] = {
      {"letter", "a", {'a'}},
      {"Enter", "\r", {13}},
      {"Backspace", "\x7f", {8}},
      {"Tab", "\t", {9}},
      {"Ctrl-A", "\x01", {1}},
      {"Ctrl-@ as the extended key 3, not a lone 0", std::string_view("\0a", 2), {0, 3, 'a'}},
      {"absurd parameter dropped", "\x1b[4294967297A", {}},
      {"lone Esc", "\x1b", {27}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Alt-x as Esc then x", "\x1bx", {27, 'x'}},
      {"Up", "\x1b[A", {0, 72}},
      {"Down", "\x1b[B", {0, 80}},
      {"Right", "\x1b[C", {0, 77}},
      {"Left", "\x1b[D", {0, 75}},
      {"Up, application mode", "\x1bOA", {0, 72}},
      {"Home", "\x1b[H", {0, 71}},
      {"End", "\x1b[F", {0, 79}},
      {"Home VT220", "\x1b[1~", {0, 71}},
      {"End VT220", "\x1b[4~", {0, 79}},
      {"Home rxvt", "\x1b[7~", {0, 71}},
      {"Insert", "\x1b[2~", {0, 82}},
      {"Delete", "\x1b[3~", {0, 83}},
      {"PageUp", "\x1b[5~", {0, 73}},
      {"PageDown", "\x1b[6~", {0, 81}},
      {"F1", "\x1bOP", {0, 59}},
      {"F4", "\x1bOS", {0, 62}},
      {"F1 VT220", "\x1b[11~", {0, 59}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F10", "\x1b[21~", {0, 68}},
      {"F11", "\x1b[23~", {0, 133}},
      {"F12", "\x1b[24~", {0, 134}},
      {"F1 Linux console", "\x1b[[A", {0, 59}},
      {"F5 Linux console", "\x1b[[E", {0, 63}},
      {"Ctrl-Left", "\x1b[1;5D", {0, 115}},
      {"Ctrl-Right", "\x1b[1;5C", {0, 116}},
      {"Alt-Up", "\x1b[1;3A", {0, 152}},
      {"Shift-Up is Up", "\x1b[1;2A", {0, 72}},
      {"Ctrl-PageDown", "\x1b[6;5~", {0, 118}},
      {"Shift-F1", "\x1b[1;2P", {0, 84}},
      {"Ctrl-F5", "\x1b[15;5~", {0, 98}},
      {"Alt-F12", "\x1b[24;3~", {0, 140}},
      {"Shift-Tab", "\x1b[Z", {0, 15}},
      {"umlaut in UTF-8", "\xc3\xa4", {0x84}},
      {"sharp s", "\xc3\x9f", {0xE1}},
      {"character outside code page 437", "\xe2\x82\xac", {'?'}},
      {"two keys at once", "\x1b[Ax", {0, 72, 'x'}},
      {"unknown sequence dropped", "\x1b[99~q", {'q'}},
      {"focus report dropped", "\x1b[I", {}},
      {"mouse-like sequence dropped", "\x1b[<0;5;7M", {}},
      {"unfinished sequence dropped at a pause", "\x1b[1;", {}},
      {"control byte cuts a sequence", "\x1b[1\r", {13}},
      {"stray UTF-8 continuation dropped", "\x80z", {'z'}},
      {"cut UTF-8 character dropped", "\xc3z", {'z'}},
      {"runaway sequence dropped", "\x1b[11111111111111111111111111~k", {'k'}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The closing Pause is what turns a lone Esc into 27 and drops "\x1b[1;" without a code.
    EXPECT_EQ(DecodeKeys(c.bytes), c.codes);
  }
}

TEST(KeyDecoderTest, BothCodesOfAKeyArriveInOneFeed) {
  KeyDecoder decoder;
  Codes codes;
  // A 0 handed out before its scan code would let a reader take the next key's code for it, so
  // nothing may appear before the final byte.
  for (char c : std::string_view("\x1b[1;5")) {
    decoder.Feed(static_cast<Byte>(c), codes);
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(decoder.Pending());
  }
  // Parameter 5 less 1 is 4, the Ctrl bit, which picks 141 for Up.
  decoder.Feed('A', codes);
  EXPECT_EQ(codes, (Codes{0, 141}));
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
}  // namespace platform
