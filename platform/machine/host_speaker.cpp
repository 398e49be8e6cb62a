// The speaker through the kernel's PC-speaker input device, the console's tone ioctl or the
// sound card, chosen by the SPEAKER setting or, without it, in that order.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine/host_machine.h"
#include "platform/machine/host_sound_card.h"
#include "platform/process.h"

namespace platform {
namespace {

enum class Backend { kUnknown, kInputDevice, kConsoleIoctl, kSoundCard, kSilent };

// Stays kUnknown until the first ToneOn. ChooseBackend then settles it for the rest of the
// process, so a choice that ended in kSilent is not tried again.
Backend g_backend = Backend::kUnknown;
int g_fd = -1;
SoundCard g_sound_card;

// The timer chip's input clock. KIOCSOUND takes a period in these ticks, not a frequency: 440 Hz
// becomes 1193180 / 440 = 2711.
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
    // The test for hz > 0 keeps silence from dividing by zero; a period of 0 switches the tone
    // off.
    ioctl(g_fd, KIOCSOUND, hz > 0 ? static_cast<int>(kPitHz / static_cast<unsigned long>(hz)) : 0);
  } else if (g_backend == Backend::kSoundCard) {
    g_sound_card.Tone(static_cast<unsigned>(hz));
  }
}

// Runs on every way out, signals included (and at a stop): only async-signal-safe calls.
void SilenceOnExit() {
  // Cut only sets an atomic flag. SendTone would reach SoundCard::Tone, which locks a mutex and
  // could deadlock if the signal interrupted the thread that holds it.
  if (g_backend == Backend::kSoundCard) {
    g_sound_card.Cut();
  } else {
    SendTone(0);
  }
}

bool OpenInputDevice() {
  DIR* dir = opendir("/dev/input");
  if (dir == nullptr) return false;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    const std::string path = std::string("/dev/input/") + entry->d_name;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    // The first writable device with a tone wins and its descriptor stays open in g_fd; the others
    // are closed as the search passes them.
    if (HasTone(fd)) {
      g_fd = fd;
      g_backend = Backend::kInputDevice;
      break;
    }
    close(fd);
  }
  closedir(dir);
  return g_backend == Backend::kInputDevice;
}

bool OpenConsoleTone() {
  for (const char* path : {"/dev/console", "/dev/tty0", "/dev/tty"}) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Asking for silence tests whether the path takes the ioctl without making a sound.
    if (ioctl(fd, KIOCSOUND, 0) == 0) {
      g_fd = fd;
      g_backend = Backend::kConsoleIoctl;
      return true;
    }
    close(fd);
  }
  return false;
}

bool OpenSoundCard(std::string& error) {
  if (!g_sound_card.Open(error)) return false;
  g_backend = Backend::kSoundCard;
  return true;
}

void ChooseBackend(SpeakerKind kind) {
  // Set before the openers run, so that when none of them succeeds the speaker is already silent.
  g_backend = Backend::kSilent;
  std::string error;
  bool opened = false;
  switch (kind) {
    case SpeakerKind::kDefault:
      // Evaluation stops at the first backend that opens, so SDL2 is loaded only when both the
      // input device and the console have failed.
      opened = OpenInputDevice() || OpenConsoleTone() || OpenSoundCard(error);
      break;
    case SpeakerKind::kPcSpeaker:
      opened = OpenInputDevice();
      if (!opened) error = "no PC-speaker input device under /dev/input that may be written";
      break;
    case SpeakerKind::kConsole:
      opened = OpenConsoleTone();
      if (!opened) error = "no console that takes the tone ioctl (/dev/console, /dev/tty0, /dev/tty)";
      break;
    case SpeakerKind::kSoundCard:
      opened = OpenSoundCard(error);
      break;
    case SpeakerKind::kSilent:
      return;
  }
  if (opened) {
    // Registered only after the opener has set g_backend and g_fd, which the handler reads.
    AtEveryExit(SilenceOnExit);
  } else if (kind != SpeakerKind::kDefault) {
    // Chosen by hand: say why it stays silent (once; the waits keep their length).
    std::fprintf(stderr, "%s=%s: %s; the tones are silent\n", kSpeakerVariable,
                 std::string(SpeakerKindName(kind)).c_str(), error.c_str());
  }
}

}  // namespace

void HostSpeaker::ToneOn(Word frequency_hz) {
  if (g_backend == Backend::kUnknown) ChooseBackend(kind_);
  if (g_backend == Backend::kSoundCard) {
    // The device closes itself when idle; a later tone opens it again.
    std::string error;
    // A failure here drops this tone only: the backend stays kSoundCard, and the next ToneOn tries
    // to open the device again.
    if (!g_sound_card.Open(error)) return;
  }
  SendTone(frequency_hz);
}

void HostSpeaker::ToneOff() {
  // Silence before any tone needs no backend, so none is opened for it.
  if (g_backend == Backend::kUnknown) return;
  SendTone(0);
}

void HostSpeaker::Finish() {
  // Only the sound card has scheduled tones still to play; the other backends act as soon as they
  // are told.
  if (g_backend == Backend::kSoundCard) g_sound_card.Close();
}

}  // namespace platform
