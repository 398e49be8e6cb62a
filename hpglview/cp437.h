// Label text arrives as code page 437 bytes; SVG wants UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hpglview {

/// The UTF-8 form of a byte of code page 437's upper half (0x80..0xFF); empty below 0x80,
/// where the byte is ASCII and stands for itself.
std::string_view Cp437ToUtf8(unsigned char byte);

/// Appends the CP437 text as UTF-8 XML character data: "&", "<" and ">" escaped, control
/// bytes and DEL (which a plotter does not print) left out.
void AppendCp437AsXmlText(std::string_view cp437, std::string& out);

}  // namespace hpglview
