#include "platform/frontends/window/window_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>
#if VGA_WINDOW_X11
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/frontends/handback.h"
#include "platform/frontends/keys.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

namespace {

// Physical keys that type a character on a US layout, by the character they type unshifted:
// their make code is that of the character's key (keys.h).
char UsCharacter(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<char>('a' + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<char>('1' + (s - SDL_SCANCODE_1));
  switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SPACE: return ' ';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return 0;
  }
}

// The key name (keys.h) of a physical key that types nothing, or of a keypad key that doubles
// as one; empty for the others.
std::string_view KeyName(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return "Enter";
    case SDL_SCANCODE_ESCAPE: return "Esc";
    case SDL_SCANCODE_TAB: return "Tab";
    case SDL_SCANCODE_BACKSPACE: return "Bksp";
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return "Up";
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return "Down";
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return "Left";
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return "Right";
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return "Home";
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return "End";
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return "Ins";
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return "Del";
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return "PgUp";
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return "PgDn";
    default: break;
  }
  static const std::string_view kFunction[12] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return kFunction[s - SDL_SCANCODE_F1];
  return {};
}

// Set-1 make code of a physical key, for port 0x60; 0 for keys the PC keyboard lacks.
std::uint8_t MakeCode(SDL_Scancode s) {
  if (const char c = UsCharacter(s)) return KeyForChar(static_cast<char32_t>(c))->make;
  if (const std::string_view name = KeyName(s); !name.empty()) return KeyForName(name)->make;
  switch (s) {
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return kMakeCtrl;
    case SDL_SCANCODE_LSHIFT: return kMakeLeftShift;
    case SDL_SCANCODE_RSHIFT: return kMakeRightShift;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return kMakeAlt;
    case SDL_SCANCODE_CAPSLOCK: return kMakeCapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kMakeNumLock;
    case SDL_SCANCODE_SCROLLLOCK: case SDL_SCANCODE_PAUSE: return kMakeScrollLock;
    case SDL_SCANCODE_NONUSBACKSLASH: return kMakeIntlBackslash;
    case SDL_SCANCODE_KP_MULTIPLY: return kMakeKeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return kMakeKeypadMinus;
    case SDL_SCANCODE_KP_5: return kMakeKeypad5;
    case SDL_SCANCODE_KP_PLUS: return kMakeKeypadPlus;
    default: return 0;
  }
}

// The BIOS key for a key that types no text (or a Ctrl combination); empty for keys whose
// character arrives as text input.
std::optional<KeyStroke> KeyFor(const SDL_Keysym& k) {
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  if (k.scancode == SDL_SCANCODE_PAUSE || k.scancode == SDL_SCANCODE_CANCEL) {
    return ctrl ? KeyForName("C-Break") : std::nullopt;
  }
  // The keypad's digit keys type their digit as text while Num Lock is on.
  const bool keypadDigit = k.scancode >= SDL_SCANCODE_KP_1 && k.scancode <= SDL_SCANCODE_KP_PERIOD &&
                           k.scancode != SDL_SCANCODE_KP_ENTER;
  if (keypadDigit && (k.mod & KMOD_NUM)) return std::nullopt;
  if (const std::string_view name = KeyName(k.scancode); !name.empty()) {
    if (ctrl && name == "Left") return KeyForName("C-Left");
    if (ctrl && name == "Right") return KeyForName("C-Right");
    return KeyForName(name);
  }
  if (ctrl && k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z) {
    if (k.scancode == SDL_SCANCODE_C) return KeyForName("C-Break");
    return KeyForName(std::string("C-") + static_cast<char>('a' + (k.scancode - SDL_SCANCODE_A)));
  }
  return std::nullopt;
}

