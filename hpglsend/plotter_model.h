// A model of a pen plotter's serial side, for the tests: a buffer of fixed size that the
// plotter empties at its drawing pace, the device-control queries it answers at once (ESC . B
// free space, ESC . O status, ESC . L buffer size, ESC . E error), its paper lever and view
// button, and XON/XOFF when it is set to that handshake. Time is given by the caller in
// microseconds, so the same model runs in virtual time and in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hpglsend {

struct PlotterModelOptions {
  std::size_t buffer_bytes = 1024;
  double drain_bytes_per_s = 2000;
  /// The plotter sends XOFF when its free space falls below `xoff_free_bytes` and XON once
  /// its buffer holds no more than `xon_fill_bytes`.
  bool xon_xoff = false;
  std::size_t xoff_free_bytes = 256;
  std::size_t xon_fill_bytes = 256;
};

class PlotterModel {
 public:
  explicit PlotterModel(const PlotterModelOptions& options) : options_(options) {}

  /// Bytes arriving from the sender at `now_us`.
  void Receive(std::string_view bytes, std::uint64_t now_us);
  /// What the plotter has to send by `now_us` (answers, XON, XOFF), taken from it.
  std::string TakeOutput(std::uint64_t now_us);
  /// Empties the buffer at the plotter's pace up to `now_us`.
  void Advance(std::uint64_t now_us);

  void SetPaperLever(bool raised) { lever_raised_ = raised; }
  void SetViewPressed(bool pressed) { view_pressed_ = pressed; }
  /// From now on the plotter answers no query.
  void StopAnswering() { answering_ = false; }
  /// Sends XOFF and holds it until `Release`; the automatic XON waits for the release.
  void HoldXoff();
  void ReleaseXoff();

  /// Everything that arrived except the queries the plotter answered.
  const std::string& Data() const { return data_; }
  std::size_t Fill() const { return fill_; }
  std::size_t MaxFill() const { return max_fill_; }
  /// Bytes that arrived while the buffer was full, outside an XOFF (they would be lost).
  std::size_t OverflowBytes() const { return overflow_bytes_; }
  /// Bytes that arrived while an XOFF was in force, and how often XOFF was sent.
  std::size_t BytesUnderXoff() const { return bytes_under_xoff_; }
  int XoffCount() const { return xoff_count_; }
  bool XoffInForce() const { return xoff_sent_; }
  int QueriesAnswered() const { return queries_answered_; }

 private:
  enum class Parse : std::uint8_t { kData, kEscape, kEscapeDot, kEscapeParameters };

  void Byte(char byte);
  void Answer(char query);
  void Buffer(char byte);
  void UpdateXonXoff();

  PlotterModelOptions options_;
  Parse parse_ = Parse::kData;
  std::string data_;
  std::string output_;
  std::size_t fill_ = 0;
  std::size_t max_fill_ = 0;
  std::size_t overflow_bytes_ = 0;
  std::size_t bytes_under_xoff_ = 0;
  double drained_carry_ = 0;
  std::uint64_t last_us_ = 0;
  bool started_ = false;
  bool lever_raised_ = false;
  bool view_pressed_ = false;
  bool answering_ = true;
  bool xoff_sent_ = false;
  bool xoff_held_ = false;
  int xoff_count_ = 0;
  int queries_answered_ = 0;
};

}  // namespace hpglsend
