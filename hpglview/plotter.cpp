// The HP-GL reader is a byte-driven state machine, so input can arrive in pieces of any
// size and nothing but the current instruction and the current label run is held.
#include "hpglview/plotter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace hpglview {
namespace {

constexpr unsigned char kEtx = 0x03;
constexpr unsigned char kEscapeByte = 0x1B;
constexpr double kDefaultWidthMm = 0.35;
constexpr double kUnitsPerCm = 10 * kUnitsPerMm;
// Relative character size after IN and DF, in per cent of P2 - P1.
constexpr double kDefaultRelativeWidth = 0.75;
constexpr double kDefaultRelativeHeight = 1.5;
// P1 and P2 after IN: a plotter loaded with an ISO A4 sheet, long side along x.
constexpr Point kDefaultP1{603, 521};
constexpr Point kDefaultP2{10603, 7721};
constexpr double kDefaultChordDeg = 5;
// A long label is drawn in pieces, so an unterminated one cannot take up memory.
constexpr std::size_t kMaxRunBytes = 4096;

constexpr int Code(char a, char b) { return (a - 'A') * 26 + (b - 'A'); }
constexpr int Code(const char (&m)[3]) { return Code(m[0], m[1]); }

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
char Upper(unsigned char c) { return static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c); }
double Clamp(double v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }
Point Clamp(Point p) { return {Clamp(p.x), Clamp(p.y)}; }
double Radians(double deg) { return deg * std::numbers::pi / 180.0; }

// Instructions that change nothing on the paper (speed, force, status queries, ...).
bool HasNoVisibleEffect(int code) {
  switch (code) {
    case Code("VS"):
    case Code("FS"):
    case Code("AS"):
    case Code("IM"):
    case Code("OA"):
    case Code("OC"):
    case Code("OD"):
    case Code("OE"):
    case Code("OF"):
    case Code("OH"):
    case Code("OI"):
    case Code("OO"):
    case Code("OP"):
    case Code("OS"):
    case Code("OW"):
    case Code("BP"):
    case Code("NR"):
    case Code("CO"):
      return true;
    default:
      return false;
  }
}

}  // namespace

Plotter::Plotter(PlotSink& sink) : sink_(sink) { Reset(true); }

void Plotter::Reset(bool full) {
  // DF's defaults; IN adds the pen, its position and the scaling points.
  terminator_ = kEtx;
  terminator_printed_ = false;
  size_relative_ = true;
  size_w_ = kDefaultRelativeWidth;
  size_h_ = kDefaultRelativeHeight;
  direction_run_ = 1;
  direction_rise_ = 0;
  absolute_ = true;
  scaling_ = false;
  width_mm_.fill(kDefaultWidthMm);
  if (full) {
    pen_down_ = false;
    position_ = {0, 0};
    carriage_return_point_ = position_;
    p1_ = kDefaultP1;
    p2_ = kDefaultP2;
  }
}

void Plotter::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    Step(static_cast<unsigned char>(c));
    ++offset_;
  }
}

void Plotter::Finish() {
  switch (state_) {
    case State::kParameters:
      EndNumber();
      EndInstruction();
      break;
    case State::kLabel:
      // The plotter would still wait for the terminator; what arrived is drawn.
      FlushLabelRun();
      break;
    case State::kTerminatorChar:
      terminator_ = kEtx;
      break;
    default:
      break;
  }
  state_ = State::kIdle;
  EndPage();
}