// True when the renderer draws on the CPU: SDL's software renderer, or OpenGL provided by a
// software rasteriser (no GPU, or a virtual X server). Drawing a scaled textured quad that
// way costs a good part of a core at 70 frames a second; the window's own surface, filled by
// a plain nearest-neighbour blit, costs a small fraction of that.
bool DrawsOnCpu(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0) return false;
  const std::string_view name = info.name ? info.name : "";
  if (name == "software") return true;
  if (name.substr(0, 6) != "opengl" || !SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
  if (!text) return false;
  const std::string_view gl(reinterpret_cast<const char*>(text));
  for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (gl.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

// True when the window is on an X server that offers no direct rendering (no DRI3, DRI2 or
// NVIDIA GLX extension; Xvfb, for one): OpenGL there can only be a software rasteriser, and
// starting one costs a tenth of a second or more before the first picture.
bool XServerWithoutGpu(SDL_Window* window) {
#if VGA_WINDOW_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, extension, &opcode, &event, &error)) return false;
  }
  return true;
#else
  (void)window;
  return false;
#endif
}

// The largest 4:3 rectangle that fits a w × h output, centred.
SDL_Rect FourByThree(int w, int h) {
  SDL_Rect dst{0, 0, w, h};
  if (w * 3 > h * 4) {
    dst.w = h * 4 / 3;
    dst.x = (w - dst.w) / 2;
  } else {
    dst.h = w * 3 / 4;
    dst.y = (h - dst.h) / 2;
  }
  return dst;
}

// Nearest-neighbour scaling of a picture into the `dst` rectangle of a 32-bit surface; a
// destination row that repeats the source row of the one above is a copy of that row.
void ScaleInto(const vga::Picture& p, SDL_Surface* s, const SDL_Rect& dst, std::vector<int>& columns) {
  columns.resize(static_cast<std::size_t>(dst.w));
  for (int x = 0; x < dst.w; ++x) columns[static_cast<std::size_t>(x)] = x * p.width / dst.w;
  auto* base = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(dst.y) * s->pitch + dst.x * 4;
  int previous = -1;
  for (int y = 0; y < dst.h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * s->pitch);
    const int source = y * p.height / dst.h;
    if (source == previous) {
      std::memcpy(row, base + static_cast<std::ptrdiff_t>(y - 1) * s->pitch, static_cast<std::size_t>(dst.w) * 4);
      continue;
    }
    const std::uint32_t* in = &p.pixels[static_cast<std::size_t>(source) * p.width];
    for (int x = 0; x < dst.w; ++x) row[x] = in[columns[static_cast<std::size_t>(x)]];
    previous = source;
  }
}

class WindowHost : public Host {
 public:
  // Without a renderer the picture is blitted into the window's surface.
  WindowHost(SDL_Window* w, SDL_Renderer* r) : window_(w), renderer_(r) {}
  ~WindowHost() override {
    if (texture_) SDL_DestroyTexture(texture_);
  }

  void OnRetrace(Machine& m, std::uint64_t) override {
    Pump(m);
    Present(m);
  }
  KeyWait OnKeyWait(Machine& m) override {
    Pump(m);
    return m.keyboard.Empty() ? KeyWait::Advance : KeyWait::Pressed;
  }
  void OnStdout(std::string_view bytes) override { stdout_.append(bytes); }
  const std::string& StdoutText() const { return stdout_; }

