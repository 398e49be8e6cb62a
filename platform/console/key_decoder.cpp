// Terminal escape sequences and the PC keyboard's scan codes.
#include "platform/console/key_decoder.h"

#include <charconv>

#include "platform/text.h"

namespace platform {
namespace {

constexpr Byte kEsc = 0x1B;
// Longer than any sequence a terminal sends for a key; a runaway sequence is dropped.
constexpr std::size_t kMaxSequence = 16;

// A navigation or function key: its scan code plain, with Shift, with Ctrl and with Alt.
struct ScanCodes {
  Byte plain, shift, ctrl, alt;
};

constexpr ScanCodes kUp{72, 72, 141, 152};
constexpr ScanCodes kDown{80, 80, 145, 160};
constexpr ScanCodes kRight{77, 77, 116, 157};
constexpr ScanCodes kLeft{75, 75, 115, 155};
constexpr ScanCodes kHome{71, 71, 119, 151};
constexpr ScanCodes kEnd{79, 79, 117, 159};
constexpr ScanCodes kPageUp{73, 73, 132, 153};
constexpr ScanCodes kPageDown{81, 81, 118, 161};
constexpr ScanCodes kInsert{82, 82, 146, 162};
constexpr ScanCodes kDelete{83, 83, 147, 163};
constexpr ScanCodes kFunction[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140}};

constexpr const ScanCodes* kByKey[] = {
    &kUp,          &kDown,        &kRight,       &kLeft,        &kHome,        &kEnd,
    &kPageUp,      &kPageDown,    &kInsert,      &kDelete,      &kFunction[0], &kFunction[1],
    &kFunction[2], &kFunction[3], &kFunction[4], &kFunction[5], &kFunction[6], &kFunction[7],
    &kFunction[8], &kFunction[9], &kFunction[10], &kFunction[11]};

void Emit(const ScanCodes& key, KeyModifiers modifiers, std::vector<Byte>& codes) {
  Byte scan = key.plain;
  if (modifiers.alt) {
    scan = key.alt;
  } else if (modifiers.ctrl) {
    scan = key.ctrl;
  } else if (modifiers.shift) {
    scan = key.shift;
  }
  codes.push_back(0);
  codes.push_back(scan);
}

// The xterm modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl).
void Emit(const ScanCodes& key, int parameter, std::vector<Byte>& codes) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  Emit(key, KeyModifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0}, codes);
}

const ScanCodes* LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P': return &kFunction[0];
    case 'Q': return &kFunction[1];
    case 'R': return &kFunction[2];
    case 'S': return &kFunction[3];
    default: return nullptr;
  }
}

// The key of "ESC [ n ~".
const ScanCodes* TildeKey(int number) {
  switch (number) {
    case 1: case 7: return &kHome;
    case 2: return &kInsert;
    case 3: return &kDelete;
    case 4: case 8: return &kEnd;
    case 5: return &kPageUp;
    case 6: return &kPageDown;
    case 11: case 12: case 13: case 14: case 15: return &kFunction[number - 11];
    case 17: case 18: case 19: case 20: case 21: return &kFunction[number - 12];
    case 23: case 24: return &kFunction[number - 13];
    default: return nullptr;
  }
}

}  // namespace

void AppendExtendedKey(ExtendedKey key, KeyModifiers modifiers, std::vector<Byte>& codes) {
  Emit(*kByKey[static_cast<int>(key)], modifiers, codes);
}

void KeyDecoder::FeedFresh(Byte byte, std::vector<Byte>& codes) {
  if (byte == kEsc) {
    pending_.assign(1, static_cast<char>(byte));
  } else if (const std::size_t length = Utf8SequenceLength(byte); length > 1) {
    pending_.assign(1, static_cast<char>(byte));
    utf8_length_ = length;
  } else if (byte == 0x7F) {
    codes.push_back(8);  // the terminal's Backspace is the PC's 8
  } else if (byte == 0) {
    // Ctrl-@ (Ctrl-2, Ctrl-Space): on the PC the extended key 0, 3. A lone 0 would make the
    // next key typed read as its scan code.
    codes.push_back(0);
    codes.push_back(3);
  } else if (byte < 0x80) {
    codes.push_back(byte);
  }
  // Any other byte is a stray part of a UTF-8 character and is dropped.
}

