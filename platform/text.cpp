// Texts of the system, and code page 437 to UTF-8 from the one table.
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <string>

namespace platform {
namespace {

// The upper half of code page 437 in UTF-8; the lower half is ASCII and stands for itself.
constexpr std::array<std::string_view, 128> kUpperHalf = {
    "\xc3\x87",     "\xc3\xbc",     "\xc3\xa9",     "\xc3\xa2",     "\xc3\xa4",     "\xc3\xa0",
    "\xc3\xa5",     "\xc3\xa7",     "\xc3\xaa",     "\xc3\xab",     "\xc3\xa8",     "\xc3\xaf",
    "\xc3\xae",     "\xc3\xac",     "\xc3\x84",     "\xc3\x85",     "\xc3\x89",     "\xc3\xa6",
    "\xc3\x86",     "\xc3\xb4",     "\xc3\xb6",     "\xc3\xb2",     "\xc3\xbb",     "\xc3\xb9",
    "\xc3\xbf",     "\xc3\x96",     "\xc3\x9c",     "\xc2\xa2",     "\xc2\xa3",     "\xc2\xa5",
    "\xe2\x82\xa7", "\xc6\x92",     "\xc3\xa1",     "\xc3\xad",     "\xc3\xb3",     "\xc3\xba",
    "\xc3\xb1",     "\xc3\x91",     "\xc2\xaa",     "\xc2\xba",     "\xc2\xbf",     "\xe2\x8c\x90",
    "\xc2\xac",     "\xc2\xbd",     "\xc2\xbc",     "\xc2\xa1",     "\xc2\xab",     "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1",
    "\xe2\x95\xa2", "\xe2\x95\x96", "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97",
    "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90", "\xe2\x94\x94", "\xe2\x94\xb4",
    "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90",
    "\xe2\x95\xac", "\xe2\x95\xa7", "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99",
    "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab", "\xe2\x95\xaa", "\xe2\x94\x98",
    "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1",     "\xc3\x9f",     "\xce\x93",     "\xcf\x80",     "\xce\xa3",     "\xcf\x83",
    "\xc2\xb5",     "\xcf\x84",     "\xce\xa6",     "\xce\x98",     "\xce\xa9",     "\xce\xb4",
    "\xe2\x88\x9e", "\xcf\x86",     "\xce\xb5",     "\xe2\x88\xa9", "\xe2\x89\xa1", "\xc2\xb1",
    "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7",     "\xe2\x89\x88",
    "\xc2\xb0",     "\xe2\x88\x99", "\xc2\xb7",     "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2",
    "\xe2\x96\xa0", "\xc2\xa0"};

// Every byte of the lower half once, for views of one byte.
constexpr std::array<char, 128> LowerHalf() {
  // Built at compile time into static storage, so a view of one entry stays valid after the
  // function that returns it has ended; a view of a by-value parameter would dangle.
  std::array<char, 128> bytes{};
  for (std::size_t byte = 0; byte < bytes.size(); ++byte) bytes[byte] = static_cast<char>(byte);
  return bytes;
}
constexpr std::array<char, 128> kLowerHalf = LowerHalf();

}  // namespace

// Counts bytes, not characters: 300 bytes become 255, and shorter text passes unchanged. In CP437
// a byte is a whole character, so the cut splits none; UTF-8 input could lose part of its last
// character.
Text CutText(std::string_view text) {
  return Text(text.substr(0, std::min(text.size(), kMaxTextLength)));
}

std::string_view Cp437CharToUtf8(unsigned char byte) {
  // The table starts at byte 0x80, so 0x84 reads entry 4, the two bytes of "ä".
  if (byte >= 0x80) return kUpperHalf[byte - 0x80u];
  return std::string_view(&kLowerHalf[byte], 1);
}

// Walks the text one character at a time: a valid, printable sequence is copied whole, otherwise
// one byte is escaped. A backslash already in the text is kept, so the result cannot be turned
// back into the input unambiguously.
std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    // High half first, always two digits: 0x07 gives \x07 and 0x1b gives \x1b.
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = Utf8SequenceLength(lead);
    // The length test must come before the loop below, which would otherwise read past the end
    // when the last character is cut short.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    // Overlong and surrogate forms are not characters; C1 controls (0xC2 0x80-0x9F) act as
    // controls on some terminals.
    if (valid && length == 2 && lead == 0xC2) valid = static_cast<unsigned char>(text[i + 1]) >= 0xA0;
    // Three bytes starting 0xE0 0x9F would encode at most U+07FF, which fits in two; 0xED 0xA0
    // 0x80 would be U+D800, the first surrogate.
    if (valid && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
    }
    // The same for four bytes: 0xF0 0x8F stays below U+10000, and 0xF4 0x90 starts at U+110000,
    // beyond the last code point.
    if (valid && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    // Only the lead byte is consumed on failure, so what follows is judged afresh: in 0xE2 0x1B
    // the escape byte is still caught, not skipped as part of a broken character.
    if (!valid || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
      escape(lead);
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) out += Cp437CharToUtf8(static_cast<unsigned char>(c));
  return out;
}

// Finds each non-ASCII character by searching the table that Cp437CharToUtf8 reads, so the two
// directions cannot disagree.
Text Cp437(std::string_view utf8) {
  Text out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // A byte that starts no sequence has length 0; counting it as 1 keeps the loop moving and
    // yields one '?'. For a sequence cut off at the end, substr returns the shorter rest, which
    // matches no entry.
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(lead), 1);
    std::string_view ch = utf8.substr(i, length);
    char found = '?';
    // The counter is wider than a byte because an unsigned char would wrap from 0xFF to 0 and
    // never end the loop.
    for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
      if (kUpperHalf[byte - 0x80] == ch) {
        found = static_cast<char>(byte);
        break;
      }
    }
    out += found;
    i += length;
  }
  return out;
}

}  // namespace platform
