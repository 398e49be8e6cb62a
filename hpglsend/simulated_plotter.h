// The plotter model on a pseudo-terminal, for tests of the built program: the sender opens
// DevicePath() as it would open a USB serial adapter. A thread feeds what arrives to the model
// at real time and sends back its answers. The tests can raise the paper lever, hold XOFF,
// silence the plotter or make the device vanish, and wait for what has arrived.
//
// A pseudo-terminal has no wire: bytes written before an XOFF took effect are already on
// their way. The terminal's packet mode tells when the sender's side stopped (XOFF taken)
// and started again, so the report can tell bytes in flight from a line that was not quiet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hpglsend/plotter_model.h"

namespace hpglsend {

struct SimulatorReport {
  std::string data;  // what arrived, without the queries answered
  std::size_t max_fill = 0;
  std::size_t overflow_bytes = 0;
  int xoff_count = 0;
  int queries_answered = 0;
  /// The sender's side took the last XOFF (its output stopped), and has not started again.
  bool stopped = false;
  /// The sender's side started again while an XOFF was in force and its XON/XOFF handshake
  /// on, without an XON: the line was not kept quiet.
  int starts_without_xon = 0;
  /// The most bytes that arrived while an XOFF was in force after the sender's side had
  /// stopped: what was already in the terminal's buffers.
  std::size_t most_bytes_after_stop = 0;
  /// The sender's side turned XON/XOFF on at some time, and it is off again.
  bool xon_xoff_was_on = false;
  bool xon_xoff_on = false;
};

class SimulatedPlotter {
 public:
  explicit SimulatedPlotter(const PlotterModelOptions& options);
  ~SimulatedPlotter();
  SimulatedPlotter(const SimulatedPlotter&) = delete;
  SimulatedPlotter& operator=(const SimulatedPlotter&) = delete;

  /// Empty when the pseudo-terminal could not be made.
  const std::string& DevicePath() const { return path_; }

  void SetPaperLever(bool raised);
  void StopAnswering();
  void HoldXoff();
  void ReleaseXoff();
  /// The device disappears, as an unplugged USB adapter does.
  void Vanish();

  SimulatorReport Report();
  /// Waits until `condition` holds, at most `deadline_s` seconds; false if it never did.
  bool WaitUntil(const std::function<bool(const SimulatorReport&)>& condition,
                 int deadline_s = 60);
  /// The device's terminal settings are those it had before the sender opened it.
  bool SettingsAsAtStart();

 private:
  struct Terminal;
  void Run();
  void Wake();
  std::uint64_t NowUs() const;

  std::unique_ptr<Terminal> terminal_;
  std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  PlotterModel model_;
  SimulatorReport report_;
  std::size_t bytes_after_stop_ = 0;
  bool xon_since_start_ = false;
  std::string unsent_;
  bool running_ = true;
  bool vanished_ = false;
  std::thread thread_;
};

}  // namespace hpglsend
