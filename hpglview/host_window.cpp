// The window: SDL2 delivers the keys, the wheel, drags and size changes to the Viewer, and
// shows what it paints with cairo into a streaming texture. The plot file is looked at
// five times a second and read again when its time or size changed. A plot from a pipe is
// kept in an unnamed temporary file, as its pages are read again when they are shown.
#include "hpglview/host_window.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "hpglview/cairo_page.h"
#include "hpglview/plot_check.h"
#include "hpglview/plot_input.h"
#include "hpglview/plot_pages.h"
#include "hpglview/viewer.h"
#include "platform/graphics/host_sdl_video.h"

namespace hpglview {
namespace {

// SDL2's functions, taken from its library when the window's video started.
const platform::SdlVideoLibrary& Sdl() { return *platform::SdlVideo(); }

// Also the longest the event loop sleeps before it looks at the plot file.
constexpr int kWatchIntervalMs = 200;

// What identifies a version of the plot file.
struct FileStamp {
  // The defaults stand for a file that is not there, so two failed looks at its time compare
  // equal.
  std::filesystem::file_time_type time{};
  std::uintmax_t size = 0;
  bool exists = false;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Errors come back as a stamp with `exists` false rather than as exceptions, since a file that is
// being replaced may be gone for a moment.
FileStamp StampOf(const std::string& path) {
  std::error_code error;
  FileStamp stamp;
  stamp.time = std::filesystem::last_write_time(path, error);
  if (error) return {};
  stamp.size = std::filesystem::file_size(path, error);
  stamp.exists = !error;
  return stamp;
}

// Nothing is returned for keys without a meaning here, so the loop neither calls the viewer nor
// redraws for them.
std::optional<ViewerKey> KeyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_PAGEDOWN:
    case SDLK_SPACE:
      return ViewerKey::kNextPage;
    case SDLK_PAGEUP:
    case SDLK_BACKSPACE:
      return ViewerKey::kPreviousPage;
    case SDLK_HOME:
      return ViewerKey::kFirstPage;
    case SDLK_END:
      return ViewerKey::kLastPage;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
    // On layouts where plus is Shift and "=", SDL reports the unshifted symbol, so "=" has to zoom
    // in as well.
    case SDLK_EQUALS:
      return ViewerKey::kZoomIn;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return ViewerKey::kZoomOut;
    case SDLK_LEFT:
      return ViewerKey::kLeft;
    case SDLK_RIGHT:
      return ViewerKey::kRight;
    case SDLK_UP:
      return ViewerKey::kUp;
    case SDLK_DOWN:
      return ViewerKey::kDown;
    case SDLK_r:
      return ViewerKey::kTurn;
    case SDLK_0:
    case SDLK_KP_0:
      return ViewerKey::kFit;
    case SDLK_q:
    case SDLK_ESCAPE:
      return ViewerKey::kQuit;
    default:
      return std::nullopt;
  }
}

// "plots/a.plt" gives "a.plt"; a path without a slash is given back whole.
std::string BaseName(const std::string& path) {
  if (path == "-") return "(standard input)";
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// SDL's objects, released in order whatever way the window ends.
class Window {
 public:
  // The texture belongs to the renderer and the renderer to the window, so they go in that order.
  // Members still null after a failed Open are skipped, but SDL is shut down in either case.
  ~Window() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    if (texture_ != nullptr) Sdl().DestroyTexture(texture_);
    if (renderer_ != nullptr) Sdl().DestroyRenderer(renderer_);
    if (window_ != nullptr) Sdl().DestroyWindow(window_);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    Sdl().Quit();
  }

  bool Open(const std::string& title, int width, int height) {
    window_ = Sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) return false;
    renderer_ = Sdl().CreateRenderer(window_, -1, 0);
    // Falls back to drawing in software when SDL finds no other renderer.
    if (renderer_ == nullptr) renderer_ = Sdl().CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    return renderer_ != nullptr;
  }

  void Size(int& width, int& height) const { Sdl().GetRendererOutputSize(renderer_, &width, &height); }

  // Draws the whole view into the cairo surface, copies it to the texture and presents that.
  // Surface and texture are kept between calls and made anew when the output size changes; they
  // must have equal sizes, as one is copied whole into the other.
  void Show(const Viewer& viewer) {
    int width = 0, height = 0;
    Size(width, height);
    // A window may have no area, and a texture of size zero cannot be made.
    if (width < 1 || height < 1) return;
    if (texture_ == nullptr || width != texture_width_ || height != texture_height_) {
      if (texture_ != nullptr) Sdl().DestroyTexture(texture_);
      if (surface_ != nullptr) cairo_surface_destroy(surface_);
      // cairo's RGB24 is a 32-bit word 0x00RRGGBB per pixel, which is SDL's RGB888.
      texture_ = Sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
      texture_width_ = width;
      texture_height_ = height;
    }
    // With the texture still null, the next call tries to make it again.
    if (texture_ == nullptr) return;
    cairo_t* cr = cairo_create(surface_);
    viewer.Draw(cr);
    cairo_destroy(cr);
    // cairo may hold back drawing, so it must be flushed before the pixels are read directly.
    cairo_surface_flush(surface_);
    // The stride is passed because it is cairo that decides how many bytes a row takes.
    Sdl().UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface_),
                      cairo_image_surface_get_stride(surface_));
    Sdl().RenderClear(renderer_);
    Sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
    Sdl().RenderPresent(renderer_);
    Sdl().SetWindowTitle(window_, viewer.Title().c_str());
  }

  SDL_Window* get() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  int texture_width_ = 0, texture_height_ = 0;
};

}  // namespace

