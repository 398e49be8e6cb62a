// The PC speaker through the kernel's PC-speaker input device or the console's tone ioctl.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/machine/host_machine.h"
#include "platform/process.h"

namespace platform {
namespace {

enum class Backend { kUnknown, kInputDevice, kConsoleIoctl, kSilent };

Backend g_backend = Backend::kUnknown;
int g_fd = -1;

constexpr unsigned long kPitHz = 1193180;

bool HasTone(int fd) {
  unsigned long bits = 0;
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0) return false;
  return (bits & (1UL << SND_TONE)) != 0;
}

void SendTone(int hz) {
  if (g_backend == Backend::kInputDevice) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;
    [[maybe_unused]] ssize_t ignored = write(g_fd, &event, sizeof event);
  } else if (g_backend == Backend::kConsoleIoctl) {
    ioctl(g_fd, KIOCSOUND, hz > 0 ? static_cast<int>(kPitHz / static_cast<unsigned long>(hz)) : 0);
  }
}

// Runs on every way out, signals included: only async-signal-safe calls.
void SilenceOnExit() { SendTone(0); }

void ChooseBackend() {
  g_backend = Backend::kSilent;
  if (DIR* dir = opendir("/dev/input")) {
    while (dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
      const std::string path = std::string("/dev/input/") + entry->d_name;
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) continue;
      if (HasTone(fd)) {
        g_fd = fd;
        g_backend = Backend::kInputDevice;
        break;
      }
      close(fd);
    }
    closedir(dir);
  }
  if (g_backend == Backend::kSilent) {
    for (const char* path : {"/dev/console", "/dev/tty0", "/dev/tty"}) {
      const int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) continue;
      if (ioctl(fd, KIOCSOUND, 0) == 0) {
        g_fd = fd;
        g_backend = Backend::kConsoleIoctl;
        break;
      }
      close(fd);
    }
  }
  if (g_backend != Backend::kSilent) AtEveryExit(SilenceOnExit);
}

}  // namespace

void HostSpeaker::ToneOn(Word frequency_hz) {
  if (g_backend == Backend::kUnknown) ChooseBackend();
  SendTone(frequency_hz);
}

void HostSpeaker::ToneOff() {
  if (g_backend == Backend::kUnknown) return;
  SendTone(0);
}

}  // namespace platform
