/*
 * Runs the links that MakeLink returns against a model plotter on a fake serial line, so that
 * pacing, pauses and failures can be checked on the line's own clock. Rig builds peer, line,
 * observer and link; its SendAll feeds a plot through Send in small pieces and ends with Finish.
 * Events such as a raised paper lever are set up beforehand for a given millisecond. The tests
 * then compare outcomes, received bytes, elapsed time or the pauses the observer noted.
 */
#include "hpglsend/flow_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hpglsend/model_peer.h"

namespace hpglsend {
namespace {

using platform::FlowControl;

// Keeps pauses and resumptions in one list, so a test compares their order and number as well as
// their text. Written blocks and stop requests leave no trace in it.
class RecordingObserver : public LinkObserver {
 public:
  void OnWritten() override {}
  void OnPause(std::string_view reason) override { events.push_back("paused: " + std::string(reason)); }
  void OnResume() override { events.emplace_back("going on"); }
  void OnStopRequested() override {}
  std::vector<std::string> events;
};

// A plot of `n` bytes, lines of statplot's shape.
std::string Plot(std::size_t n) {
  std::string plot;
  // Each turn adds at least 15 bytes, so Plot(100) stops after seven turns at 105 bytes and is cut
  // back to 100, which drops the last PD; with its line end.
  for (int i = 0; plot.size() < n; ++i) plot += "PA" + std::to_string(i % 7923) + ",400;\r\nPD;\r\n";
  plot.resize(n);
  return plot;
}

// A full buffer drains in about half a second (1024 / 2000), well below the 2 s after which a held
// line is reported, so ordinary filling gives no events.
PlotterModelOptions Options(bool xon_xoff = false) {
  PlotterModelOptions options;
  options.buffer_bytes = 1024;
  options.drain_bytes_per_s = 2000;
  options.xon_xoff = xon_xoff;
  return options;
}

struct Rig {
  explicit Rig(FlowControl flow, bool xon_xoff = false)
      : peer(Options(xon_xoff), xon_xoff), line(peer), link(MakeLink(flow, line, observer)) {}
  LinkOutcome SendAll(std::string_view plot) {
    // In pieces the size of instructions, as the sender hands them over.
    for (std::size_t at = 0; at < plot.size(); at += 13) {
      if (LinkOutcome sent = link->Send(plot.substr(at, 13), Answer::kNone); !sent.Ok()) {
        return sent;
      }
    }
    return link->Finish();
  }
  // Declaration order is construction order: line needs peer, and link needs line and observer, so
  // link comes last and is destroyed first.
  ModelPeer peer;
  platform::fake::FakeSerialLine line;
  RecordingObserver observer;
  std::unique_ptr<Link> link;
};

TEST(FlowControlTest, QueryModeNeverSendsPastTheFreeSpaceAndWaitsForAnEmptyBuffer) {
  Rig rig(FlowControl::kQuery);
  const std::string plot = Plot(20000);
  ASSERT_TRUE(rig.SendAll(plot).Ok());
  EXPECT_EQ(rig.peer.model.Data(), plot);
  EXPECT_EQ(rig.peer.model.OverflowBytes(), 0u);
  EXPECT_GT(rig.peer.model.MaxFill(), 1024u * 3 / 4);  // the buffer was used, not trickled
  EXPECT_EQ(rig.peer.model.Fill(), 0u);                // Finish waited for the plotter
  // 20,000 bytes at 2,000 bytes a second: the pace is the plotter's.
  EXPECT_GE(rig.line.now_ms, 9000u);
  EXPECT_LE(rig.line.now_ms, 11000u);
  EXPECT_TRUE(rig.observer.events.empty());
}

TEST(FlowControlTest, QueryModeWaitsWhileThePaperLeverIsUpOrViewIsPressed) {
  Rig rig(FlowControl::kQuery);
  rig.peer.At(1000, [](ModelPeer& p) { p.model.SetPaperLever(true); });
  rig.peer.At(4000, [](ModelPeer& p) { p.model.SetPaperLever(false); });
  rig.peer.At(6000, [](ModelPeer& p) { p.model.SetViewPressed(true); });
  rig.peer.At(7000, [](ModelPeer& p) { p.model.SetViewPressed(false); });
  const std::string plot = Plot(20000);
  ASSERT_TRUE(rig.SendAll(plot).Ok());
  EXPECT_EQ(rig.peer.model.Data(), plot);
  EXPECT_EQ(rig.peer.model.OverflowBytes(), 0u);
  EXPECT_EQ(rig.observer.events,
            (std::vector<std::string>{"paused: paper lever raised", "going on",
                                      "paused: view button pressed", "going on"}));
  EXPECT_GE(rig.line.now_ms, 13000u);  // four seconds of pause added to the ten of drawing
}

TEST(FlowControlTest, QueryModeDropsTheAnswersToThePlotsOwnRequests) {
  Rig rig(FlowControl::kQuery);
  ASSERT_TRUE(rig.link->Send("IN;", Answer::kNone).Ok());
  // The answers to both requests must be gone before the plot starts, or the next buffer query
  // would read one of them as its free space.
  ASSERT_TRUE(rig.link->Send("\x1b.B", Answer::kAtOnce).Ok());
  ASSERT_TRUE(rig.link->Send("\x1b.O", Answer::kAtOnce).Ok());
  const std::string plot = Plot(5000);
  ASSERT_TRUE(rig.SendAll(plot).Ok());
  EXPECT_EQ(rig.peer.model.Data(), "IN;" + plot);
  EXPECT_EQ(rig.peer.model.OverflowBytes(), 0u);
}

TEST(FlowControlTest, QueryModeErrors) {
  {
    SCOPED_TRACE("the plotter stops answering");
    Rig rig(FlowControl::kQuery);
    rig.peer.At(3000, [](ModelPeer& p) { p.model.StopAnswering(); });
    const LinkOutcome outcome = rig.SendAll(Plot(20000));
    EXPECT_EQ(outcome.error, LinkError::kNoAnswer);
    // Silence starts at 3000 ms, and a query sent just after may wait its 2000 ms; another 300 ms
    // are allowed for the steps in between, 5300 in all.
    EXPECT_LE(rig.line.now_ms, 3000u + kAnswerTimeoutMs + 300);
  }
  {
    SCOPED_TRACE("answers at a wrong baud rate");
    Rig rig(FlowControl::kQuery);
    rig.peer.garbled = true;
    const LinkOutcome outcome = rig.SendAll(Plot(100));
    EXPECT_EQ(outcome.error, LinkError::kBadAnswer);
    EXPECT_EQ(outcome.answer, "\xf8\x80\x0f");
  }
  {
    SCOPED_TRACE("the device is unplugged");
    Rig rig(FlowControl::kQuery);
    rig.peer.At(2000, [](ModelPeer& p) { p.gone = true; });
    const LinkOutcome outcome = rig.SendAll(Plot(20000));
    EXPECT_EQ(outcome.error, LinkError::kGone);
    EXPECT_EQ(outcome.error_number, EIO);
  }
  {
    SCOPED_TRACE("a second Ctrl-C while the lever is up");
    Rig rig(FlowControl::kQuery);
    rig.peer.model.SetPaperLever(true);
    // Both requests are there at 500 ms and a pause is polled every 250 ms, so the end must come
    // by 750 ms.
    rig.line.stop_at_ms = 500;
    rig.line.stop_to = 2;
    const LinkOutcome outcome = rig.SendAll(Plot(20000));
    EXPECT_EQ(outcome.error, LinkError::kStoppedAtOnce);
    EXPECT_LE(rig.line.now_ms, 500u + kPausePollMs);
  }
}

TEST(FlowControlTest, XonXoffModeKeepsTheLineQuietWhileXoffHolds) {
  Rig rig(FlowControl::kXonXoff, true);
  rig.line.max_write_bytes = 1;  // a line without bytes in flight: XOFF holds at once
  const std::string plot = Plot(20000);
  ASSERT_TRUE(rig.SendAll(plot).Ok());
  EXPECT_EQ(rig.peer.model.Data(), plot);
  EXPECT_GT(rig.peer.model.XoffCount(), 5);
  EXPECT_EQ(rig.peer.model.BytesUnderXoff(), 0u);
  EXPECT_EQ(rig.peer.model.OverflowBytes(), 0u);
  // Held for more than 2 s at a time, the line is reported as paused.
  Rig slow(FlowControl::kXonXoff, true);
  slow.peer.At(1000, [](ModelPeer& p) { p.model.HoldXoff(); });
  slow.peer.At(5000, [](ModelPeer& p) { p.model.ReleaseXoff(); });
  ASSERT_TRUE(slow.SendAll(plot).Ok());
  EXPECT_EQ(slow.peer.model.Data(), plot);
  EXPECT_EQ(slow.observer.events,
            (std::vector<std::string>{"paused: the plotter holds the line (XOFF)", "going on"}));
}

TEST(FlowControlTest, ADeviceGoneBeforeItsQueueWasSentIsNoSuccess) {
  Rig rig(FlowControl::kXonXoff, true);
  ASSERT_TRUE(rig.link->Send(Plot(100), Answer::kNone).Ok());
  // Send has only handed the bytes to the line; the loss must come out in Finish, which waits for
  // them to leave.
  rig.peer.gone = true;
  EXPECT_EQ(rig.link->Finish().error, LinkError::kGone);
}

TEST(FlowControlTest, ALineThatNeverLetsAByteGoIsAnError) {
  Rig rig(FlowControl::kXonXoff, true);
  // In the XON/XOFF test bytes had moved before the hold, which made it a pause. Here none ever
  // leaves, so the same 2 s end in an error.
  rig.peer.model.HoldXoff();
  const LinkOutcome outcome = rig.SendAll(Plot(100));
  EXPECT_EQ(outcome.error, LinkError::kNeverTaken);
  EXPECT_LE(rig.line.now_ms, kAnswerTimeoutMs + 10);
}

}  // namespace
}  // namespace hpglsend
