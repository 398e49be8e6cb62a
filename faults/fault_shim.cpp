// A preloaded library that makes faults real for a program under test, steered by the
// environment. Each fault touches only the file it names; everything else passes through.
//
//   FAULT_READ_PATH=p FAULT_READ_OPEN=n FAULT_READ_AFTER=b FAULT_READ_ERRNO=e
//       the n-th opening of p (default 1) reads b bytes, then every read fails with e (EIO)
//   FAULT_VANISH_PATH=p FAULT_VANISH_OPEN=n
//       p is deleted just before its n-th opening (default 2): the file goes between passes
//   FAULT_WRITE_PATH=p FAULT_WRITE_LIMIT=b
//       writes to p take b bytes in all, then the disk is full (ENOSPC)
//   FAULT_CLOSE_PATH=p FAULT_CLOSE_ERRNO=e
//       closing p fails with e (after the file was closed)
//   FAULT_SPEAKER_LOG=f
//       "/dev/console" opens as a speaker that takes the console's tone ioctl and appends
//       each tone (PIT divisor, 0 = off) to f
//   FAULT_SIGNAL=s FAULT_SIGNAL_AT_TONE=n | FAULT_SIGNAL_AT_SLEEP=n
//       the signal s is raised right after the n-th tone switched on, or at the n-th sleep
//   FAULT_SKIP_SLEEP=1
//       every sleep returns at once, as if its deadline had passed
//   FAULT_EVDEV_PATH=p FAULT_EVDEV_UNPLUG_AFTER=n
//       p (a file of input events) opens as a gamepad with axes X, Y, RX, RY (0..255) and four
//       joystick buttons; its events are read in turn, then none are waiting, and from the
//       (n+1)-th read on the device is gone (ENODEV; opening it again finds nothing)
//   FAULT_INPUT_DIR=d
//       /dev/input is the folder d: every file d/eventN in it is such a gamepad, one that is
//       deleted is unplugged (its reads fail with ENODEV), one created is plugged in; the
//       kernel's sysfs view of input devices is not there
//   FAULT_EVDEV_AXES=X,Y,THROTTLE,RUDDER   the absolute axes the gamepads have (X Y Z RX RY
//       RZ THROTTLE RUDDER; default X,Y,RX,RY); FAULT_EVDEV_BUTTONS=0 no buttons
//   FAULT_EVDEV_DENIED=eventN   that device cannot be opened (EACCES)
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 1024;

enum Role : unsigned char {
  kNone = 0, kReadFault = 1, kWriteLimit = 2, kCloseFault = 4, kSpeaker = 8, kGamepad = 16
};
unsigned char g_roles[kMaxFd];
unsigned long g_read_count[kMaxFd];
char g_gamepad_paths[kMaxFd][512];  // the file behind an emulated gamepad (FAULT_INPUT_DIR)

int g_read_opens = 0;
int g_unplugged = 0;
int g_vanish_opens = 0;
unsigned long g_written = 0;
int g_tones_on = 0;
int g_sleeps = 0;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

long EnvNumber(const char* name, long fallback) {
  const char* value = Env(name);
  return value != nullptr ? std::strtol(value, nullptr, 0) : fallback;
}

// True when `path` names the file `wanted`: the same text, or a path ending in "/wanted".
bool Names(const char* path, const char* wanted) {
  if (path == nullptr || wanted == nullptr) return false;
  if (std::strcmp(path, wanted) == 0) return true;
  const std::size_t a = std::strlen(path);
  const std::size_t b = std::strlen(wanted);
  return a > b && path[a - b - 1] == '/' && std::strcmp(path + a - b, wanted) == 0;
}

// A path under /dev/input as the file in FAULT_INPUT_DIR that stands for it; `mapped` is
// left empty when the path is not one of them.
constexpr char kInputDir[] = "/dev/input";
bool MapInput(const char* path, char (&mapped)[512]) {
  mapped[0] = '\0';
  const char* dir = Env("FAULT_INPUT_DIR");
  if (dir == nullptr || path == nullptr) return false;
  const std::size_t length = std::strlen(kInputDir);
  if (std::strncmp(path, kInputDir, length) != 0 || (path[length] != '/' && path[length] != '\0')) {
    return false;
  }
  std::snprintf(mapped, sizeof mapped, "%s%s", dir, path + length);
  return true;
}

bool DeniedInput(const char* path) {
  const char* denied = Env("FAULT_EVDEV_DENIED");
  return denied != nullptr && Names(path, denied);
}

void BeforeOpen(const char* path) {
  if (Names(path, Env("FAULT_VANISH_PATH")) &&
      ++g_vanish_opens == EnvNumber("FAULT_VANISH_OPEN", 2)) {
    unlink(path);
  }
}

