// The speaker's tones through the sound card (SDL's audio): one output device, 16-bit mono at
// 48,000 Hz (SDL converts where the device differs). SDL2 is loaded at the first Open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/machine/tone_synth.h"

namespace platform {

struct SdlAudioLibrary;

/// The waits of the program set the timing: each tone change is placed in the sample stream
/// at the moment it was asked for, a fixed latency later, so a tone lasts exactly its wait
/// in samples whenever the device takes them. The device closes itself a second after the
/// last tone has played, and opens again for the next one; Close ends SDL's audio.
class SoundCard {
 public:
  SoundCard() = default;
  ~SoundCard();
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  /// Opens the output device if it is not open. On failure returns false and sets `error`.
  bool Open(std::string& error);
  /// A tone of `frequency_hz` from now on; 0 is silence.
  void Tone(unsigned frequency_hz);
  /// Ends the tone at once. Async-signal-safe.
  void Cut();
  /// Lets what was asked for play to its end, then closes the device.
  void Close();

 private:
  static void Fill(void* self, std::uint8_t* stream, int bytes);
  void Idle();
  std::uint64_t SampleNow() const;

  std::mutex mutex_;  // the device, the idle closer and the time of the last change
  const SdlAudioLibrary* sdl_ = nullptr;  // SDL2's functions, from the first Open on
  std::condition_variable changed_;
  std::uint32_t device_ = 0;  // SDL's device id, 0 while closed
  bool audio_started_ = false;  // SDL's audio part, from the first open to Close
  std::thread closer_;
  bool closing_ = false;
  std::int64_t start_ns_ = 0;       // the monotonic time of sample 0
  std::uint64_t lead_samples_ = 0;  // how far ahead of the device a change is placed
  std::int64_t last_change_ns_ = 0;
  std::mutex synth_mutex_;  // the synthesiser, between the program and the device's thread
  ToneSynth synth_;
  std::atomic<bool> cut_{false};
};

}  // namespace platform