void Plotter::Step(unsigned char byte) {
  // Some states end at a byte that belongs to what follows; they hand it on by looping.
  for (;;) {
    switch (state_) {
      case State::kIdle:
        if (IsLetter(byte)) {
          mnemonic_[0] = Upper(byte);
          state_ = State::kMnemonic;
        } else if (byte == kEscapeByte) {
          state_ = State::kEscape;
        }
        // Separators, line ends and stray bytes between instructions are skipped.
        return;
      case State::kMnemonic:
        if (IsLetter(byte)) {
          mnemonic_[1] = Upper(byte);
          StartInstruction();
          return;
        }
        state_ = State::kIdle;  // a lone letter is no instruction
        continue;
      case State::kParameters:
        if (IsDigit(byte) || byte == '.' || byte == '+' || byte == '-') {
          NumberByte(byte);
          return;
        }
        EndNumber();
        if (byte == ';') {
          EndInstruction();
          state_ = State::kIdle;
          return;
        }
        if (IsLetter(byte) || byte == kEscapeByte) {
          EndInstruction();
          state_ = State::kIdle;
          continue;
        }
        return;  // blank, comma, line end or anything else separates parameters
      case State::kTerminatorChar:
        if (byte == ';' || byte == 0 || byte == kEscapeByte) {
          terminator_ = kEtx;  // "DT;" restores the default terminator
          terminator_printed_ = false;
          state_ = State::kIdle;
          if (byte == ';') return;
          continue;
        }
        terminator_ = byte;
        state_ = State::kParameters;  // an optional ",mode" may follow
        return;
      case State::kLabel:
        LabelByte(byte);
        return;
      case State::kEscape:
        if (byte == '.') {
          state_ = State::kEscapeDot;
        } else if (byte == '%') {
          state_ = State::kEscapePercent;
        } else {
          state_ = State::kIdle;  // a two-byte escape such as ESC E
        }
        return;
      case State::kEscapeDot:
        state_ = State::kEscapeParameters;
        return;
      case State::kEscapeParameters:
        // Device control: ESC . letter, then optional numbers separated by ';', ended by ':'.
        if (IsDigit(byte) || byte == ';' || byte == ' ') return;
        state_ = State::kIdle;
        if (byte == ':') return;
        continue;
      case State::kEscapePercent:
        // ESC % [-]digits letter switches printer languages.
        if (IsDigit(byte) || byte == '-' || byte == '+') return;
        state_ = State::kIdle;
        return;
    }
  }
}

void Plotter::StartInstruction() {
  instruction_offset_ = offset_ - 1;
  parameter_count_ = 0;
  number_active_ = false;
  switch (Code(mnemonic_)) {
    case Code("LB"):
    case Code("WD"):
    case Code("BL"):
      label_discarded_ = Code(mnemonic_) != Code("LB");
      if (Code(mnemonic_) == Code("BL")) Warn("buffered label skipped");
      {
        const double w_units = CharWidthCm() * kUnitsPerCm;
        const double h_units = CharHeightCm() * kUnitsPerCm;
        const double angle = std::atan2(direction_rise_, direction_run_);
        column_step_ = {1.5 * w_units * std::cos(angle), 1.5 * w_units * std::sin(angle)};
        // One line is two character heights, downwards from the text's point of view.
        line_step_ = {2 * h_units * std::sin(angle), -2 * h_units * std::cos(angle)};
      }
      run_text_.clear();
      state_ = State::kLabel;
      return;
    case Code("DT"):
      state_ = State::kTerminatorChar;
      return;
    case Code("PD"):
      pen_down_ = true;
      break;
    case Code("PU"):
      pen_down_ = false;
      break;
    case Code("PA"):
      absolute_ = true;
      break;
    case Code("PR"):
      absolute_ = false;
      break;
    default:
      break;
  }
  state_ = State::kParameters;
}

void Plotter::NumberByte(unsigned char byte) {
  const bool starts_new =
      !number_active_ || byte == '+' || byte == '-' || (byte == '.' && number_has_point_);
  if (starts_new) {
    // "SI.25.25": a second point starts the second number; a sign always starts one.
    EndNumber();
    number_active_ = true;
    number_has_digits_ = false;
    number_has_point_ = false;
    number_negative_ = byte == '-';
    number_integer_ = 0;
    number_fraction_ = 0;
    number_fraction_scale_ = 1;
    if (byte == '+' || byte == '-') return;
  }
  if (byte == '.') {
    number_has_point_ = true;
    return;
  }
  const double digit = byte - '0';
  number_has_digits_ = true;
  if (number_has_point_) {
    if (number_fraction_scale_ > 1e-12) {
      number_fraction_scale_ *= 0.1;
      number_fraction_ += digit * number_fraction_scale_;
    }
  } else if (number_integer_ < 1e15) {
    number_integer_ = number_integer_ * 10 + digit;
  }
}

void Plotter::EndNumber() {
  if (!number_active_) return;
  number_active_ = false;
  if (!number_has_digits_) return;  // a lone sign or point is no number
  const double magnitude = number_integer_ + number_fraction_;
  TakeNumber(Clamp(number_negative_ ? -magnitude : magnitude));
}

