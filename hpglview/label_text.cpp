// Label bytes to UTF-8. Code page 437 and roman8 come from their tables; latin1 is the first
// 256 code points.
#include "hpglview/label_text.h"

#include <array>

#include "platform/text.h"

namespace hpglview {
namespace {

// The three bytes of U+FFFD, spelled out because they are appended to the output as they are,
// without passing through AppendCodePoint.
constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8SequenceLength(std::string_view s) {
  // Reads s[0] before any size check, so `s` must not be empty; both callers pass a substr that
  // starts below the end.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII, and leads
  // above 0xF4 because they would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    // `min` is the smallest code point that needs this many bytes; the check at the end uses it to
    // reject overlong forms.
    length = 2, min = 0x80, code = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, min = 0x800, code = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, min = 0x10000, code = b0 & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C2 B0 starts as 0x02 and becomes 0x02 << 6 | 0x30 =
    // 0xB0, the degree sign.
    code = code << 6 | (b & 0x3Fu);
  }
  // The byte patterns alone let some bad codes through: E0 80 AF decodes to 0x2F, below its
  // minimum of 0x800, and F4 90 80 80 to 0x110000. Surrogates are no characters either.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Writes at most three bytes, so `code` must not exceed 0xFFFF. Latin1 bytes from 0xA0 take the
// two-byte branch: 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9.
void AppendCodePoint(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// roman8's characters 0xA0..0xFE as UTF-8 (0x80..0x9F are control codes, 0xFF is none);
// made once with glibc's iconv ("HP-ROMAN8" to "UTF-8"), which label_text_test.cpp checks.
constexpr std::array<std::string_view, 0xFF - 0xA0> kRoman8 = {
    "\xc2\xa0", "\xc3\x80", "\xc3\x82", "\xc3\x88", "\xc3\x8a", "\xc3\x8b", "\xc3\x8e",
    "\xc3\x8f", "\xc2\xb4", "\xcb\x8b", "\xcb\x86", "\xc2\xa8", "\xcb\x9c", "\xc3\x99",
    "\xc3\x9b", "\xe2\x82\xa4", "\xc2\xaf", "\xc3\x9d", "\xc3\xbd", "\xc2\xb0", "\xc3\x87",
    "\xc3\xa7", "\xc3\x91", "\xc3\xb1", "\xc2\xa1", "\xc2\xbf", "\xc2\xa4", "\xc2\xa3",
    "\xc2\xa5", "\xc2\xa7", "\xc6\x92", "\xc2\xa2", "\xc3\xa2", "\xc3\xaa", "\xc3\xb4",
    "\xc3\xbb", "\xc3\xa1", "\xc3\xa9", "\xc3\xb3", "\xc3\xba", "\xc3\xa0", "\xc3\xa8",
    "\xc3\xb2", "\xc3\xb9", "\xc3\xa4", "\xc3\xab", "\xc3\xb6", "\xc3\xbc", "\xc3\x85",
    "\xc3\xae", "\xc3\x98", "\xc3\x86", "\xc3\xa5", "\xc3\xad", "\xc3\xb8", "\xc3\xa6",
    "\xc3\x84", "\xc3\xac", "\xc3\x96", "\xc3\x9c", "\xc3\x89", "\xc3\xaf", "\xc3\x9f",
    "\xc3\x94", "\xc3\x81", "\xc3\x83", "\xc3\xa3", "\xc3\x90", "\xc3\xb0", "\xc3\x8d",
    "\xc3\x8c", "\xc3\x93", "\xc3\x92", "\xc3\x95", "\xc3\xb5", "\xc5\xa0", "\xc5\xa1",
    "\xc3\x9a", "\xc5\xb8", "\xc3\xbf", "\xc3\x9e", "\xc3\xbe", "\xc2\xb7", "\xc2\xb5",
    "\xc2\xb6", "\xc2\xbe", "\xe2\x80\x94", "\xc2\xbc", "\xc2\xbd", "\xc2\xaa", "\xc2\xba",
    "\xc2\xab", "\xe2\x96\xa0", "\xc2\xbb", "\xc2\xb1"};

// False means that nothing was appended, and the caller then leaves the byte out of its count.
bool AppendAscii(unsigned char byte, std::string& out, bool xml) {
  if (byte < 0x20 || byte == 0x7F) return false;
  if (xml && byte == '&') {
    out += "&amp;";
  } else if (xml && byte == '<') {
    out += "&lt;";
  } else if (xml && byte == '>') {
    out += "&gt;";
  } else {
    out += static_cast<char>(byte);
  }
  return true;
}

}  // namespace

// The match is exact and case-sensitive, so "UTF-8" gives nullopt. kAuto has no name here.
std::optional<Charset> ParseCharset(std::string_view name) {
  if (name == "cp437") return Charset::kCp437;
  if (name == "utf-8" || name == "utf8") return Charset::kUtf8;
  if (name == "latin1") return Charset::kLatin1;
  if (name == "roman8") return Charset::kRoman8;
  return std::nullopt;
}

Charset LabelCharset(std::string_view bytes, Charset charset) {
  if (charset != Charset::kAuto) return charset;
  bool multi_byte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes.substr(i));
    // One bad sequence anywhere settles the whole label, even after valid multi-byte characters,
    // so a label is never read in a mixture of two sets.
    if (length == 0) return Charset::kCp437;
    multi_byte = multi_byte || length > 1;
    i += length;
  }
  return multi_byte ? Charset::kUtf8 : Charset::kCp437;
}

std::size_t AppendLabelUtf8(std::string_view bytes, Charset charset, std::string& out, bool xml) {
  // Resolved once for the whole label, so kAuto never reaches the switch below and its default
  // case stands for kCp437.
  charset = LabelCharset(bytes, charset);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // ASCII is treated alike in every set, and since the XML specials are ASCII, escaping is
    // needed in this branch alone.
    if (byte < 0x80) {
      if (AppendAscii(byte, out, xml)) ++characters;
      ++i;
      continue;
    }
    // Counted in advance; the branches that print nothing take it back.
    ++characters;
    switch (charset) {
      case Charset::kUtf8: {
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
          out += kReplacement;
          // Passes over the bad byte alone, so the next one is read afresh: C3 28 gives U+FFFD and
          // then "(".
          ++i;
        } else {
          out.append(bytes.substr(i, length));
          i += length;
        }
        // `i` already stands at the next character, so this must skip the increment below the
        // switch.
        continue;
      }
      case Charset::kLatin1:
        if (byte >= 0xA0) {
          AppendCodePoint(byte, out);
        } else {
          --characters;  // C1 control bytes print nothing
        }
        break;
      case Charset::kRoman8:
        if (byte == 0xFF) {
          out += kReplacement;
        } else if (byte >= 0xA0) {
          // 0xB3 is entry 19, the degree sign. The table has 95 entries, so 0xFF would index one
          // past its end and is handled first.
          out += kRoman8[byte - 0xA0u];
        } else {
          --characters;  // control codes print nothing
        }
        break;
      default:
        out += platform::Cp437CharToUtf8(byte);
        break;
    }
    ++i;
  }
  return characters;
}

}  // namespace hpglview
