// Real backend: the sound card through SDL2's audio, loaded when the card is first opened.
#include "platform/machine/host_sound_card.h"

#include <time.h>

#include <algorithm>
#include <chrono>

#include "platform/machine/host_machine.h"
#include "platform/machine/host_sdl_audio.h"

namespace platform {
namespace {

constexpr int kBufferSamples = 512;
// How far the program's time may lag the clock (ProgramTimeNs), in samples.
constexpr std::uint64_t kLatenessSamples = ToneSynth::kSampleRate / 4;
// The device closes when it has had nothing to play for this long.
constexpr std::int64_t kIdleCloseNs = 1'000'000'000;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

SoundCard::~SoundCard() { Close(); }

std::uint64_t SoundCard::SampleNow() const {
  const std::int64_t elapsed_ns = MonotonicNs() - start_ns_;
  return static_cast<std::uint64_t>(elapsed_ns) * ToneSynth::kSampleRate / 1'000'000'000u;
}

bool SoundCard::Open(std::string& error) {
  std::unique_lock lock(mutex_);
  if (device_ != 0) return true;
  if (closer_.joinable()) {  // a closer that has finished its work
    lock.unlock();
    closer_.join();
    lock.lock();
  }
  if (sdl_ == nullptr) {
    std::string why;
    sdl_ = SdlAudio(why);
    if (sdl_ == nullptr) {
      error = "no sound output (" + why + ")";
      return false;
    }
  }
  if (!audio_started_) {
    // Ctrl-C and hang-up stay with the program's own handlers.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("no sound output (") + sdl_->GetError() + ")";
      return false;
    }
    audio_started_ = true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(ToneSynth::kSampleRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = &SoundCard::Fill;
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts to what the device takes.
  device_ = sdl_->OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ == 0) {
    error = std::string("cannot open the sound output (") + sdl_->GetError() + ")";
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    audio_started_ = false;
    return false;
  }
  {
    std::lock_guard synth_lock(synth_mutex_);
    synth_ = ToneSynth{};
  }
  cut_ = false;
  // The device asks for a few buffers ahead of what it plays, and the program's time may lag
  // the clock by up to 250 ms: changes are placed behind both, so none lands in a buffer
  // already filled.
  lead_samples_ = std::size_t{4} * got.samples + kLatenessSamples + ToneSynth::kSampleRate / 100;
  start_ns_ = MonotonicNs();
  last_change_ns_ = start_ns_;
  closing_ = false;
  sdl_->PauseAudioDevice(device_, 0);
  closer_ = std::thread([this] { Idle(); });
  return true;
}

void SoundCard::Tone(unsigned frequency_hz) {
  std::lock_guard lock(mutex_);
  if (device_ == 0) return;
  {
    std::lock_guard synth_lock(synth_mutex_);
    // On the program's time, which follows its waits, not on the moment of the call. The
    // first tone after an open may be asked for before sample 0: opening the device (and
    // loading SDL2) took that long, and the tone still lasts its wait. The program's time
    // lags the clock by no more than the lead allows for, so it never lands in a buffer
    // already filled.
    const std::int64_t elapsed_us = (ProgramTimeNs() - start_ns_) / 1000;
    const std::int64_t at = static_cast<std::int64_t>(lead_samples_) +
                            elapsed_us * std::int64_t{ToneSynth::kSampleRate} / 1'000'000;
    synth_.Schedule(static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0)), frequency_hz);
  }
  last_change_ns_ = MonotonicNs();
  changed_.notify_all();
}

void SoundCard::Cut() { cut_.store(true); }

void SoundCard::Fill(void* self, std::uint8_t* stream, int bytes) {
  auto& card = *static_cast<SoundCard*>(self);
  const std::size_t count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
  // A device that takes samples faster than it could play them (a file) is held back to
  // the program's time, so that no change comes after its samples were made. A sound card
  // asks for no more than a few buffers ahead and is never held.
  std::uint64_t position = 0;
  {
    std::lock_guard synth_lock(card.synth_mutex_);
    position = card.synth_.position();
  }
  for (int rounds = 0; rounds < 20; ++rounds) {
    const std::uint64_t allowed = card.SampleNow() + card.lead_samples_ - kLatenessSamples;
    if (position + count <= allowed) break;
    const std::uint64_t ahead = position + count - allowed;
    std::this_thread::sleep_for(
        std::chrono::microseconds(ahead * 1'000'000 / ToneSynth::kSampleRate + 100));
  }
  std::lock_guard synth_lock(card.synth_mutex_);
  if (card.cut_.exchange(false)) card.synth_.Cut();
  card.synth_.Render(reinterpret_cast<std::int16_t*>(stream), count);
}

// Closes the device once it has played everything and had nothing to do for a second.
void SoundCard::Idle() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    changed_.wait_for(lock, std::chrono::milliseconds(200));
    if (closing_ || device_ == 0) return;
    bool done = false;
    {
      std::lock_guard synth_lock(synth_mutex_);
      done = synth_.Done();
    }
    if (done && MonotonicNs() - last_change_ns_ >= kIdleCloseNs) {
      sdl_->CloseAudioDevice(device_);
      device_ = 0;
      return;
    }
  }
}

void SoundCard::Close() {
  std::unique_lock lock(mutex_);
  if (device_ != 0) {
    // Let the device play what was asked for: its changes lie up to the lead ahead, and a
    // device that takes samples slower than real time (a file) needs longer.
    std::uint64_t behind = 0;
    {
      std::lock_guard synth_lock(synth_mutex_);
      if (synth_.last_change() > synth_.position()) behind = synth_.last_change() - synth_.position();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2) +
                          std::chrono::milliseconds(2 * behind * 1000 / ToneSynth::kSampleRate);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard synth_lock(synth_mutex_);
        if (synth_.Done()) break;
      }
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lock.lock();
      if (device_ == 0) break;
    }
    if (device_ != 0) {
      sdl_->CloseAudioDevice(device_);
      device_ = 0;
    }
  }
  closing_ = true;
  changed_.notify_all();
  lock.unlock();
  if (closer_.joinable()) closer_.join();
  if (audio_started_) {
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    audio_started_ = false;
  }
}

}  // namespace platform
