// Fuzz target: terminal bytes to PC key codes. Whatever arrives, the decoder hands out whole
// keys (an extended key's 0 never without its scan code), only scan codes that a PC keyboard
// has, the same codes byte by byte as all at once, and plain text unchanged.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/console/key_decoder.h"

namespace {

std::set<Byte> KnownScanCodes() {
  std::set<Byte> known = {15, 3};  // Shift-Tab, Ctrl-@
  for (int key = 0; key <= static_cast<int>(platform::ExtendedKey::kF12); ++key) {
    for (int bits = 0; bits < 8; ++bits) {
      std::vector<Byte> codes;
      platform::AppendExtendedKey(static_cast<platform::ExtendedKey>(key),
                                  {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}, codes);
      known.insert(codes.at(1));
    }
  }
  return known;
}

std::string Show(const std::vector<Byte>& codes) {
  std::string text;
  for (Byte code : codes) text += std::to_string(code) + " ";
  return text;
}

// A batch handed out by one call is a run of whole keys.
void CheckWholeKeys(const std::vector<Byte>& batch, std::string_view input) {
  static const std::set<Byte> known = KnownScanCodes();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i] != 0) continue;
    FUZZ_CHECK(i + 1 < batch.size(), "a 0 without its scan code: " + Show(batch) + " from " +
                                         std::to_string(input.size()) + " bytes");
    FUZZ_CHECK(known.count(batch[i + 1]) == 1, "unknown scan code " + Show(batch));
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::KeyDecoder decoder;
  std::vector<Byte> all;
  for (std::size_t i = 0; i < size; ++i) {
    std::vector<Byte> batch;
    decoder.Feed(data[i], batch);
    CheckWholeKeys(batch, bytes.substr(0, i + 1));
    all.insert(all.end(), batch.begin(), batch.end());
  }
  std::vector<Byte> batch;
  decoder.Pause(batch);
  CheckWholeKeys(batch, bytes);
  FUZZ_CHECK(!decoder.Pending(), "still pending after a pause");
  all.insert(all.end(), batch.begin(), batch.end());
  FUZZ_CHECK(all == platform::DecodeKeys(bytes), "byte by byte and at once differ");

  bool plain = true;
  for (std::size_t i = 0; i < size; ++i) plain = plain && data[i] >= 0x20 && data[i] < 0x7F;
  if (plain) FUZZ_CHECK(all == std::vector<Byte>(data, data + size), "plain text changed");
  return 0;
}
