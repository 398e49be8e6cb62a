// Label text arrives as code page 437 bytes; SVG wants UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hpglview {

/// Appends the CP437 text as UTF-8 XML character data: "&", "<" and ">" escaped, control
/// bytes and DEL (which a plotter does not print) left out.
void AppendCp437AsXmlText(std::string_view cp437, std::string& out);

}  // namespace hpglview
