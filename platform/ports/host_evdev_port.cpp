// Real backend: the kernel's input event interface.
#include "platform/ports/host_evdev_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cstdlib>

#include "platform/machine/clock.h"
#include "platform/numbers.h"

namespace platform {
namespace {

// The key codes of joystick buttons and of gamepad buttons lie next to each other.
constexpr int kFirstJoystickButton = BTN_JOYSTICK;
// Sixteen codes from BTN_GAMEPAD on; together with the joystick's sixteen the scan covers 32
// codes.
constexpr int kLastGamepadButton = BTN_GAMEPAD + 15;

// Device axes of adapter axes 1 to 4: first choice, then the stand-ins (a flight stick has
// its throttle and rudder where a gamepad has its second stick).
constexpr std::uint16_t kAxisCodes[4][3] = {{ABS_X, ABS_X, ABS_X},
                                            {ABS_Y, ABS_Y, ABS_Y},
                                            {ABS_RX, ABS_Z, ABS_THROTTLE},
                                            {ABS_RY, ABS_RZ, ABS_RUDDER}};

// Bit 70 with 64-bit longs is bit 6 of word 1. The index is not checked, so `bits` must be long
// enough for the highest bit asked for.
bool TestBit(const std::vector<unsigned long>& bits, unsigned bit) {
  constexpr unsigned kBitsPerLong = sizeof(unsigned long) * 8;
  return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1ul;
}

// The extra word makes room for bit `count` itself: KEY_MAX is 767, which takes 767 / 64 + 1 = 12
// longs. When the query fails all bits are zero, so the device counts as having none of that type.
std::vector<unsigned long> EventBits(int fd, unsigned type, unsigned count) {
  constexpr unsigned kBitsPerLong = sizeof(unsigned long) * 8;
  std::vector<unsigned long> bits(count / kBitsPerLong + 1, 0ul);
  if (ioctl(fd, EVIOCGBIT(type, bits.size() * sizeof(unsigned long)), bits.data()) < 0) {
    std::fill(bits.begin(), bits.end(), 0ul);
  }
  return bits;
}

// The request that reads an absolute axis's range and position.
unsigned long AbsInfoRequest(std::uint16_t code) {
  const unsigned axis = code;
  return EVIOCGABS(axis);
}

// Takes the current position along with the range, because the kernel reports only changes
// afterwards and an untouched stick would otherwise have no known value. On failure `axis` is left
// as it was.
bool ReadAxis(int fd, std::uint16_t code, EvdevAxis& axis) {
  input_absinfo info{};
  if (ioctl(fd, AbsInfoRequest(code), &info) < 0) return false;
  axis.present = true;
  axis.code = code;
  axis.minimum = info.minimum;
  axis.maximum = info.maximum;
  axis.value = info.value;
  return true;
}

// What the device has, in the adapter's terms. False when it lacks X, Y or buttons.
bool ReadLayout(int fd, EvdevLayout& layout) {
  const auto abs_bits = EventBits(fd, EV_ABS, ABS_MAX);
  const auto key_bits = EventBits(fd, EV_KEY, KEY_MAX);
  for (std::size_t n = 0; n < 4; ++n) {
    for (std::uint16_t code : kAxisCodes[n]) {
      // The first code that the device has and that can be read wins. A device without ABS_RX but
      // with ABS_Z gets ABS_Z as its third axis.
      if (TestBit(abs_bits, code) && ReadAxis(fd, code, layout.axes[n])) break;
    }
  }
  // A button already held when the device is opened sends no press event, so its state is read
  // here. If that fails, all buttons start as released.
  const auto pressed_bits = [&] {
    auto bits = key_bits;
    if (ioctl(fd, EVIOCGKEY(bits.size() * sizeof(unsigned long)), bits.data()) < 0) {
      std::fill(bits.begin(), bits.end(), 0ul);
    }
    return bits;
  }();
  std::size_t found = 0;
  // The first four buttons in code order fill the slots from 0 on; further buttons are ignored.
  for (int code = kFirstJoystickButton; code <= kLastGamepadButton && found < 4; ++code) {
    if (TestBit(key_bits, static_cast<unsigned>(code))) {
      layout.buttons[found] = code;
      layout.pressed[found] = TestBit(pressed_bits, static_cast<unsigned>(code));
      ++found;
    }
  }
  return layout.axes[0].present && layout.axes[1].present && found > 0;
}

// What a device lacks to stand for the adapter ("no X axis, no buttons"); empty if nothing.
std::string Lacks(const EvdevLayout& layout) {
  std::string lacks;
  const auto add = [&](const char* what) {
    if (!lacks.empty()) lacks += ", ";
    lacks += what;
  };
  if (!layout.axes[0].present) add("no X axis");
  if (!layout.axes[1].present) add("no Y axis");
  // Slots are filled from 0, so a negative code in the first one means there are no buttons at
  // all.
  if (layout.buttons[0] < 0) add("no joystick or gamepad buttons");
  return lacks;
}

}  // namespace

// Maps the axis position linearly onto the range from kEvdevShortestTimer to kEvdevLongestTimer.
// In a range of -100 to 100 the value 50 gives (50 + 100) / 200 = 0.75 of the span. An axis whose
// range is empty or reversed counts as centred.
std::uint32_t AxisTimerReads(const EvdevAxis& axis) {
  constexpr double kSpan = kEvdevLongestTimer - kEvdevShortestTimer;
  double fraction = 0.5;
  if (axis.maximum > axis.minimum) {
    const std::int32_t value = std::clamp(axis.value, axis.minimum, axis.maximum);
    // Converted to double before subtracting, since the difference of two 32-bit values can
    // overflow an int.
    fraction = (static_cast<double>(value) - axis.minimum) /
               (static_cast<double>(axis.maximum) - axis.minimum);
  }
  return kEvdevShortestTimer + static_cast<std::uint32_t>(RoundHalfAway(fraction * kSpan));
}

// Takes ownership of `fd`, which the destructor closes. Drain reads until nothing is left, so a
// descriptor that blocks would hang it; non-blocking mode is therefore set here whatever the
// caller opened it with.
EvdevInputs::EvdevInputs(int fd, const EvdevLayout& layout) : fd_(fd), layout_(layout) {
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

EvdevInputs::~EvdevInputs() {
  if (fd_ >= 0) close(fd_);
}

// Updates the copy of the device's state in layout_. Codes that belong to none of the chosen axes
// or buttons change nothing.
void EvdevInputs::Apply(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (type == EV_ABS) {
    for (auto& axis : layout_.axes) {
      if (axis.present && axis.code == code) axis.value = value;
    }
  } else if (type == EV_KEY) {
    for (std::size_t n = 0; n < 4; ++n) {
      if (layout_.buttons[n] == code) layout_.pressed[n] = value != 0;  // 2 is a repeat
    }
  } else if (type == EV_SYN && code == SYN_DROPPED) {
    Resync();
  }
}

// After the kernel dropped events, the device's state is read afresh (a stream that is not
// a device keeps what it had).
void EvdevInputs::Resync() {
  for (auto& axis : layout_.axes) {
    input_absinfo info{};
    if (axis.present && ioctl(fd_, AbsInfoRequest(axis.code), &info) == 0) axis.value = info.value;
  }
  std::vector<unsigned long> keys(KEY_MAX / (sizeof(unsigned long) * 8) + 1, 0ul);
  if (ioctl(fd_, EVIOCGKEY(keys.size() * sizeof(unsigned long)), keys.data()) == 0) {
    for (std::size_t n = 0; n < 4; ++n) {
      // Empty slots hold a negative code, which as an unsigned bit number would index far outside
      // `keys`.
      if (layout_.buttons[n] >= 0) {
        layout_.pressed[n] = TestBit(keys, static_cast<unsigned>(layout_.buttons[n]));
      }
    }
  }
}

// Brings layout_ up to date by applying every event waiting on the descriptor. It returns when the
// queue is empty, or sets gone_ for good when the device or stream has ended.
void EvdevInputs::Drain() {
  unsigned char buffer[64 * sizeof(input_event)];
  while (!gone_) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // ENODEV when unplugged; the end of a stream that is not a device
      gone_ = true;
      return;
    }
    // A stream may split an event between reads, so bytes are collected first. With 24-byte
    // events, 60 bytes make two events and leave 12 for the next read.
    partial_.insert(partial_.end(), buffer, buffer + got);
    std::size_t used = 0;
    while (partial_.size() - used >= sizeof(input_event)) {
      input_event event;
      // Copied out because the bytes in partial_ need not be aligned for an input_event.
      std::memcpy(&event, partial_.data() + used, sizeof event);
      used += sizeof event;
      Apply(event.type, event.code, event.value);
    }
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(used));
  }
}

