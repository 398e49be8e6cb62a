// Code page 437 label text as UTF-8 XML character data, from the system's one CP437 table.
#include "hpglview/cp437.h"

#include "platform/text.h"

namespace hpglview {

void AppendCp437AsXmlText(std::string_view cp437, std::string& out) {
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        if (byte >= 0x80) {
          out += platform::Cp437CharToUtf8(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
          out += c;
        }
        // Control bytes and DEL print nothing on a plotter and are not allowed in XML.
        break;
    }
  }
}

}  // namespace hpglview