void Plotter::TakeNumber(double value) {
  switch (Code(mnemonic_)) {
    case Code("PA"):
    case Code("PD"):
    case Code("PU"):
    case Code("PR"):
      // Coordinate lists of any length are drawn pair by pair as they arrive.
      parameters_[static_cast<std::size_t>(parameter_count_++)] = value;
      if (parameter_count_ == 2) {
        parameter_count_ = 0;
        const double x = parameters_[0];
        const double y = parameters_[1];
        if (absolute_) {
          MoveTo(ToPlotter(x, y));
        } else {
          const Point d = ScaleDelta(x, y);
          MoveTo({position_.x + d.x, position_.y + d.y});
        }
      }
      return;
    default:
      if (parameter_count_ < static_cast<int>(parameters_.size())) {
        parameters_[static_cast<std::size_t>(parameter_count_++)] = value;
      }
      return;
  }
}

void Plotter::EndInstruction() {
  const int n = parameter_count_;
  const auto& p = parameters_;
  switch (Code(mnemonic_)) {
    case Code("PA"):
    case Code("PD"):
    case Code("PU"):
    case Code("PR"):
      break;  // drawn while the numbers arrived; an odd last number is ignored
    case Code("IN"):
      EndPage();
      Reset(true);
      break;
    case Code("DF"):
      Reset(false);
      break;
    case Code("PG"):
      EndPage();
      break;
    case Code("SP"):
      pen_ = n == 0 ? 0 : static_cast<int>(std::clamp(p[0], 0.0, double{kMaxPen}));
      break;
    case Code("PW"):
      if (n == 0) {
        width_mm_.fill(kDefaultWidthMm);
      } else if (p[0] >= 0) {
        if (n >= 2 && p[1] >= 1 && p[1] <= kMaxPen) {
          width_mm_[static_cast<std::size_t>(p[1])] = p[0];
        } else if (n == 1) {
          width_mm_.fill(p[0]);
        }
      }
      break;
    case Code("SI"):
    case Code("SR"):
      if (n == 0) {
        size_relative_ = true;
        size_w_ = kDefaultRelativeWidth;
        size_h_ = kDefaultRelativeHeight;
      } else if (n >= 2) {
        size_relative_ = Code(mnemonic_) == Code("SR");
        size_w_ = p[0];
        size_h_ = p[1];
      }
      break;
    case Code("DI"):
    case Code("DR"):
      if (n == 0) {
        direction_run_ = 1;
        direction_rise_ = 0;
      } else if (n >= 2 && (p[0] != 0 || p[1] != 0)) {
        const bool relative = Code(mnemonic_) == Code("DR");
        direction_run_ = relative ? p[0] * (p2_.x - p1_.x) / 100 : p[0];
        direction_rise_ = relative ? p[1] * (p2_.y - p1_.y) / 100 : p[1];
        if (direction_run_ == 0 && direction_rise_ == 0) direction_run_ = 1;
      }
      break;
    case Code("DT"):
      terminator_printed_ = n >= 1 && p[0] == 0;
      break;
    case Code("EA"):
      if (n >= 2) DrawRectangle(ToPlotter(p[0], p[1]));
      break;
    case Code("ER"):
      if (n >= 2) {
        const Point d = ScaleDelta(p[0], p[1]);
        DrawRectangle({position_.x + d.x, position_.y + d.y});
      }
      break;
    case Code("CI"):
      if (n >= 1) {
        const Point r = ScaleDelta(p[0], 0);
        DrawCircle(p[0] < 0 ? -std::abs(r.x) : std::abs(r.x), n >= 2 ? p[1] : kDefaultChordDeg);
      }
      break;
    case Code("AA"):
      if (n >= 3) DrawArc(ToPlotter(p[0], p[1]), p[2], n >= 4 ? p[3] : kDefaultChordDeg);
      break;
    case Code("AR"):
      if (n >= 3) {
        const Point d = ScaleDelta(p[0], p[1]);
        DrawArc({position_.x + d.x, position_.y + d.y}, p[2], n >= 4 ? p[3] : kDefaultChordDeg);
      }
      break;
    case Code("SC"):
      if (n == 0) {
        scaling_ = false;
      } else if (n >= 4 && p[0] != p[1] && p[2] != p[3]) {
        scaling_ = true;
        scale_x_min_ = p[0];
        scale_x_max_ = p[1];
        scale_y_min_ = p[2];
        scale_y_max_ = p[3];
        if (n >= 5 && p[4] != 0) Warn("isotropic scaling is drawn anisotropic");
      }
      break;
    case Code("IP"):
      if (n == 0) {
        p1_ = kDefaultP1;
        p2_ = kDefaultP2;
      } else if (n >= 4) {
        p1_ = {p[0], p[1]};
        p2_ = {p[2], p[3]};
      } else if (n >= 2) {
        // A new P1 alone keeps the distance to P2.
        p2_ = Clamp(Point{p2_.x + p[0] - p1_.x, p2_.y + p[1] - p1_.y});
        p1_ = {p[0], p[1]};
      }
      break;
    case Code("CP"):
      if (n == 0) {
        position_ = carriage_return_point_;
        const Point line = CellStep(0, -1);
        position_ = Clamp(Point{position_.x + line.x, position_.y + line.y});
      } else if (n >= 2) {
        const Point d = CellStep(p[0], p[1]);
        position_ = Clamp(Point{position_.x + d.x, position_.y + d.y});
      }
      carriage_return_point_ = position_;
      break;
    case Code("LT"):
      if (n > 0) Warn("line patterns are drawn solid");
      break;
    case Code("IW"):
      if (n > 0) Warn("clipping window ignored");
      break;
    case Code("RO"):
      if (n > 0 && p[0] != 0) Warn("rotation ignored");
      break;
    default:
      if (!HasNoVisibleEffect(Code(mnemonic_))) Warn("unknown instruction skipped");
      break;
  }
}

