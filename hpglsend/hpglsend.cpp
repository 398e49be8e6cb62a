// The command line, the plot inputs and the send loop of hpglsend.
#include "hpglsend/hpglsend.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "hpglsend/flow_control.h"
#include "hpglsend/instruction_splitter.h"
#include "hpglsend/plot_state.h"
#include "hpglsend/progress.h"

namespace hpglsend {
namespace {

using platform::FlowControl;
using platform::Parity;

constexpr std::size_t kReadBlockBytes = 1 << 16;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

constexpr std::string_view kUsage = "Usage: hpglsend [OPTIONS] DEVICE PLOTFILE...\n";
constexpr std::string_view kTryHelp = "Try 'hpglsend --help' for more information.\n";
constexpr std::string_view kVersion = "hpglsend 1.0\n";
constexpr std::string_view kHelp =
    "Sends HP-GL plot files to a pen plotter on the serial device DEVICE, one after the\n"
    "other, paced so that the plotter's buffer never overflows. A PLOTFILE of - is read from\n"
    "standard input.\n"
    "\n"
    "Options:\n"
    "  --baud=N           line speed in baud (default 9600)\n"
    "  --parity=none|even|odd\n"
    "                     parity (default none)\n"
    "  --stop-bits=1|2    stop bits (default 1); data bits are always 8\n"
    "  --flow=query|xonxoff|rtscts|none\n"
    "                     query: ask the plotter for its free buffer space (ESC . B) before\n"
    "                            every block; works with any cable (default)\n"
    "                     xonxoff: the plotter stops the line with XOFF and frees it with XON\n"
    "                     rtscts: the plotter stops the line with its CTS signal\n"
    "                     none: no pacing, for plotters with a large buffer\n"
    "  --from=N           start at instruction N, after an interruption: the plotter is\n"
    "                     initialised and given the pen and label settings in force at N\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Ctrl-C stops at the end of the instruction being sent and lifts the pen; a second\n"
    "Ctrl-C stops at once. The message tells the --from=N that goes on from there.\n"
    "\n"
    "Exit status: 0 all sent (with --flow=query: and taken by the plotter), 1 device,\n"
    "plotter or file error, 2 wrong usage, 130 stopped by Ctrl-C.\n";

// Accepts 1 to 18 decimal digits and nothing else, no sign or space. The largest,
// 999999999999999999, is below 2^64, so the loop needs no overflow check. On failure `value` may
// hold a part: "12x" leaves 12.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// The value stays 64 bits wide for the comparison: 4294976896 is 2^32 + 9600 and would pass as
// 9600 if it were cut to 32 bits first.
bool Contains(std::span<const std::uint32_t> values, std::uint64_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

std::string BaudList() {
  std::string list;
  for (const std::uint32_t baud : platform::kStandardBauds) {
    if (!list.empty()) list += ", ";
    list += std::to_string(baud);
  }
  return list;
}

// Takes one option with its value; an error text when it is wrong.
std::optional<std::string> TakeOption(std::string_view name, std::string_view value,
                                      Options& options) {
  const std::string shown = "--" + std::string(name) + "=" + std::string(value);
  if (name == "baud") {
    std::uint64_t baud = 0;
    if (!ParseNumber(value, baud) || !Contains(platform::kStandardBauds, baud)) {
      return shown + ": not a speed a serial line can be set to (" + BaudList() + ")";
    }
    options.settings.baud = static_cast<std::uint32_t>(baud);
  } else if (name == "parity") {
    if (value == "none") {
      options.settings.parity = Parity::kNone;
    } else if (value == "even") {
      options.settings.parity = Parity::kEven;
    } else if (value == "odd") {
      options.settings.parity = Parity::kOdd;
    } else {
      return shown + ": the parity is none, even or odd";
    }
  } else if (name == "stop-bits") {
    if (value != "1" && value != "2") return shown + ": the stop bits are 1 or 2";
    options.settings.stop_bits = value == "1" ? 1 : 2;
  } else if (name == "flow") {
    if (value == "query") {
      options.settings.flow = FlowControl::kQuery;
    } else if (value == "xonxoff") {
      options.settings.flow = FlowControl::kXonXoff;
    } else if (value == "rtscts") {
      options.settings.flow = FlowControl::kRtsCts;
    } else if (value == "none") {
      options.settings.flow = FlowControl::kNone;
    } else {
      return shown + ": the flow control is query, xonxoff, rtscts or none";
    }
  } else if (name == "from") {
    std::uint64_t from = 0;
    if (!ParseNumber(value, from) || from == 0) {
      return shown + ": the instruction to start at is a number from 1 on";
    }
    options.from = from;
  }
  return std::nullopt;
}

// Must list the names TakeOption has a branch for. A name added here alone would be accepted with
// its value and change nothing, since TakeOption ends in nullopt for names it does not know.
bool TakesValue(std::string_view name) {
  return name == "baud" || name == "parity" || name == "stop-bits" || name == "flow" ||
         name == "from";
}

std::string ErrorText(int error_number) { return std::strerror(error_number); }

// The send loop's state: where it is in the plot, what it knows of the plotter.
class Sender {
 public:
  // The members are made in the order they are declared. link_ gets progress_ as its observer, so
  // progress_ comes first; its position callback reads link_, so Progress must not call it while
  // being constructed. The callbacks hold `this`: a Sender must stay where it was built.
  Sender(const Options& options, platform::SerialLine& line, std::ostream& err, bool terminal,
         std::uint64_t total_bytes)
      : options_(options),
        line_(line),
        progress_(
            err, terminal, total_bytes, [this] { return Position(); },
            [this] { return line_.NowMs(); }),
        link_(MakeLink(options.settings.flow, line, progress_)) {}

  // Reads each input to its end and feeds the splitter, which hands instructions to Take; a false
  // from Take ends the run through Stopped. Splitter and counters run on across the files, so
  // --from counts through all of them and the splitter's Finish comes once, after the last.
  int Run(std::vector<PlotInput>& inputs) {
    const auto on_instruction = [this](const Instruction& instruction) {
      return Take(instruction);
    };
    std::vector<char> block(kReadBlockBytes);
    for (PlotInput& input : inputs) {
      name_ = input.name;
      for (;;) {
        // read() rather than fread(): a pipe's bytes are sent as they come, not once a
        // whole block has gathered.
        const ssize_t got = read(fileno(input.file), block.data(), block.size());
        if (got > 0) {
          const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
          if (!splitter_.Feed(bytes, on_instruction)) return Stopped();
          continue;
        }
        if (got == 0) break;
        // A stop signal interrupts a read from a pipe or terminal that waits for more of the
        // plot: everything whole has been sent, so the stop comes now.
        if (line_.StopRequests() > 0) {
          progress_.OnStopRequested();
          stop_ = true;
          return Interrupted();
        }
        if (errno == EINTR) continue;
        progress_.Say("hpglsend: cannot read '" + input.name + "': " + ErrorText(errno));
        return kExitError;
      }
    }
    if (!splitter_.Finish(on_instruction)) return Stopped();
    // No instruction reached `from`: with --from=500 and a plot of 320 instructions, index_ stands
    // at 320 and nothing went to the link.
    if (!started_) {
      progress_.Say("hpglsend: --from=" + std::to_string(options_.from) + ": the plot has only " +
                    std::to_string(index_) + " instructions");
      return kExitUsage;
    }
    const LinkOutcome finished = link_->Finish();
    progress_.PageSent(pages_.Page(), page_first_, index_);
    // Taken before Failed, whose message would name a --from to go on with, though nothing is left
    // to send.
    if (finished.error == LinkError::kStoppedAtOnce) {
      progress_.Say(
          "hpglsend: stopped while waiting for the plotter; all of the plot was sent");
      return kExitInterrupted;
    }
    if (!finished.Ok()) return Failed(finished);
    progress_.Close();
    return kExitDone;
  }

 private:
  // Takes one instruction in a fixed order: count, page, stop request, skipping up to `from`,
  // preamble, flow bytes, sending. False ends the run, and stop_, forbidden_ or outcome_ then
  // tells Stopped why. Text of kind kNone is passed on but gets no number, so it does not shift
  // the numbers used by --from and the messages.
  bool Take(const Instruction& instruction) {
    if (instruction.kind != InstructionKind::kNone) ++index_;
    const int page_before = pages_.Page();
    // Apply stands first in the condition because it must run for skipped instructions too, or the
    // page number would be wrong after --from. When instruction 120 opens a page, the one before
    // ended at 119 and page_first_ becomes 120.
    if (pages_.Apply(instruction) && started_) {
      progress_.PageSent(page_before, page_first_, index_ - 1);
      page_first_ = index_;
    }
    // Looked at before sending, so a first stop request takes effect between two instructions.
    // index_ already counts the one that is not sent.
    if (line_.StopRequests() > 0) {
      progress_.OnStopRequested();
      stop_ = true;
      return false;
    }
    // Skipped text still counts as bytes and still reaches resume_, which builds the preamble from
    // it. With 5000 of 20000 bytes skipped, the position starts at a quarter of the plot.
    if (index_ < options_.from) {
      resume_.Apply(instruction);
      skipped_bytes_ += instruction.text.size();
      return true;
    }
    if (!started_) {
      started_ = true;
      page_first_ = index_;
      if (options_.from > 1) {
        const std::string preamble = resume_.Preamble();
        // Set before Send, as the position may be asked for while the preamble goes out, and its
        // bytes are not part of the plot.
        preamble_bytes_ = preamble.size();
        progress_.At(name_, index_, pages_.Page());
        outcome_ = link_->Send(preamble, Answer::kNone);
        if (!outcome_.Ok()) return false;
      }
    }
    if (options_.settings.flow == FlowControl::kXonXoff) {
      const std::size_t at = instruction.text.find_first_of(std::string_view("\x11\x13", 2));
      if (at != std::string::npos) {
        forbidden_ = instruction.text[at];
        // Nothing of this instruction has been handed over yet, so the byte lies `at` places after
        // all that was. With 1000 bytes skipped, 540 written of which 40 are preamble, and `at` 3,
        // it is byte 1503, counted from 0.
        forbidden_at_ = skipped_bytes_ + link_->PlotBytesWritten() - preamble_bytes_ + at;
        return false;
      }
    }
    progress_.At(name_, index_, pages_.Page());
    // The kind decides how long an answer may take: kAtOnce for an output instruction could give
    // up while the plotter is still drawing what came before.
    const Answer answer = !instruction.expects_answer ? Answer::kNone
                          : instruction.kind == InstructionKind::kDeviceControl
                              ? Answer::kAtOnce
                              : Answer::kWhenDrawn;
    outcome_ = link_->Send(instruction.text, answer);
    if (!outcome_.Ok()) return false;
    sent_index_ = index_;
    return true;
  }

  // The plot's bytes that have left the computer, counted from the start of the first file.
  std::uint64_t Position() {
    // Until the preamble is through, the plot has not moved: 25 bytes sent of a 40-byte preamble
    // give skipped_bytes_ alone, where a plain subtraction would wrap around to nearly 2^64.
    const std::uint64_t sent = link_->PlotBytesSent();
    return skipped_bytes_ + (sent > preamble_bytes_ ? sent - preamble_bytes_ : 0);
  }

  // Finds out why Take returned false. outcome_ comes last because a stop or a forbidden byte
  // leaves it at the success of an earlier Send, which Failed would turn into exit code 0.
  int Stopped() {
    if (stop_) return Interrupted();
    if (forbidden_ != 0) {
      progress_.Say(std::string("hpglsend: ") + name_ + ": the byte " +
                    (forbidden_ == kXoff ? "0x13 (XOFF)" : "0x11 (XON)") + " at byte " +
                    std::to_string(forbidden_at_) + " of the plot (instruction " +
                    std::to_string(index_) +
                    ") would be taken for flow control under --flow=xonxoff; send it with "
                    "--flow=query or --flow=rtscts");
      // The pen is lifted as for a stop, but the exit code is 1 and no --from is offered, as the
      // same byte would be met again.
      return Interrupted(kExitError);
    }
    return Failed(outcome_);
  }

  // Lifts the pen after the last whole instruction and waits for that to leave.
  int Interrupted(int exit_code = kExitInterrupted) {
    if (!started_ || sent_index_ == 0) {
      if (exit_code == kExitInterrupted) progress_.Say("hpglsend: stopped; nothing was sent");
      return exit_code;
    }
    LinkOutcome lifted = link_->Send("PU;", Answer::kNone);
    // Drain waits only for the bytes to leave the computer; Finish would, in query mode, wait
    // until the plotter has emptied its buffer.
    if (lifted.Ok()) lifted = link_->Drain();
    if (lifted.error == LinkError::kStoppedAtOnce) return Failed(lifted);
    if (!lifted.Ok()) return Failed(lifted);
    if (exit_code == kExitInterrupted) {
      progress_.Say("hpglsend: stopped after instruction " + std::to_string(sent_index_) +
                    " (page " + std::to_string(pages_.Page()) + "); the pen is up. To go on: " +
                    "hpglsend --from=" + std::to_string(sent_index_ + 1) + " ...");
    }
    return exit_code;
  }

  // Turns a link error into a message and an exit code. Errors that point to the cable or the
  // settings show the line settings and likely causes; a plot cut off on its way shows how far it
  // came and the --from to go on with.
  int Failed(const LinkOutcome& outcome) {
    const std::string& device = options_.device;
    const std::string line_text = std::to_string(options_.settings.baud) + " baud, " +
                                  FrameText(options_.settings) +
                                  ", --flow=" + std::string(FlowName(options_.settings.flow));
    const std::string causes =
        "check the cable (most plotters need a null-modem cable) and that the plotter is on, "
        "that its baud rate and data format match (--baud, --parity, --stop-bits), and its "
        "handshake (--flow)";
    switch (outcome.error) {
      case LinkError::kNone:
        return kExitDone;
      // Names index_, not the number after it: the instruction may have gone out in part and is
      // sent again from its start. Cut off in 812, the plot goes on with --from=812.
      case LinkError::kStoppedAtOnce:
        progress_.Say("hpglsend: stopped at once, in instruction " + std::to_string(index_) +
                      " at byte " + std::to_string(Position()) + " of the plot; to go on: " +
                      "hpglsend --from=" + std::to_string(index_) + " ...");
        return kExitInterrupted;
      case LinkError::kNoAnswer:
        progress_.Say("hpglsend: the plotter on " + device + " does not answer (" + line_text +
                      "): " + causes);
        return kExitError;
      case LinkError::kBadAnswer:
        progress_.Say("hpglsend: the plotter on " + device + " answers '" + outcome.answer +
                      "', not a number (" + line_text + "): " + causes);
        return kExitError;
      case LinkError::kNeverTaken:
        progress_.Say("hpglsend: the line to " + device + " lets no data go (" + line_text +
                      "): " + causes);
        return kExitError;
      case LinkError::kGone:
        progress_.Say("hpglsend: " + device + ": the device is gone (" +
                      ErrorText(outcome.error_number) + ") at byte " +
                      std::to_string(Position()) + " of the plot, in instruction " +
                      std::to_string(index_) + " (page " + std::to_string(pages_.Page()) +
                      "); to go on: hpglsend --from=" + std::to_string(index_) + " ...");
        return kExitError;
    }
    // The switch has no default, so a compiler can warn of a LinkError without a case; such a
    // value ends here as an error.
    return kExitError;
  }

  const Options& options_;
  platform::SerialLine& line_;
  Progress progress_;
  std::unique_ptr<Link> link_;
  InstructionSplitter splitter_;
  PageCounter pages_;
  ResumeState resume_;
  std::string name_;
  std::uint64_t index_ = 0;       // the instruction being taken, from 1
  std::uint64_t sent_index_ = 0;  // the last instruction sent whole
  std::uint64_t page_first_ = 1;
  std::uint64_t skipped_bytes_ = 0;
  std::uint64_t preamble_bytes_ = 0;
  bool started_ = false;
  bool stop_ = false;
  // The XON or XOFF byte that ended the run; 0, which is neither, means none was found.
  char forbidden_ = 0;
  std::uint64_t forbidden_at_ = 0;
  LinkOutcome outcome_;
};

}  // namespace

// Starts from kUsageError, so an early return for an error needs only its text, and kSend is set
// once all checks have passed. Arguments are taken from the left: --help before a wrong option
// shows the help, after it the error.
CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  std::vector<std::string_view> operands;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      result.action = CommandLine::Action::kHelp;
      return result;
    } else if (arg == "--version") {
      result.action = CommandLine::Action::kVersion;
      return result;
    } else {
      std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
      std::string_view value;
      const std::size_t equals = name.find('=');
      const bool has_value = equals != std::string_view::npos;
      if (has_value) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
      // Refuses single-dash forms such as -baud=9600, whose name alone would pass, and values on
      // options that take none, such as --help=1.
      if (!arg.starts_with("--") || !TakesValue(name)) {
        result.error = "unknown option '" + std::string(arg) + "'";
        return result;
      }
      if (!has_value) {
        if (i + 1 == args.size()) {
          result.error = "option '--" + std::string(name) + "' needs a value";
          return result;
        }
        // Takes the next argument whatever it looks like: in --baud --flow=none the value is
        // --flow=none, and TakeOption refuses it.
        value = args[++i];
      }
      if (auto error = TakeOption(name, value, result.options)) {
        result.error = *error;
        return result;
      }
    }
  }
  if (operands.size() < 2) {
    result.error = operands.empty() ? "a DEVICE and a PLOTFILE are needed" : "a PLOTFILE is needed";
    return result;
  }
  if (std::count(operands.begin() + 1, operands.end(), "-") > 1) {
    result.error = "standard input (-) can be sent only once";
    return result;
  }
  if (operands[0].empty()) {
    result.error = "the DEVICE is empty";
    return result;
  }
  result.options.device = operands[0];
  result.options.plot_files.assign(operands.begin() + 1, operands.end());
  result.action = CommandLine::Action::kSend;
  return result;
}

