// For unit tests: the plotter model at the far end of a fake serial line, in virtual time.
// It plays the driver's part too: in XON/XOFF mode the line takes nothing while the model's
// XOFF is in force. Events (paper lever, silence, unplugging) happen at set virtual times.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "hpglsend/plotter_model.h"
#include "platform/fakes/fake_serial_line.h"

namespace hpglsend {

class ModelPeer : public platform::fake::LinePeer {
 public:
  explicit ModelPeer(const PlotterModelOptions& options, bool driver_xon_xoff = false)
      : model(options), driver_xon_xoff_(driver_xon_xoff) {}

  /// Runs `event` on the model once the virtual time reaches `at_ms`.
  void At(std::uint64_t at_ms, std::function<void(ModelPeer&)> event) {
    events_.emplace(at_ms, std::move(event));
  }

  std::size_t Room(std::uint64_t now_ms) override {
    Step(now_ms);
    TakeFlowBytes(now_ms);
    return held_ ? 0 : SIZE_MAX;
  }
  void Receive(std::string_view bytes, std::uint64_t now_ms) override {
    Step(now_ms);
    model.Receive(bytes, now_ms * 1000);
    TakeFlowBytes(now_ms);
  }
  std::string TakeOutput(std::uint64_t now_ms) override {
    Step(now_ms);
    TakeFlowBytes(now_ms);
    std::string out;
    out.swap(output_);
    if (garbled && !out.empty()) out = "\xf8\x80\x0f\r";
    return out;
  }
  bool Gone(std::uint64_t now_ms) override {
    Step(now_ms);
    return gone;
  }

  PlotterModel model;
  bool gone = false;
  bool garbled = false;  // answers come as a wrong baud rate shows them

 private:
  void Step(std::uint64_t now_ms) {
    while (!events_.empty() && events_.begin()->first <= now_ms) {
      auto event = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      event(*this);
    }
  }
  // The driver takes XON and XOFF out of what arrives, and holds or frees the line.
  void TakeFlowBytes(std::uint64_t now_ms) {
    for (const char c : model.TakeOutput(now_ms * 1000)) {
      if (driver_xon_xoff_ && (c == 0x11 || c == 0x13)) {
        held_ = c == 0x13;
      } else {
        output_ += c;
      }
    }
  }

  bool driver_xon_xoff_;
  bool held_ = false;
  std::string output_;
  std::multimap<std::uint64_t, std::function<void(ModelPeer&)>> events_;
};

}  // namespace hpglsend
