// Fuzz target: the viewer's interpretation of any bytes as HP-GL. Every page it makes must be
// a well-formed SVG document whose numbers are all finite, and the same when the bytes arrive
// one at a time and when the common instructions are not read straight from the bytes (both
// leave every instruction to the general reader and every stroke to the general writer).
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "hpglview/hpglview.h"

namespace {

bool Finite(std::string_view value) {
  for (std::string_view bad : {"nan", "inf", "NaN", "Inf", "e+", "e-"}) {
    if (value.find(bad) != std::string_view::npos) return false;
  }
  return true;
}

// Numbers stand in attribute values; the label texts are element content and may say anything.
void CheckAttributes(const xmlNode* node, const std::string& page) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
      const std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
      xmlFree(value);
      FUZZ_CHECK(Finite(text), std::string(reinterpret_cast<const char*>(attribute->name)) + "=\"" + text + "\"");
    }
    CheckAttributes(node->children, page);
  }
}

void IgnoreXmlErrors(void*, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (xmlSetGenericErrorFunc(nullptr, IgnoreXmlErrors), true);
  (void)quiet;
  const hpglview::RenderedPlot plot =
      hpglview::RenderPlot(std::string_view(reinterpret_cast<const char*>(data), size));
  const hpglview::RenderedPlot bytewise =
      hpglview::RenderPlot(std::string_view(reinterpret_cast<const char*>(data), size), {}, 1);
  FUZZ_CHECK(bytewise.warnings == plot.warnings, "other warnings when fed byte by byte");
  FUZZ_CHECK(bytewise.pages.size() == plot.pages.size(), "other pages when fed byte by byte");
  for (std::size_t i = 0; i < plot.pages.size(); ++i) {
    FUZZ_CHECK(bytewise.pages[i] == plot.pages[i], "page " + std::to_string(i + 1) +
                                                      " differs when fed byte by byte:\n" +
                                                      plot.pages[i].substr(0, 4000));
  }
  const hpglview::RenderedPlot general =
      hpglview::RenderPlot(std::string_view(reinterpret_cast<const char*>(data), size), {}, 0, false);
  FUZZ_CHECK(general.warnings == plot.warnings, "other warnings when read the general way");
  FUZZ_CHECK(general.pages == plot.pages, "other pages when read the general way");
  const hpglview::RenderedPlot threaded = hpglview::RenderPlot(
      std::string_view(reinterpret_cast<const char*>(data), size), {}, 0, true, true);
  FUZZ_CHECK(threaded.warnings == plot.warnings, "other warnings when drawn on a thread");
  FUZZ_CHECK(threaded.pages == plot.pages, "other pages when drawn on a thread");
  FUZZ_CHECK(threaded.over_limit == plot.over_limit, "other bar when drawn on a thread");
  for (const std::string& page : plot.pages) {
    xmlDoc* document = xmlReadMemory(page.data(), static_cast<int>(page.size()), "page.svg", "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    FUZZ_CHECK(document != nullptr, "not well-formed XML:\n" + page.substr(0, 4000));
    const xmlNode* root = xmlDocGetRootElement(document);
    FUZZ_CHECK(root != nullptr && std::string_view(reinterpret_cast<const char*>(root->name)) == "svg",
               "the root is not svg");
    CheckAttributes(root, page);
    xmlFreeDoc(document);
  }
  return 0;
}
