// Real graphics: the framebuffer shown in a 640 x 480 SDL2 window, scaled to fit when the
// window is resized, with the window's keys as PC key codes.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/key_decoder.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/host_sdl_video.h"
#include "platform/text.h"

namespace platform {
namespace {

// Maps SDL's navigation and function keys to the console's extended keys. When it returns false,
// `key` is left as the caller set it, and KeyDown goes on to the keys that have plain codes.
bool ExtendedKeyOf(SDL_Keycode sym, ExtendedKey& key) {
  switch (sym) {
    case SDLK_UP: key = ExtendedKey::kUp; return true;
    case SDLK_DOWN: key = ExtendedKey::kDown; return true;
    case SDLK_RIGHT: key = ExtendedKey::kRight; return true;
    case SDLK_LEFT: key = ExtendedKey::kLeft; return true;
    case SDLK_HOME: key = ExtendedKey::kHome; return true;
    case SDLK_END: key = ExtendedKey::kEnd; return true;
    case SDLK_PAGEUP: key = ExtendedKey::kPageUp; return true;
    case SDLK_PAGEDOWN: key = ExtendedKey::kPageDown; return true;
    case SDLK_INSERT: key = ExtendedKey::kInsert; return true;
    case SDLK_DELETE: key = ExtendedKey::kDelete; return true;
    default: break;
  }
  // SDL numbers F1 to F12 consecutively, so the distance from F1 carries over: F3 gives kF1 + 2.
  // This relies on ExtendedKey keeping its function keys in the same unbroken order.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    key = static_cast<ExtendedKey>(static_cast<int>(ExtendedKey::kF1) + (sym - SDLK_F1));
    return true;
  }
  return false;
}

// One object is both the screen and the keyboard, because SDL delivers key presses and window
// events through one queue. Handle turns events into bytes in codes_, and ReadKey takes them out
// in order. After Open, the framebuffer reaches the window only through Pump, so a drawing appears
// when the program next polls or waits for a key.
class SdlWindow : public GraphicsDevice, public KeySource {
 public:
  Integer Open() override {
    detail_.clear();
    if (!InitVideo()) return kGraphicsNoDisplay;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth, kScreenHeight, SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) {
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      // The first attempt lets SDL pick any driver; the software renderer is the fallback where
      // that fails.
      if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ != nullptr) {
      SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    }
    // A failure at any earlier step leaves texture_ null, so this one test covers window, renderer
    // and texture.
    if (texture_ == nullptr) {
      // The reason is copied before Close, whose own SDL calls could replace or discard it.
      detail_ = SDL_GetError();
      Close();
      return kGraphicsOpenFailed;
    }
    rgb_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
    screen_.Clear();
    codes_.clear();
    // Handle gets printable characters from SDL_TEXTINPUT events, which SDL sends only while text
    // input is on.
    SDL_StartTextInput();
    Present();
    return kGraphicsOk;
  }

  Text Message(Integer status) override {
    Text text = StandardGraphicsMessage(status);
    // detail_ holds the reason from the latest Open, which clears it first, so an old failure is
    // not reported again.
    if (status != kGraphicsOk && !detail_.empty()) text += " (" + Cp437(detail_) + ")";
    return CutText(text);
  }

  Framebuffer& Screen() override { return screen_; }