void KeyDecoder::FinishCsi(Byte final_byte, std::vector<Byte>& codes) {
  // pending_ is ESC '[' followed by the parameters: "n" or "n;m" or empty.
  const std::string params = pending_.substr(2);
  pending_.clear();
  if (!params.empty() && params[0] == '[') {  // Linux console F1 to F5: ESC [ [ A..E
    if (params.size() == 1 && final_byte >= 'A' && final_byte <= 'E') {
      Emit(kFunction[final_byte - 'A'], 1, codes);
    }
    return;
  }
  int number = 0;
  int modifier = 1;
  const std::size_t semicolon = params.find(';');
  const std::string first = params.substr(0, semicolon);
  for (char c : first) {
    if (c < '0' || c > '9') return;
  }
  // A parameter too large for an int names no key: the sequence is dropped.
  if (!first.empty() &&
      std::from_chars(first.data(), first.data() + first.size(), number).ec != std::errc()) {
    return;
  }
  if (semicolon != std::string::npos) {
    const std::string second = params.substr(semicolon + 1);
    if (second.empty() || second.size() > 3) return;
    for (char c : second) {
      if (c < '0' || c > '9') return;
    }
    std::from_chars(second.data(), second.data() + second.size(), modifier);  // 1 to 3 digits
  }
  if (final_byte == '~') {
    if (const ScanCodes* key = TildeKey(number)) Emit(*key, modifier, codes);
  } else if (final_byte == 'Z' && params.empty()) {
    codes.push_back(0);  // Shift-Tab
    codes.push_back(15);
  } else if (const ScanCodes* key = LetterKey(static_cast<char>(final_byte))) {
    if (number <= 1) Emit(*key, modifier, codes);
  }
  // Sequences of no key (focus reports, mouse and the like) are dropped.
}

void KeyDecoder::Feed(Byte byte, std::vector<Byte>& codes) {
  if (discarding_) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    discarding_ = false;
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  if (pending_.empty()) {
    FeedFresh(byte, codes);
    return;
  }
  if (static_cast<Byte>(pending_[0]) != kEsc) {  // inside a UTF-8 character
    if ((byte & 0xC0) != 0x80) {
      pending_.clear();
      FeedFresh(byte, codes);
      return;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() == utf8_length_) {
      for (char c : Cp437(pending_)) codes.push_back(static_cast<Byte>(c));
      pending_.clear();
    }
    return;
  }
  if (pending_.size() == 1) {  // ESC so far
    if (byte == '[' || byte == 'O') {
      pending_ += static_cast<char>(byte);
    } else {
      // Esc on its own, and whatever follows it (Alt with a key) as keys of their own.
      codes.push_back(kEsc);
      pending_.clear();
      FeedFresh(byte, codes);
    }
    return;
  }
  if (pending_[1] == 'O') {  // ESC O x: keypad and function keys in application mode
    pending_.clear();
    if (const ScanCodes* key = LetterKey(static_cast<char>(byte))) Emit(*key, 1, codes);
    return;
  }
  // ESC [ parameters final
  if (byte >= 0x40 && byte <= 0x7E && !(pending_.size() == 2 && byte == '[')) {
    FinishCsi(byte, codes);
  } else if (byte >= 0x20 && byte <= 0x3F) {
    pending_ += static_cast<char>(byte);
    if (pending_.size() > kMaxSequence) {
      pending_.clear();
      discarding_ = true;  // drop the rest of it up to its final byte
    }
  } else if (byte == '[') {
    pending_ += '[';
  } else {
    // A control byte cuts the sequence short; the byte itself is a key.
    pending_.clear();
    FeedFresh(byte, codes);
  }
}

void KeyDecoder::Pause(std::vector<Byte>& codes) {
  discarding_ = false;
  if (pending_.size() == 1 && static_cast<Byte>(pending_[0]) == kEsc) codes.push_back(kEsc);
  pending_.clear();
}

std::vector<Byte> DecodeKeys(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Byte> codes;
  for (char c : bytes) decoder.Feed(static_cast<Byte>(c), codes);
  decoder.Pause(codes);
  return codes;
}

}  // namespace platform