std::string_view UsageText() { return kUsage; }
std::string_view HelpText() { return kHelp; }
std::string_view TryHelpText() { return kTryHelp; }
std::string_view VersionText() { return kVersion; }

std::string FrameText(const platform::LineSettings& settings) {
  std::string text = std::to_string(settings.data_bits);
  text += settings.parity == Parity::kNone ? 'N' : settings.parity == Parity::kEven ? 'E' : 'O';
  text += std::to_string(settings.stop_bits);
  return text;
}

// Failed prints these as --flow= values, so they must stay the words TakeOption accepts. The views
// point to literals and stay valid.
std::string_view FlowName(FlowControl flow) {
  switch (flow) {
    case FlowControl::kQuery: return "query";
    case FlowControl::kXonXoff: return "xonxoff";
    case FlowControl::kRtsCts: return "rtscts";
    case FlowControl::kNone: return "none";
  }
  return "none";
}

bool OpenPlotInputs(const Options& options, std::vector<PlotInput>& inputs, std::ostream& err) {
  for (const std::string& name : options.plot_files) {
    PlotInput input;
    input.name = name;
    if (name == "-") {
      // owned stays false, so ClosePlotInputs leaves stdin open, and size stays 0.
      input.file = stdin;
      inputs.push_back(input);
      continue;
    }
    std::error_code error;
    // On Linux a directory can be opened for reading and fails only at the first read, when
    // sending would have begun; it is refused here instead.
    if (std::filesystem::is_directory(name, error)) {
      err << "hpglsend: cannot open '" << name << "': " << ErrorText(EISDIR) << '\n';
      ClosePlotInputs(inputs);
      return false;
    }
    input.file = std::fopen(name.c_str(), "rb");
    if (input.file == nullptr) {
      err << "hpglsend: cannot open '" << name << "': " << ErrorText(errno) << '\n';
      ClosePlotInputs(inputs);
      return false;
    }
    input.owned = true;
    if (std::filesystem::is_regular_file(name, error)) {
      input.size = std::filesystem::file_size(name, error);
      // file_size returns the largest value of its type on failure, which would otherwise pass for
      // the plot's size.
      if (error) input.size = 0;
    }
    inputs.push_back(input);
  }
  return true;
}

