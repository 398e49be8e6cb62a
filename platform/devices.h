// The device set: every backend the platform procedures forward to, installed at once.
#pragma once

#include <cstdint>

namespace platform {

class ProcessDevice;
class ConsoleDevice;
class ClockDevice;
class DateDevice;
class SpeakerDevice;
class BiosDevice;
class FileSystem;
class PortDevice;
class GraphicsDevice;

/// One backend of each device. A program's main builds the host set, a test fixture and the
/// fuzz harness the fake set. A device left out is not there: using it is a programming
/// error, except for `ports` (no adapter: NoPort) and `graphics` (no display). Keys come
/// with the console (ConsoleDevice::Keys).
struct Devices {
  ProcessDevice* process = nullptr;
  ConsoleDevice* console = nullptr;
  ClockDevice* clock = nullptr;
  DateDevice* date = nullptr;
  SpeakerDevice* speaker = nullptr;
  BiosDevice* bios = nullptr;
  FileSystem* files = nullptr;
  PortDevice* ports = nullptr;
  GraphicsDevice* graphics = nullptr;
};

namespace detail {
// Read on every console write, so the accessors below are inline; only Install changes them.
inline Devices g_devices;
inline std::uint64_t g_generation = 0;
}  // namespace detail

/// Makes `devices` the installed set. The state the procedures keep about their device (an
/// open graphics screen, a console error being reported) starts afresh.
void Install(const Devices& devices);
/// The installed set; all empty until the first Install.
inline const Devices& InstalledDevices() { return detail::g_devices; }
/// Counts the installs, so a procedure can tell that its state belongs to an earlier set.
inline std::uint64_t DevicesGeneration() { return detail::g_generation; }

/// Installs a set for as long as it lives, then puts the previous set back.
class ScopedDevices {
 public:
  explicit ScopedDevices(const Devices& devices);
  ~ScopedDevices();
  ScopedDevices(const ScopedDevices&) = delete;
  ScopedDevices& operator=(const ScopedDevices&) = delete;

 private:
  Devices previous_;
};

}  // namespace platform