void Plotter::LabelByte(unsigned char byte) {
  if (byte == terminator_) {
    if (terminator_printed_ && byte >= 0x20 && byte != 0x7F) AppendLabelChar(byte);
    FlushLabelRun();
    state_ = State::kIdle;  // a ";" after the terminator is skipped as a separator
    return;
  }
  switch (byte) {
    case 0x0D:  // carriage return
      FlushLabelRun();
      position_ = carriage_return_point_;
      return;
    case 0x0A:  // line feed
      FlushLabelRun();
      position_ = Clamp(Point{position_.x + line_step_.x, position_.y + line_step_.y});
      carriage_return_point_ = Clamp(
          Point{carriage_return_point_.x + line_step_.x, carriage_return_point_.y + line_step_.y});
      return;
    case 0x08:  // back space
      FlushLabelRun();
      position_ = Clamp(Point{position_.x - column_step_.x, position_.y - column_step_.y});
      return;
    default:
      if (byte >= 0x20 && byte != 0x7F) AppendLabelChar(byte);
      return;  // other control bytes print nothing
  }
}

void Plotter::AppendLabelChar(unsigned char byte) {
  if (run_text_.empty()) run_origin_ = position_;
  run_text_.push_back(static_cast<char>(byte));
  position_ = Clamp(Point{position_.x + column_step_.x, position_.y + column_step_.y});
  if (run_text_.size() >= kMaxRunBytes) FlushLabelRun();
}

void Plotter::FlushLabelRun() {
  if (run_text_.empty()) return;
  if (pen_ != 0 && !label_discarded_) {
    LabelRun run;
    run.origin = run_origin_;
    run.angle_deg = std::atan2(direction_rise_, direction_run_) * 180.0 / std::numbers::pi;
    run.width_cm = CharWidthCm();
    run.height_cm = CharHeightCm();
    run.pen = pen_;
    run.text = run_text_;
    sink_.OnLabelRun(run);
    page_has_drawing_ = true;
  }
  run_text_.clear();
}

Point Plotter::ToPlotter(double x, double y) const {
  if (!scaling_) return {x, y};
  return Clamp(Point{p1_.x + (x - scale_x_min_) * (p2_.x - p1_.x) / (scale_x_max_ - scale_x_min_),
                     p1_.y + (y - scale_y_min_) * (p2_.y - p1_.y) / (scale_y_max_ - scale_y_min_)});
}