 private:
  void Pump(Machine& m) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          // The close button is Ctrl-Break, which a program sees only when it next reads a
          // key or writes text; asked again before that, the run ends at once.
          OnBreakRequest(m);
          m.BufferKey(*KeyForName("C-Break"));
          break;
        case SDL_KEYDOWN: {
          const SDL_Keysym& k = e.key.keysym;
          if (k.scancode == SDL_SCANCODE_RETURN && (k.mod & KMOD_ALT)) {
            const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            dirty_ = true;
            break;
          }
          m.KeyDown(MakeCode(k.scancode));
          if (const auto key = KeyFor(k)) {
            if (key->ctrlBreak) OnBreakRequest(m);
            m.BufferKey(*key);
          }
          break;
        }
        case SDL_KEYUP:
          m.KeyUp(MakeCode(e.key.keysym.scancode));
          break;
        case SDL_TEXTINPUT: {
          // Typed characters, beyond ASCII too, as their code page 437 bytes.
          const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
          while (*p) {
            char32_t c = *p;
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra) c &= 0x3F >> extra;
            ++p;
            for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
            if (const auto key = KeyForChar(c)) m.BufferKey(*key);
          }
          break;
        }
        case SDL_WINDOWEVENT:
          dirty_ = true;
          break;
        default:
          break;
      }
    }
  }

  void Present(const Machine& m) {
    vga::Render(m.adapter, m.Frame(), picture_);
    if (!dirty_ && picture_.pixels == last_.pixels && picture_.width == last_.width) return;
    const bool whole = dirty_;
    dirty_ = false;
    std::swap(last_, picture_);  // the next frame is rendered over the older buffer
    const vga::Picture& picture = last_;
    if (renderer_) {
      PresentWithRenderer(picture);
    } else {
      PresentOnSurface(picture, whole);
    }
  }

  void PresentWithRenderer(const vga::Picture& picture) {
    if (!texture_ || texW_ != picture.width || texH_ != picture.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                   picture.height);
      texW_ = picture.width;
      texH_ = picture.height;
    }
    SDL_UpdateTexture(texture_, nullptr, picture.pixels.data(), picture.width * 4);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect dst = FourByThree(w, h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  // `whole`: the window was resized, exposed or switched to full screen, so the black bars
  // around the picture are drawn too.
  void PresentOnSurface(const vga::Picture& picture, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    SDL_Rect dst = FourByThree(surface->w, surface->h);
    if (dst.w <= 0 || dst.h <= 0) return;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
      if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      ScaleInto(picture, surface, dst, columns_);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
      SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(picture.pixels.data()), picture.width,
                                                               picture.height, 32, picture.width * 4,
                                                               SDL_PIXELFORMAT_RGB888);
      if (!source) return;
      SDL_BlitScaled(source, nullptr, surface, &dst);
      SDL_FreeSurface(source);
    }
    if (whole) {
      SDL_UpdateWindowSurface(window_);
    } else {
      SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
    }
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int texW_ = 0, texH_ = 0;
  vga::Picture picture_, last_;
  std::vector<int> columns_;  // the source column of each column of the scaled picture
  bool dirty_ = true;
  std::string stdout_;
};

}  // namespace

std::optional<RunOutcome> RunInWindow(const Program& program, std::string& whyNot) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // With only an X display named, SDL goes straight to X11 instead of probing Wayland first.
  if (!(asked && *asked) && display && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const auto noDisplay = [&] {
    if (display && !wayland) return "cannot open display " + std::string(display);
    return std::string("no display can be reached");
  };
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    whyNot = noDisplay() + ": " + SDL_GetError();
    return std::nullopt;
  }
  // SDL falls back to drivers that show nothing when the display cannot be reached; a window
  // there would wait for keys nobody can type. They are used only when asked for by name.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy" || driver.empty()) && !(asked && driver == asked)) {
    whyNot = noDisplay();
    SDL_Quit();
    return std::nullopt;
  }
  SDL_Window* window = SDL_CreateWindow(program.name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    whyNot = SDL_GetError();
    SDL_Quit();
    return std::nullopt;
  }
  // A renderer where the GPU draws; otherwise the window's own surface, straight from the
  // display system and not through another renderer.
  SDL_Renderer* renderer = XServerWithoutGpu(window) ? nullptr : SDL_CreateRenderer(window, -1, 0);
  if (renderer && DrawsOnCpu(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (!renderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_StartTextInput();
  RunOutcome outcome;
  std::string handBack;
  {
    Machine m;
    WindowHost host(window, renderer);
    outcome = RunProgram(m, host, program, TimeMode::Realtime);
    handBack = HandBackText(m, outcome.code, host.StdoutText(), HandBackInColour(STDOUT_FILENO));
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  std::fwrite(handBack.data(), 1, handBack.size(), stdout);
  std::fflush(stdout);
  return outcome;
}

}  // namespace platform