// The plot is checked and its pages are read before video starts, so a bad plot is reported
// without a window appearing.
int RunWindow(const std::string& plot_path, const ViewOptions& options, std::ostream& err) {
  const std::string shown_path = plot_path == "-" ? "(standard input)" : plot_path;
  // Taken before the file is opened, so a change made while it is being read still differs from
  // this stamp and is noticed later.
  FileStamp stamp = plot_path == "-" ? FileStamp{} : StampOf(plot_path);
  std::unique_ptr<PlotInput> input = PlotInput::Open(plot_path, true);
  std::string first_bytes(kPlotCheckBytes, '\0');
  // Cut to the bytes really read, so a short file is not judged by padding.
  if (input) first_bytes.resize(input->ReadAt(0, first_bytes.data(), first_bytes.size()));
  if (!input || input->failed()) {
    // Puts a read error where a failed open leaves its own, so one message serves both.
    if (input) errno = input->error();
    err << "hpglview: cannot read '" << plot_path << "': " << std::strerror(errno) << '\n';
    return 1;
  }
  // An empty file may be a plot that is about to be written; it is watched.
  if (!first_bytes.empty() && !LooksLikeHpgl(first_bytes)) {
    err << "hpglview: " << shown_path << ": not an HP-GL plot file\n";
    return 1;
  }
  // Declared before the viewer that takes the pages, so it outlives them and their callback's
  // reference to it.
  std::vector<std::string> warnings;
  auto pages = std::make_unique<PlotFilePages>(
      std::move(input), options,
      [&](std::string_view message) { warnings.emplace_back(message); });
  if (pages->failed()) {
    err << "hpglview: cannot read '" << plot_path << "': " << std::strerror(pages->error())
        << '\n';
    return 1;
  }
  Viewer viewer(BaseName(plot_path), options);
  viewer.SetPages(std::move(pages));
  for (const std::string& warning : warnings) {
    err << "hpglview: " << shown_path << ": warning: " << warning << '\n';
  }

  // Must succeed before Sdl() is used, and so before a Window exists, whose destructor calls SDL.
  if (const std::optional<std::string> reason = platform::StartSdlVideo()) {
    err << "hpglview: no display for the window (" << *reason << ")\n";
    return 1;
  }
  Window window;
  // A window that shows the first page fitted at a size the screen has room for.
  SDL_Rect usable{0, 0, 1024, 768};
  Sdl().GetDisplayUsableBounds(0, &usable);
  const PageView view = viewer.CurrentView();
  // The smaller ratio makes both sides fit in nine tenths of the screen. A view of 10000 by 7000
  // units on 1024 by 768 gives min(0.09216, 0.0987), so a window of 921 by 645.
  const double room = std::min(usable.w * 0.9 / view.width(), usable.h * 0.9 / view.height());
  const int width = std::max(200, static_cast<int>(view.width() * room));
  const int height = std::max(200, static_cast<int>(view.height() * room));
  // The title tells of the page once the page is shown.
  if (!window.Open("hpglview", width, height)) {
    err << "hpglview: cannot open the window: " << Sdl().GetError() << '\n';
    return 1;
  }
  // The viewer is given the size the renderer really has, which may differ from the one asked for.
  int w = 0, h = 0;
  window.Size(w, h);
  viewer.Resize(w, h);
  bool dirty = true;
  bool dragging = false;
  for (;;) {
    if (dirty) {
      window.Show(viewer);
      dirty = false;
    }
    SDL_Event event;
    // Zero means that no event came within the interval, which is when the file is looked at.
    if (Sdl().WaitEventTimeout(&event, kWatchIntervalMs) == 0) {
      if (plot_path == "-") continue;
      const FileStamp now = StampOf(plot_path);
      // While the file is missing, the old pages and the old stamp stay.
      if (now == stamp || !now.exists) continue;
      stamp = now;
      if (std::unique_ptr<PlotInput> fresh = PlotInput::Open(plot_path, true)) {
        auto fresh_pages = std::make_unique<PlotFilePages>(std::move(fresh), options, nullptr);
        // The shown pages are replaced once the new ones have been read without failure; until
        // then the old ones stay. Warnings are not reported again.
        if (!fresh_pages->failed()) {
          viewer.SetPages(std::move(fresh_pages));
          dirty = true;
        }
      }
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
        return 0;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return 0;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          window.Size(w, h);
          viewer.Resize(w, h);
        }
        dirty = true;  // exposed, resized, shown
        break;
      case SDL_KEYDOWN:
        if (const std::optional<ViewerKey> key = KeyOf(event.key.keysym.sym)) {
          if (!viewer.Key(*key)) return 0;
          dirty = true;
        }
        break;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        Sdl().GetMouseState(&x, &y);
        // A flipped wheel reports its steps with the opposite sign; turning it back makes -1 into
        // 1.
        const int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                         : event.wheel.y;
        viewer.Wheel(steps, x, y);
        dirty = true;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        // Pressing another button during a drag ends it.
        dragging = event.button.button == SDL_BUTTON_LEFT;
        break;
      case SDL_MOUSEBUTTONUP:
        dragging = false;
        break;
      case SDL_MOUSEMOTION:
        // The button state carried by the motion is checked too, so a release that was not
        // delivered does not leave the page stuck to the pointer.
        if (dragging && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
          viewer.Drag(event.motion.xrel, event.motion.yrel);
          dirty = true;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace hpglview
