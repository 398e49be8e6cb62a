// Code page 437 tables, built once from the system's iconv.
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <string>

namespace platform {
namespace {

// One CP437 byte through an open converter: at most 4 bytes, else '?'.
std::string ConvertOne(iconv_t converter, unsigned char byte) {
  char in = static_cast<char>(byte);
  char* in_ptr = &in;
  std::size_t in_left = 1;
  char buffer[16];
  char* out_ptr = buffer;
  std::size_t out_left = sizeof buffer;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return "?";
  }
  const auto size = static_cast<std::size_t>(out_ptr - buffer);
  return size > 0 && size <= 4 ? std::string(buffer, size) : std::string("?");
}

const std::array<std::string, 256>& Utf8Table() {
  static const std::array<std::string, 256> table = Cp437TableFor("UTF-8");
  return table;
}

}  // namespace

std::array<std::string, 256> Cp437TableFor(const char* charset) {
  std::array<std::string, 256> table;
  for (std::size_t byte = 0; byte < 128; ++byte) table[byte].assign(1, static_cast<char>(byte));
  const std::string target = std::string(charset) + "//TRANSLIT";
  iconv_t converter = iconv_open(target.c_str(), "CP437");
  // iconv_open reports a failure as the handle (iconv_t)-1.
  const iconv_t kFailed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  for (std::size_t byte = 128; byte < 256; ++byte) {
    table[byte] = converter == kFailed ? std::string("?")
                                       : ConvertOne(converter, static_cast<unsigned char>(byte));
  }
  if (converter != kFailed) iconv_close(converter);
  return table;
}

Text CutText(std::string_view text) {
  return Text(text.substr(0, std::min(text.size(), kMaxTextLength)));
}

std::string_view Cp437CharToUtf8(unsigned char byte) { return Utf8Table()[byte]; }

std::string EscapeControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = Utf8SequenceLength(lead);
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    // Overlong and surrogate forms are not characters; C1 controls (0xC2 0x80-0x9F) act as
    // controls on some terminals.
    if (valid && length == 2 && lead == 0xC2) valid = static_cast<unsigned char>(text[i + 1]) >= 0xA0;
    if (valid && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
    }
    if (valid && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    if (!valid) {
      escape(lead);
      ++i;
    } else if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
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

Text Cp437(std::string_view utf8) {
  const std::array<std::string, 256>& table = Utf8Table();
  Text out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(lead), 1);
    std::string_view ch = utf8.substr(i, length);
    char found = '?';
    for (int byte = 128; byte < 256; ++byte) {
      if (table[static_cast<std::size_t>(byte)] == ch) {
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