  void Close() override {
    // The order matters: destroying a renderer also frees its textures, so the texture goes first
    // and the window that the renderer draws on goes last.
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    // Read before the pointers are cleared. The SDL_WasInit test below also covers an Open that
    // started video but got no window.
    const bool was_open = window_ != nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    codes_.clear();
    // All of SDL ends here: the window is opened once per run, and SDL_Quit also lets go of
    // the system services (D-Bus) that starting the video subsystem brought in. Sound that
    // the speaker still plays keeps its part of SDL until it ends.
    if (was_open || SDL_WasInit(SDL_INIT_VIDEO) != 0) {
      if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
      } else {
        SDL_Quit();
      }
    }
  }

  bool KeyPressed() override {
    Pump();
    return !codes_.empty();
  }

  Byte ReadKey() override {
    // Codes already queued are returned without pumping. After Close the queue is empty and there
    // is no window, so the caller gets Escape at once instead of waiting forever.
    while (codes_.empty()) {
      if (window_ == nullptr) return 0x1B;  // no window: nothing to wait for
      // With a null event SDL leaves what arrived in its queue for Pump to handle. The 10 ms limit
      // also brings Pump round regularly when no event comes.
      SDL_WaitEventTimeout(nullptr, 10);
      Pump();
    }
    const Byte code = codes_.front();
    codes_.pop_front();
    return code;
  }

 private:
  bool InitVideo() {
    const std::optional<std::string> reason = StartSdlVideo();
    if (reason) detail_ = *reason;
    return !reason;
  }

  void Pump() {
    if (window_ == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) Handle(event);
    // Any number of expose or resize events in one pass leads to a single Present.
    if (screen_.TakeChanged() || repaint_) Present();
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        codes_.push_back(0x1B);  // closing the window ends the trace like a key
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          codes_.push_back(0x1B);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          repaint_ = true;
        }
        break;
      case SDL_KEYDOWN:
        KeyDown(event.key.keysym);
        break;
      case SDL_TEXTINPUT:
        // Characters come as text, so the keyboard layout and Shift are the system's.
        for (char c : Cp437(event.text.text)) codes_.push_back(static_cast<Byte>(c));
        break;
      default:
        break;
    }
  }

  // Queues codes for keys that produce no text. A plain letter or digit matches no branch and adds
  // nothing here, since its SDL_TEXTINPUT event supplies the character; queuing it here too would
  // double it.
  void KeyDown(const SDL_Keysym& keysym) {
    const KeyModifiers modifiers{(keysym.mod & KMOD_SHIFT) != 0, (keysym.mod & KMOD_CTRL) != 0,
                                 (keysym.mod & KMOD_ALT) != 0};
    std::vector<Byte> codes;
    ExtendedKey key{};
    if (ExtendedKeyOf(keysym.sym, key)) {
      AppendExtendedKey(key, modifiers, codes);
    } else if (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) {
      codes.push_back(13);
    } else if (keysym.sym == SDLK_ESCAPE) {
      codes.push_back(27);
    } else if (keysym.sym == SDLK_BACKSPACE) {
      codes.push_back(8);
    } else if (keysym.sym == SDLK_TAB) {
      if (modifiers.shift) {
        // Shift-Tab is two bytes, a 0 and then 15, so it takes two ReadKey calls to fetch.
        codes = {0, 15};
      } else {
        codes.push_back(9);
      }
    } else if (modifiers.ctrl && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
      codes.push_back(static_cast<Byte>(keysym.sym - SDLK_a + 1));  // Ctrl-A is 1
    }
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }

  // Converts each palette index to an opaque ARGB pixel and draws the whole picture. rgb_ is sized
  // in Open and must hold at least as many entries as the framebuffer has pixels.
  void Present() {
    repaint_ = false;
    const std::vector<Byte>& pixels = screen_.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) rgb_[i] = 0xFF000000u | PaletteRgb(pixels[i]);
    // The pitch is in bytes, four for each pixel: 640 * 4 = 2560 a row.
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clearing blackens the bars beside a picture whose shape differs from the window's: in a 1280
    // x 600 window the picture is scaled by 1.25 to 800 x 600, leaving 240 on each side.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  Framebuffer screen_;
  std::vector<std::uint32_t> rgb_;
  std::deque<Byte> codes_;
  std::string detail_;

 public:
  // Open reads the title when it creates the window, so SetWindowTitle has to come before it to
  // show.
  std::string title_ = "portmon";
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool repaint_ = false;
};

// Built at first use and shared by WindowGraphics and WindowKeys, so both work on the same window
// and key queue.
SdlWindow& TheWindow() {
  static SdlWindow window;
  return window;
}

}  // namespace

GraphicsDevice& WindowGraphics() { return TheWindow(); }
void SetWindowTitle(std::string_view title) { TheWindow().title_ = std::string(title); }
KeySource& WindowKeys() { return TheWindow(); }

}  // namespace platform