void ClosePlotInputs(std::vector<PlotInput>& inputs) {
  for (PlotInput& input : inputs) {
    if (input.owned) std::fclose(input.file);
  }
  // Emptied so that a second call cannot close a file twice.
  inputs.clear();
}

bool CheckForFlowBytes(std::vector<PlotInput>& inputs, std::ostream& err) {
  std::vector<char> block(kReadBlockBytes);
  for (PlotInput& input : inputs) {
    if (input.size == 0) continue;
    std::uint64_t offset = 0;
    for (;;) {
      const std::size_t n = std::fread(block.data(), 1, block.size(), input.file);
      const auto found = std::find_if(block.begin(), block.begin() + static_cast<long>(n),
                                      [](char c) { return c == kXon || c == kXoff; });
      if (found != block.begin() + static_cast<long>(n)) {
        // Counted from 0 within this file, where Take counts through all files: index 10 in the
        // second block is byte 65546.
        err << "hpglsend: " << input.name << ": the byte "
            << (*found == kXoff ? "0x13 (XOFF)" : "0x11 (XON)") << " at byte "
            << offset + static_cast<std::uint64_t>(found - block.begin())
            << " would be taken for flow control under --flow=xonxoff; send it with "
               "--flow=query or --flow=rtscts\n";
        return false;
      }
      offset += n;
      // A short block is the end. A file of exactly 65536 bytes takes a second round with n = 0,
      // where the empty range finds nothing.
      if (n < block.size()) break;
    }
    std::rewind(input.file);
  }
  return true;
}

int SendPlot(const Options& options, std::vector<PlotInput>& inputs, platform::SerialLine& line,
             std::ostream& err, bool err_is_terminal) {
  std::uint64_t total_bytes = 0;
  for (const PlotInput& input : inputs) {
    if (input.size == 0 && input.file == stdin) {
      // Sizes already added are dropped, as one unknown part makes the total unknown: a 5000-byte
      // file followed by - gives 0.
      total_bytes = 0;  // the share of the plot is not known
      break;
    }
    total_bytes += input.size;
  }
  Sender sender(options, line, err, err_is_terminal, total_bytes);
  return sender.Run(inputs);
}

}  // namespace hpglsend