int AfterOpen(const char* path, int fd) {
  if (fd < 0 || fd >= kMaxFd) return fd;
  g_roles[fd] = kNone;
  g_read_count[fd] = 0;
  if (Names(path, Env("FAULT_READ_PATH")) && ++g_read_opens == EnvNumber("FAULT_READ_OPEN", 1)) {
    g_roles[fd] |= kReadFault;
  }
  if (Names(path, Env("FAULT_WRITE_PATH"))) g_roles[fd] |= kWriteLimit;
  if (Names(path, Env("FAULT_CLOSE_PATH"))) g_roles[fd] |= kCloseFault;
  if (Names(path, Env("FAULT_EVDEV_PATH"))) g_roles[fd] |= kGamepad;
  g_gamepad_paths[fd][0] = '\0';
  return fd;
}

int OpenSpeaker(const char* path) {
  if (Env("FAULT_SPEAKER_LOG") == nullptr || std::strcmp(path, "/dev/console") != 0) return -1;
  const int fd = Next<int (*)(const char*, int, ...)>("open")("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0 && fd < kMaxFd) g_roles[fd] = kSpeaker;
  return fd;
}

void LogTone(unsigned long divisor) {
  const int fd = Next<int (*)(const char*, int, ...)>("open")(
      Env("FAULT_SPEAKER_LOG"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%lu\n", divisor);
  Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, line, static_cast<size_t>(length));
  Next<int (*)(int)>("close")(fd);
}

void RaiseAt(const char* counter_name, int count) {
  if (EnvNumber(counter_name, 0) == count) raise(static_cast<int>(EnvNumber("FAULT_SIGNAL", SIGTERM)));
}

bool Has(int fd, Role role) { return fd >= 0 && fd < kMaxFd && (g_roles[fd] & role) != 0; }

void SetBit(void* bits, std::size_t size, unsigned bit) {
  if (bit / 8 < size) static_cast<unsigned char*>(bits)[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
}

// The input device's answers: what it has, and the range and position of each axis.
int GamepadIoctl(unsigned long request, void* argument) {
  if (_IOC_TYPE(request) != 'E') {
    errno = ENOTTY;
    return -1;
  }
  const unsigned number = _IOC_NR(request);
  const std::size_t size = _IOC_SIZE(request);
  if (number == _IOC_NR(EVIOCGVERSION)) {
    *static_cast<int*>(argument) = EV_VERSION;
    return 0;
  }
  if (number == _IOC_NR(EVIOCGKEY(0))) {
    std::memset(argument, 0, size);  // no button held at the start
    return static_cast<int>(size);
  }
  if (number >= 0x40 && number < 0x40 + ABS_CNT) {  // EVIOCGABS
    input_absinfo info{};
    info.minimum = 0;
    info.maximum = 255;
    info.value = 128;
    std::memcpy(argument, &info, std::min(size, sizeof info));
    return 0;
  }
  if (number >= 0x20 && number < 0x20 + EV_CNT) {  // EVIOCGBIT
    std::memset(argument, 0, size);
    const unsigned type = number - 0x20;
    if (type == 0) {
      SetBit(argument, size, EV_KEY);
      SetBit(argument, size, EV_ABS);
    } else if (type == EV_ABS) {
      const char* axes = Env("FAULT_EVDEV_AXES");
      if (axes == nullptr) axes = "X,Y,RX,RY";
      const struct { const char* name; int code; } kAxes[] = {
          {"X", ABS_X}, {"Y", ABS_Y}, {"Z", ABS_Z}, {"RX", ABS_RX}, {"RY", ABS_RY},
          {"RZ", ABS_RZ}, {"THROTTLE", ABS_THROTTLE}, {"RUDDER", ABS_RUDDER}};
      char list[128];
      std::snprintf(list, sizeof list, "%s", axes);
      for (char* save = nullptr, *name = strtok_r(list, ",", &save); name != nullptr;
           name = strtok_r(nullptr, ",", &save)) {
        for (const auto& axis : kAxes) {
          if (std::strcmp(axis.name, name) == 0) SetBit(argument, size, static_cast<unsigned>(axis.code));
        }
      }
    } else if (type == EV_KEY && EnvNumber("FAULT_EVDEV_BUTTONS", 1) != 0) {
      for (unsigned button = BTN_JOYSTICK; button < BTN_JOYSTICK + 4; ++button) {
        SetBit(argument, size, button);
      }
    }
    return static_cast<int>(size);
  }
  errno = EINVAL;
  return -1;
}

// Opens through the C library's own `name` (open, open64 or openat) with the faults applied.
int OpenThrough(const char* name, int dir, const char* path, int flags, mode_t mode) {
  if (const int speaker = OpenSpeaker(path); speaker >= 0) return speaker;
  if (Env("FAULT_INPUT_DIR") != nullptr && path != nullptr &&
      std::strncmp(path, "/sys/class/input/", 17) == 0) {
    errno = ENOENT;  // no sysfs view of the emulated devices
    return -1;
  }
  if (DeniedInput(path)) {
    errno = EACCES;
    return -1;
  }
  if (g_unplugged != 0 && Names(path, Env("FAULT_EVDEV_PATH"))) {
    errno = ENOENT;
    return -1;
  }
  char mapped[512];
  if (MapInput(path, mapped)) {
    const int fd = Next<int (*)(const char*, int, ...)>("open")(mapped, flags, mode);
    if (fd >= 0 && fd < kMaxFd) {
      g_roles[fd] = kGamepad;
      g_read_count[fd] = 0;
      std::snprintf(g_gamepad_paths[fd], sizeof g_gamepad_paths[fd], "%s", mapped);
    }
    return fd;
  }
  BeforeOpen(path);
  int fd = -1;
  if (std::strcmp(name, "openat") == 0) {
    fd = Next<int (*)(int, const char*, int, ...)>(name)(dir, path, flags, mode);
  } else {
    fd = Next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  }
  return AfterOpen(path, fd);
}

}  // namespace

// The C library's own names and signatures, interposed; its headers name the parameters
// differently, and __read_chk is the name the fortified read goes by.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name, bugprone-reserved-identifier)
extern "C" {

// The mode argument that open takes only when it creates a file. va_start needs the bare name
// of the last fixed parameter, so `flags` cannot stand in parentheses there.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define FAULT_TAKE_MODE(flags, mode)                  \
  if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {       \
    va_list args;                                     \
    va_start(args, flags);                            \
    (mode) = static_cast<mode_t>(va_arg(args, int));  \
    va_end(args);                                     \
  }
// NOLINTEND(bugprone-macro-parentheses)

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  FAULT_TAKE_MODE(flags, mode);
  return OpenThrough("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  FAULT_TAKE_MODE(flags, mode);
  return OpenThrough("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  FAULT_TAKE_MODE(flags, mode);
  return OpenThrough("openat", dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (Has(fd, kGamepad) && g_gamepad_paths[fd][0] != '\0' && access(g_gamepad_paths[fd], F_OK) != 0) {
    errno = ENODEV;  // its file was deleted: unplugged
    return -1;
  }
  if (Has(fd, kGamepad)) {
    if (static_cast<long>(++g_read_count[fd]) > EnvNumber("FAULT_EVDEV_UNPLUG_AFTER", LONG_MAX)) {
      g_unplugged = 1;  // and it stays away: a new open finds no device
      errno = ENODEV;
      return -1;
    }
    const ssize_t got = Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
    if (got == 0) errno = EAGAIN;  // a device that is still there has nothing waiting
    return got == 0 ? -1 : got;
  }
  if (Has(fd, kReadFault)) {
    const auto after = static_cast<unsigned long>(EnvNumber("FAULT_READ_AFTER", 0));
    if (g_read_count[fd] >= after) {
      errno = static_cast<int>(EnvNumber("FAULT_READ_ERRNO", EIO));
      return -1;
    }
    if (size > after - g_read_count[fd]) size = after - g_read_count[fd];
  }
  const ssize_t got = Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
  if (got > 0 && fd >= 0 && fd < kMaxFd) g_read_count[fd] += static_cast<unsigned long>(got);
  return got;
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }

ssize_t write(int fd, const void* data, size_t size) {
  if (Has(fd, kWriteLimit)) {
    const auto limit = static_cast<unsigned long>(EnvNumber("FAULT_WRITE_LIMIT", 0));
    if (g_written >= limit) {
      errno = ENOSPC;
      return -1;
    }
    if (size > limit - g_written) size = limit - g_written;
  }
  const ssize_t done = Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
  if (done > 0 && Has(fd, kWriteLimit)) g_written += static_cast<unsigned long>(done);
  return done;
}

int close(int fd) {
  const bool fail = Has(fd, kCloseFault);
  if (fd >= 0 && fd < kMaxFd) {
    g_roles[fd] = kNone;
    g_gamepad_paths[fd][0] = '\0';
  }
  const int result = Next<int (*)(int)>("close")(fd);
  if (fail && result == 0) {
    errno = static_cast<int>(EnvNumber("FAULT_CLOSE_ERRNO", EIO));
    return -1;
  }
  return result;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (Has(fd, kGamepad)) return GamepadIoctl(request, argument);
  if (Has(fd, kSpeaker) && request == KIOCSOUND) {
    const auto divisor = reinterpret_cast<unsigned long>(argument);
    LogTone(divisor);
    if (divisor != 0) RaiseAt("FAULT_SIGNAL_AT_TONE", ++g_tones_on);
    return 0;
  }
  return Next<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, argument);
}

DIR* opendir(const char* path) {
  char mapped[512];
  if (MapInput(path, mapped)) return Next<DIR* (*)(const char*)>("opendir")(mapped);
  return Next<DIR* (*)(const char*)>("opendir")(path);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
  RaiseAt("FAULT_SIGNAL_AT_SLEEP", ++g_sleeps);
  if (Env("FAULT_SKIP_SLEEP") != nullptr) return 0;
  return Next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>(
      "clock_nanosleep")(clock, flags, request, remaining);
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  RaiseAt("FAULT_SIGNAL_AT_SLEEP", ++g_sleeps);
  if (Env("FAULT_SKIP_SLEEP") != nullptr) return 0;
  return Next<int (*)(const struct timespec*, struct timespec*)>("nanosleep")(request, remaining);
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name, bugprone-reserved-identifier)
