// Label bytes to UTF-8. Code page 437 comes from its table; latin1 is the first 256 code
// points; roman8's upper half is asked of iconv once and kept.
#include "hpglview/label_text.h"

#include <iconv.h>

#include <array>

#include "platform/text.h"

namespace hpglview {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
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
    code = code << 6 | (b & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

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

// The UTF-8 text of roman8's bytes 0x80..0xFF; empty where the set has no character.
const std::array<std::string, 128>& Roman8UpperHalf() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> t;
    iconv_t cd = iconv_open("UTF-8", "HP-ROMAN8");
    // iconv_open reports a failure as the handle (iconv_t)-1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (std::size_t i = 0; i < t.size(); ++i) {
      char in[1] = {static_cast<char>(0x80 + i)};
      char out[8];
      char* in_ptr = in;
      char* out_ptr = out;
      std::size_t in_left = 1, out_left = sizeof out;
      if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1)) {
        t[i].assign(out, sizeof out - out_left);
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return t;
  }();
  return table;
}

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
    if (length == 0) return Charset::kCp437;
    multi_byte = multi_byte || length > 1;
    i += length;
  }
  return multi_byte ? Charset::kUtf8 : Charset::kCp437;
}

std::size_t AppendLabelUtf8(std::string_view bytes, Charset charset, std::string& out, bool xml) {
  charset = LabelCharset(bytes, charset);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      if (AppendAscii(byte, out, xml)) ++characters;
      ++i;
      continue;
    }
    ++characters;
    switch (charset) {
      case Charset::kUtf8: {
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
          out += kReplacement;
          ++i;
        } else {
          out.append(bytes.substr(i, length));
          i += length;
        }
        continue;
      }
      case Charset::kLatin1:
        if (byte >= 0xA0) {
          AppendCodePoint(byte, out);
        } else {
          --characters;  // C1 control bytes print nothing
        }
        break;
      case Charset::kRoman8: {
        const std::string& text = Roman8UpperHalf()[byte - 0x80u];
        out += text.empty() ? kReplacement : std::string_view(text);
        break;
      }
      default:
        out += platform::Cp437CharToUtf8(byte);
        break;
    }
    ++i;
  }
  return characters;
}

}  // namespace hpglview