Point Plotter::ScaleDelta(double dx, double dy) const {
  if (!scaling_) return {dx, dy};
  return Clamp(Point{dx * (p2_.x - p1_.x) / (scale_x_max_ - scale_x_min_),
                     dy * (p2_.y - p1_.y) / (scale_y_max_ - scale_y_min_)});
}

double Plotter::CharWidthCm() const {
  const double w = size_relative_ ? size_w_ / 100 * (p2_.x - p1_.x) / kUnitsPerCm : size_w_;
  return std::min(std::abs(w), kMaxCoordinate / kUnitsPerCm);
}

double Plotter::CharHeightCm() const {
  const double h = size_relative_ ? size_h_ / 100 * (p2_.y - p1_.y) / kUnitsPerCm : size_h_;
  return std::min(std::abs(h), kMaxCoordinate / kUnitsPerCm);
}

Point Plotter::CellStep(double columns, double lines) const {
  const double angle = std::atan2(direction_rise_, direction_run_);
  const double along = columns * 1.5 * CharWidthCm() * kUnitsPerCm;
  const double up = lines * 2 * CharHeightCm() * kUnitsPerCm;
  return Clamp(Point{along * std::cos(angle) - up * std::sin(angle),
                     along * std::sin(angle) + up * std::cos(angle)});
}

void Plotter::MoveTo(Point target) {
  target = Clamp(target);
  if (pen_down_) DrawSegment(position_, target);
  position_ = target;
  carriage_return_point_ = target;
}

void Plotter::DrawSegment(Point from, Point to) {
  if (pen_ == 0) return;
  sink_.OnStroke(Stroke{from, to, pen_, width_mm_[static_cast<std::size_t>(pen_)]});
  page_has_drawing_ = true;
}

void Plotter::DrawRectangle(Point corner) {
  // The pen goes along y first, then x, back along y and home, whatever its up or down
  // state; it ends where it started.
  corner = Clamp(corner);
  const Point start = position_;
  const Point b{start.x, corner.y};
  const Point d{corner.x, start.y};
  DrawSegment(start, b);
  DrawSegment(b, corner);
  DrawSegment(corner, d);
  DrawSegment(d, start);
}

void Plotter::DrawCircle(double radius_units, double chord_deg) {
  // The pen is lowered for the circle whatever its state, and returns to the centre.
  const double chord = std::clamp(std::abs(chord_deg), 0.5, 180.0);
  const int segments = static_cast<int>(std::ceil(360.0 / chord - 1e-9));
  const Point centre = position_;
  const Point first = Clamp(Point{centre.x + radius_units, centre.y});
  Point previous = first;
  for (int i = 1; i <= segments; ++i) {
    const double a = Radians(360.0 * i / segments);
    const Point next = i == segments ? first
                                     : Clamp(Point{centre.x + radius_units * std::cos(a),
                                                   centre.y + radius_units * std::sin(a)});
    DrawSegment(previous, next);
    previous = next;
  }
}

void Plotter::DrawArc(Point centre, double sweep_deg, double chord_deg) {
  centre = Clamp(centre);
  const double sweep = std::clamp(sweep_deg, -360.0, 360.0);
  const double chord = std::clamp(std::abs(chord_deg), 0.5, 180.0);
  const double dx = position_.x - centre.x;
  const double dy = position_.y - centre.y;
  const double radius = std::hypot(dx, dy);
  if (sweep == 0 || radius == 0) return;
  const double start = std::atan2(dy, dx);
  const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / chord - 1e-9)));
  for (int i = 1; i <= segments; ++i) {
    const double a = start + Radians(sweep * i / segments);
    MoveTo({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

void Plotter::EndPage() {
  if (!page_has_drawing_) return;
  page_has_drawing_ = false;
  sink_.OnPageEnd();
}

void Plotter::Warn(std::string_view detail) {
  const int code = Code(mnemonic_);
  auto& word = warned_[static_cast<std::size_t>(code / 26)];
  const std::uint32_t bit = 1u << (code % 26);
  if ((word & bit) != 0) return;
  word |= bit;
  std::string message(mnemonic_, 2);
  message += ": ";
  message += detail;
  message += " (first at byte ";
  message += std::to_string(instruction_offset_);
  message += ")";
  sink_.OnWarning(message);
}

}  // namespace hpglview
