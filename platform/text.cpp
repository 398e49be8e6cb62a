// Code page 437 tables, built once from the system's iconv.
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <string>

namespace platform {
namespace {

struct Cp437Table {
  std::array<std::string, 256> utf8;

  Cp437Table() {
    for (int byte = 0; byte < 128; ++byte) {
      utf8[static_cast<std::size_t>(byte)].assign(1, static_cast<char>(byte));
    }
    iconv_t cd = iconv_open("UTF-8", "CP437");
    for (int byte = 128; byte < 256; ++byte) {
      std::string& out = utf8[static_cast<std::size_t>(byte)];
      out.assign(1, '?');
      if (cd == reinterpret_cast<iconv_t>(-1)) continue;
      char in = static_cast<char>(byte);
      char* in_ptr = &in;
      std::size_t in_left = 1;
      char buffer[8];
      char* out_ptr = buffer;
      std::size_t out_left = sizeof buffer;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1)) {
        out.assign(buffer, static_cast<std::size_t>(out_ptr - buffer));
      }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

const Cp437Table& Table() {
  static const Cp437Table table;
  return table;
}

}  // namespace

std::string Cp437CharTo(const char* charset, unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  const std::string target = std::string(charset) + "//TRANSLIT";
  iconv_t cd = iconv_open(target.c_str(), "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(Cp437CharToUtf8(byte));
  char in = static_cast<char>(byte);
  char* in_ptr = &in;
  std::size_t in_left = 1;
  char buffer[16];
  char* out_ptr = buffer;
  std::size_t out_left = sizeof buffer;
  std::string out = "?";
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1)) {
    const auto size = static_cast<std::size_t>(out_ptr - buffer);
    if (size > 0 && size <= 4) out.assign(buffer, size);
  }
  iconv_close(cd);
  return out;
}

Text CutText(std::string_view text) {
  return Text(text.substr(0, std::min(text.size(), kMaxTextLength)));
}

std::string_view Cp437CharToUtf8(unsigned char byte) { return Table().utf8[byte]; }

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) out += Cp437CharToUtf8(static_cast<unsigned char>(c));
  return out;
}

Text Cp437(std::string_view utf8) {
  const Cp437Table& table = Table();
  Text out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string_view ch = utf8.substr(i, length);
    char found = '?';
    for (int byte = 128; byte < 256; ++byte) {
      if (table.utf8[static_cast<std::size_t>(byte)] == ch) {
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