// Events are drained only here, so the state is as fresh as the latest write to the port. Once the
// device is gone a default State is returned instead of the last known positions.
AdapterInputs::State EvdevInputs::AtWrite() {
  Drain();
  State state;
  if (gone_) return state;
  for (std::size_t n = 0; n < 4; ++n) {
    if (layout_.axes[n].present) state.timer_reads[n] = AxisTimerReads(layout_.axes[n]);
    state.pressed[n] = layout_.buttons[n] >= 0 && layout_.pressed[n];
  }
  return state;
}

std::unique_ptr<EvdevInputs> OpenEvdevDevice(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  int version = 0;
  // Only event devices answer this request, so a wrong path gets a different message from a device
  // that lacks axes or buttons.
  if (ioctl(fd, EVIOCGVERSION, &version) < 0) {
    error = path + ": not an input event device";
    close(fd);
    return nullptr;
  }
  EvdevLayout layout;
  if (!ReadLayout(fd, layout)) {
    error = path + ": not a gamepad or joystick (" + Lacks(layout) + ")";
    close(fd);
    return nullptr;
  }
  // From here on the EvdevInputs owns the descriptor; the failure paths above close it themselves.
  return std::make_unique<EvdevInputs>(fd, layout);
}

namespace {

// The kernel's capability bitmap of an input device in sysfs: hexadecimal words, the most
// significant first. False when it cannot be read.
bool ReadCapability(const std::string& device, const char* kind, std::vector<unsigned long>& bits) {
  const std::string path = "/sys/class/input/" + device + "/device/capabilities/" + kind;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  std::vector<unsigned long> words;
  for (char* at = text; *at != '\0';) {
    char* end = nullptr;
    const unsigned long word = std::strtoul(at, &end, 16);
    // strtoul skips blanks by itself; when only the final newline is left it converts nothing, and
    // the loop ends.
    if (end == at) break;
    words.push_back(word);
    at = end;
  }
  // The text "3 0" becomes the words 0 and 3, which with 64-bit longs sets bits 64 and 65.
  bits.assign(words.rbegin(), words.rend());  // least significant first, as EVIOCGBIT gives
  // Sysfs leaves out leading zero words, so the list is padded until TestBit can look up any key
  // code.
  bits.resize(KEY_MAX / (sizeof(unsigned long) * 8) + 1, 0ul);
  return true;
}

// A device that cannot be opened may be a gamepad: unless sysfs says it is not.
bool MayBeGamepad(const std::string& device) {
  std::vector<unsigned long> abs_bits;
  std::vector<unsigned long> key_bits;
  // Without the bitmaps nothing rules the device out, so it is still reported as a possible
  // gamepad.
  if (!ReadCapability(device, "abs", abs_bits) || !ReadCapability(device, "key", key_bits)) {
    return true;
  }
  bool buttons = false;
  for (int code = kFirstJoystickButton; code <= kLastGamepadButton; ++code) {
    buttons = buttons || TestBit(key_bits, static_cast<unsigned>(code));
  }
  return buttons && TestBit(abs_bits, ABS_X) && TestBit(abs_bits, ABS_Y);
}

}  // namespace

// Finds the lowest-numbered usable gamepad and lists the devices that permissions kept from being
// examined. Only paths are returned: each descriptor is closed again, and the caller opens the
// device anew.
GamepadScan ScanForGamepads() {
  GamepadScan scan;
  DIR* dir = opendir("/dev/input");
  if (dir == nullptr) return scan;
  std::vector<int> numbers;
  while (const dirent* entry = readdir(dir)) {
    int number = 0;
    char rest = 0;
    // The %c converts only if something follows the number: "event3" yields 1 and is taken,
    // "event3x" yields 2 and is not.
    if (std::sscanf(entry->d_name, "event%d%c", &number, &rest) == 1 && number >= 0) {
      numbers.push_back(number);
    }
  }
  closedir(dir);
  // Directory order is arbitrary; sorting the numbers makes the choice repeatable and puts event2
  // before event10.
  std::sort(numbers.begin(), numbers.end());
  for (int number : numbers) {
    const std::string name = "event" + std::to_string(number);
    std::string path = "/dev/input/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if ((errno == EACCES || errno == EPERM) && MayBeGamepad(name)) scan.denied.push_back(path);
      continue;
    }
    EvdevLayout layout;
    const bool gamepad = ReadLayout(fd, layout);
    close(fd);
    // The loop goes on after the first gamepad so that `denied` is complete.
    if (gamepad && scan.path.empty()) scan.path = std::move(path);
  }
  return scan;
}

std::string FindGamepadDevice() { return ScanForGamepads().path; }

std::string PermissionHint(const std::vector<std::string>& denied) {
  std::string names;
  for (const std::string& path : denied) names += (names.empty() ? "" : ", ") + path;
  return names + " cannot" +
         " be opened (permission denied). To read gamepads, join the input group: "
         "sudo usermod -aG input \"$USER\" (then log in again); or let the logged-in user "
         "open them with a udev rule: echo 'SUBSYSTEM==\"input\", KERNEL==\"event*\", "
         "ENV{ID_INPUT_JOYSTICK}==\"1\", TAG+=\"uaccess\"' | sudo tee "
         "/etc/udev/rules.d/70-gamepad.rules && sudo udevadm control --reload && sudo "
         "udevadm trigger";
}

// looked_ is set from device_ because `opened` has been moved from by then, so device_ must be
// declared before looked_. Without a device, the first AtWrite searches at once.
HotplugInputs::HotplugInputs(std::string path, std::unique_ptr<EvdevInputs> opened)
    : path_(std::move(path)), device_(std::move(opened)), looked_(device_ != nullptr) {}

AdapterInputs::State HotplugInputs::AtWrite() {
  // An unplugged device is noticed while its AtWrite drains it, so that call still returns its
  // empty State. The next call lands here, closes the device and may look for another.
  if (device_ && device_->gone()) device_.reset();
  if (!device_) {
    const std::uint64_t now_ms = Clock().NowMs();
    // A search opens every event device, too costly for each write, so after the first look they
    // are at least kRescanMs apart.
    if (!looked_ || now_ms - last_look_ms_ >= kRescanMs) {
      looked_ = true;
      last_look_ms_ = now_ms;
      // A given path is the only one tried again; without one, any gamepad found may take the
      // place of the lost one.
      const std::string path = path_.empty() ? FindGamepadDevice() : path_;
      std::string ignored;
      if (!path.empty()) device_ = OpenEvdevDevice(path, ignored);
    }
  }
  if (!device_) return State{};  // nothing connected
  return device_->AtWrite();
}

// Owns both inputs; neither may be null, as they are used unchecked.
TwoPadInputs::TwoPadInputs(std::unique_ptr<AdapterInputs> first,
                           std::unique_ptr<AdapterInputs> second)
    : first_(std::move(first)), second_(std::move(second)) {}

void TwoPadInputs::Begin() {
  first_->Begin();
  second_->Begin();
}

// Both pads are read at every write, so the events of both are drained. Each gives its first two
// axes and buttons: the second pad's X and Y become axes 3 and 4, and its own third and fourth are
// not used.
AdapterInputs::State TwoPadInputs::AtWrite() {
  const State first = first_->AtWrite();
  const State second = second_->AtWrite();
  State state;
  state.timer_reads = {first.timer_reads[0], first.timer_reads[1], second.timer_reads[0],
                       second.timer_reads[1]};
  state.pressed = {first.pressed[0], first.pressed[1], second.pressed[0], second.pressed[1]};
  return state;
}

}  // namespace platform
