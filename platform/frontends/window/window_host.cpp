#include "platform/frontends/window/window_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>
#if VGA_WINDOW_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/console.h"
#include "platform/frontends/handback.h"
#include "platform/frontends/keys.h"
#include "platform/frontends/settings.h"
#include "platform/frontends/window/capture.h"
#include "platform/frontends/window/frame_source.h"
#include "platform/frontends/window/host_keys.h"
#include "platform/frontends/window/icon.h"
#include "platform/frontends/window/presenter.h"
#include "platform/frontends/window/scaler.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/utf8.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a note (a saved file's name, an error) stays in the title.
constexpr auto kNoteTime = std::chrono::seconds(4);
// While nothing runs (paused, or after the program's end) the window sleeps on its events, and
// wakes this often to look for a signal.
constexpr int kWakeMs = 100;
// ASCII only: X11 gets titles beyond it right only in a UTF-8 locale, which the programs never set.
constexpr const char* kDash = " - ";

// ---- Signals ----
// SIGTERM, SIGHUP and SIGINT end the run at once with 128 + n. SDL would make a close request of
// SIGINT and SIGTERM (which the intro ignores); its own handlers are kept out, and these only
// note the signal for the window to act on where it next looks at its events: it closes and the
// process ends by the same signal. The same signal a second time, while the window closes, ends
// the process straight away.
volatile std::sig_atomic_t g_signal = 0;

void OnEndSignal(int sig) {
  if (g_signal == 0) g_signal = sig;
}

struct SignalEnd {
  int sig;
};

void CheckSignal() {
  if (g_signal != 0) throw SignalEnd{g_signal};
}

class EndSignals {
 public:
  EndSignals() {
    g_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &sa, &saved_[i]);
  }
  // A signal noted while no window came about (the caller goes on to another front-end) is
  // delivered again under the handlers from before.
  ~EndSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &saved_[i], nullptr);
    if (g_signal != 0) std::raise(g_signal);
  }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
  std::array<struct sigaction, 3> saved_{};
};

// ---- Settings ----
struct WindowSettings {
  ScaleMode scale = ScaleMode::Sharp;
  std::string captureDir = ".";
  RecordFormat recordFormat = RecordFormat::Apng;
  std::string problems;  // settings that were not understood, for the title
};

// A value that is not understood is reported on standard error and in the title, and the
// default is used: a program started from the desktop still starts.
WindowSettings ReadSettings(const std::string& program) {
  WindowSettings s;
  auto bad = [&](const char* name, const std::string& value, const char* wanted) {
    std::fprintf(stderr, "%s: %s must be %s, not '%s'; using the default\n", program.c_str(), name, wanted,
                 value.c_str());
    if (!s.problems.empty()) s.problems += ", ";
    s.problems += std::string(name) + " not understood";
  };
  if (const auto v = Setting("VGA_SCALE")) {
    if (const auto mode = ParseScaleMode(*v)) {
      s.scale = *mode;
    } else {
      bad("VGA_SCALE", *v, "sharp or integer");
    }
  }
  if (const auto v = Setting("VGA_RECORD_FORMAT")) {
    if (const auto format = ParseRecordingFormat(*v)) {
      s.recordFormat = *format;
    } else {
      bad("VGA_RECORD_FORMAT", *v, "apng or mp4");
    }
  }
  if (const auto v = Setting("VGA_CAPTURE_DIR")) s.captureDir = *v;
  return s;
}

// The file name of a path, for the title.
std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// True when the renderer draws on the CPU: SDL's software renderer, or OpenGL provided by a
// software rasteriser (no GPU, or a virtual X server). Scaling on the CPU straight into the
// window's own surface costs far less there.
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

#if VGA_WINDOW_X11
// An X request about a window that is gone by the time it reaches the server (as the window
// closes) is no reason to end the program, which is what Xlib's default handler would do (SDL
// hands errors on to it). Such errors are ignored; any other is reported in one line.
int OnXError(Display*, XErrorEvent* e) {
  if (e->error_code != BadWindow) {
    std::fprintf(stderr, "X error %d (request %d) ignored\n", e->error_code, e->request_code);
  }
  return 0;
}
#endif

class WindowHost : public Host {
 public:
  WindowHost(SDL_Window* w, SDL_Renderer* r, const std::string& name, const WindowSettings& settings)
      : window_(w),
        name_(name),
        settings_(settings),
        presenter_(w, r, settings.scale),
        capture_(settings.captureDir, name) {
    if (!settings.problems.empty()) Note(settings.problems);
  }

  void OnRetrace(Machine& m, std::uint64_t) override {
    Pump(m);
    pumpedAt_ = m.retraces;
    const FrameSource::PicturePtr picture = frames_.Picture(m.adapter, m.Frame());
    if (recording_.Active()) recording_.AddFrame(*picture);
    presenter_.Show(picture);
    UpdateTitle();
  }
  KeyWait OnKeyWait(Machine& m) override {
    // The events were taken at this retrace already: a program waiting for a key gets what
    // came since at the next one.
    if (pumpedAt_ != m.retraces) {
      Pump(m);
      pumpedAt_ = m.retraces;
    }
    return m.keyboard.Empty() ? KeyWait::Advance : KeyWait::Pressed;
  }
  void OnStdout(std::string_view bytes) override { stdout_.append(bytes); }
  const std::string& StdoutText() const { return stdout_; }
  // A close request came while the program ran (and maybe ended it).
  bool CloseRequested() const { return closeRequested_; }

  // The program has ended: a recording in progress is completed.
  void ProgramEnded() { StopRecording(); }

  // Keeps the screen the program left, with its blinking cursor, until a key press or a close
  // request; the title says that the program ended and with which status.
  void WaitAtEnd(Machine& m, int status) {
    ended_ = "ended (status " + std::to_string(status) + ")" + kDash + "press a key to close";
    paused_ = false;
    titleDirty_ = true;
    // Keys typed before the end were meant for the program.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    const auto start = Clock::now();
    const std::uint64_t frame0 = m.Frame();
    for (;;) {
      CheckSignal();
      const double frames = std::chrono::duration<double>(Clock::now() - start).count() * kRefreshHz;
      const std::uint64_t frame = frame0 + static_cast<std::uint64_t>(frames);
      presenter_.Show(frames_.Picture(m.adapter, frame));
      UpdateTitle();
      // Awake again when the blink changes (every 8 frames), or sooner to look for a signal.
      const double untilBlink = (8.0 - std::fmod(static_cast<double>(frame0) + frames, 8.0)) / kRefreshHz;
      const int timeout = std::clamp(static_cast<int>(untilBlink * 1000.0) + 1, 1, kWakeMs);
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, timeout)) continue;
      do {
        if (HandleAtEnd(m, e)) return;
      } while (SDL_PollEvent(&e));
    }
  }

  void StopRecording() {
    if (!recording_.Active()) return;
    const std::string path = recording_.Path();
    std::string error;
    if (recording_.Stop(error)) {
      std::fprintf(stderr, "%s: recording saved: %s\n", name_.c_str(), path.c_str());
      Note("saved " + std::string(BaseName(path)));
    } else {
      std::fprintf(stderr, "%s: recording %s failed: %s\n", name_.c_str(), path.c_str(), error.c_str());
      Note("recording failed");
    }
  }

 private:
  void Pump(Machine& m) {
    CheckSignal();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(m, e);
    if (paused_) WaitWhilePaused(m);
  }

  // Emulated time stands still: no retrace begins, the program sees no gap. The window keeps
  // answering (redraws, host keys, a close request) while sleeping on its events.
  void WaitWhilePaused(Machine& m) {
    while (paused_) {
      CheckSignal();
      presenter_.Show(frames_.Picture(m.adapter, m.Frame()));
      UpdateTitle();
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, kWakeMs)) continue;
      do {
        Handle(m, e);
      } while (SDL_PollEvent(&e));
    }
    // The pace starts afresh from the resume, so that the program does not race to catch up.
    m.StartPacing();
    titleDirty_ = true;
    UpdateTitle();
  }

  void Handle(Machine& m, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // The close button is Ctrl-Break, which a program sees only when it next reads a key
        // or writes text; asked again before that, the run ends at once. A paused program
        // resumes, so that it can see it.
        closeRequested_ = true;
        paused_ = false;
        titleDirty_ = true;
        OnBreakRequest(m);
        m.BufferKey(*KeyForName("C-Break"));
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = e.key.keysym;
        if (const HostKey action = HostKeyOf(k); action != HostKey::Program) {
          // Neither the key's make code nor its break code reaches the program.
          held_.insert(k.scancode);
          if (!e.key.repeat) HostAction(m, action);
          break;
        }
        if (paused_) {
          held_.insert(k.scancode);  // nothing reaches a paused program, its release neither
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
        if (held_.erase(e.key.keysym.scancode) == 0) m.KeyUp(MakeCode(e.key.keysym.scancode));
        break;
      case SDL_TEXTINPUT:
        if (!paused_) TypeText(m, e.text.text);
        break;
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window.event);
        break;
      case SDL_RENDER_TARGETS_RESET:
        presenter_.Invalidate();
        break;
      case SDL_RENDER_DEVICE_RESET:
        presenter_.DropTextures();
        break;
      default:
        break;
    }
  }

  // After the program's end: true when the window should close.
  bool HandleAtEnd(Machine& m, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        return true;
      case SDL_KEYDOWN: {
        const SDL_Keysym& k = e.key.keysym;
        const HostKey action = HostKeyOf(k);
        if (action == HostKey::FullScreen || action == HostKey::Screenshot) {
          if (!e.key.repeat) HostAction(m, action);
          return false;
        }
        return action == HostKey::Program && !IsModifier(k.scancode) && !e.key.repeat;
      }
      case SDL_WINDOWEVENT:
        OnWindowEvent(e.window.event);
        return false;
      case SDL_RENDER_TARGETS_RESET:
        presenter_.Invalidate();
        return false;
      case SDL_RENDER_DEVICE_RESET:
        presenter_.DropTextures();
        return false;
      default:
        return false;
    }
  }

  void OnWindowEvent(std::uint8_t event) {
    switch (event) {
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED:
        presenter_.Invalidate();
        break;
      default:
        break;
    }
  }

  // Typed characters, beyond ASCII too, as their code page 437 bytes; a bad UTF-8 sequence
  // (see utf8.h) types nothing.
  static void TypeText(Machine& m, std::string_view text) {
    while (!text.empty()) {
      const Utf8Char u = DecodeUtf8(text);
      text.remove_prefix(u.length);
      if (!u.valid) continue;
      if (const auto key = KeyForChar(u.ch)) m.BufferKey(*key);
    }
  }

  void HostAction(Machine& m, HostKey action) {
    switch (action) {
      case HostKey::FullScreen: {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (!full) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        // Back in a window, its size as before: without a window manager (or with one that
        // does not restore it) SDL would otherwise keep drawing for the full screen's size.
        if (full && windowedW_ > 0) SDL_SetWindowSize(window_, windowedW_, windowedH_);
        presenter_.Invalidate();
        break;
      }
      case HostKey::Screenshot: {
        // The picture on screen now, at the adapter's own resolution: what vgarun --shot
        // writes at the same retrace.
        std::string error;
        const std::string path = SaveScreenshot(capture_, *frames_.Picture(m.adapter, m.Frame()), error);
        if (path.empty()) {
          std::fprintf(stderr, "%s: screenshot failed: %s\n", name_.c_str(), error.c_str());
          Note("screenshot failed");
        } else {
          std::fprintf(stderr, "%s: screenshot saved: %s\n", name_.c_str(), path.c_str());
          Note("saved " + std::string(BaseName(path)));
        }
        break;
      }
      case HostKey::Record: {
        if (recording_.Active()) {
          StopRecording();
          break;
        }
        std::string error;
        if (recording_.Start(capture_, settings_.recordFormat, error)) {
          std::fprintf(stderr, "%s: recording to %s\n", name_.c_str(), recording_.Path().c_str());
        } else {
          std::fprintf(stderr, "%s: cannot record: %s\n", name_.c_str(), error.c_str());
          Note(settings_.recordFormat == RecordFormat::Mp4 && error.find("ffmpeg") != std::string::npos
                   ? "cannot record: no ffmpeg for MP4"
                   : "cannot record");
        }
        break;
      }
      case HostKey::Pause:
        paused_ = !paused_;
        break;
      case HostKey::Program:
        break;
    }
    titleDirty_ = true;
    UpdateTitle();
  }

  void Note(std::string text) {
    note_ = std::move(text);
    noteUntil_ = Clock::now() + kNoteTime;
    titleDirty_ = true;
    UpdateTitle();
  }

  // The program's name, then its state: paused, recording, ended, and a passing note.
  void UpdateTitle() {
    if (!note_.empty() && Clock::now() >= noteUntil_) {
      note_.clear();
      titleDirty_ = true;
    }
    if (!titleDirty_) return;
    titleDirty_ = false;
    std::string title = name_;
    if (!ended_.empty()) {
      title += kDash + ended_;
    } else {
      if (paused_) title += std::string(kDash) + "paused";
      if (recording_.Active()) title += std::string(kDash) + "recording";
    }
    if (!note_.empty()) title += kDash + note_;
    if (title != title_) {
      title_ = title;
      SDL_SetWindowTitle(window_, title_.c_str());
    }
  }

  SDL_Window* window_;
  std::string name_;
  WindowSettings settings_;
  FrameSource frames_;
  Presenter presenter_;
  CaptureFolder capture_;
  Recording recording_;
  std::set<SDL_Scancode> held_;  // keys down whose release the program must not see either
  bool paused_ = false;
  bool closeRequested_ = false;
  int windowedW_ = 0, windowedH_ = 0;  // the window's size before it went full screen
  std::string ended_;
  std::string note_;
  Clock::time_point noteUntil_{};
  std::string title_;
  bool titleDirty_ = true;
  std::uint64_t pumpedAt_ = ~std::uint64_t{0};  // the retrace at which events were last taken
  std::string stdout_;
};

}  // namespace

std::optional<RunOutcome> RunInWindow(const Program& program, std::string& whyNot) {
  const EndSignals signals;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
#if VGA_WINDOW_X11
  // Set before SDL opens its connections: SDL keeps the handler it finds as its fall-back and
  // puts it back while it closes them, which is when an error about the window just destroyed
  // (a wake-up sent to it on SDL's second connection) can still arrive.
  XSetErrorHandler(OnXError);
#endif
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    whyNot = noDisplay() + ": " + SDL_GetError();
    return std::nullopt;
  }
  // SDL falls back to drivers that show nothing when the display cannot be reached; a window
  // there would wait for keys nobody can type. They are used only when asked for by name, and
  // then nobody looks at the window either: it closes as soon as the program ends.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const bool offscreen = driver == "offscreen" || driver == "dummy" || driver.empty();
  if (offscreen && !(asked && driver == asked)) {
    whyNot = noDisplay();
    SDL_Quit();
    return std::nullopt;
  }
  const WindowSettings settings = ReadSettings(program.name);
  int width = 720, height = 540;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) DefaultWindowSize(usable.w, usable.h, width, height);
  SDL_Window* window = SDL_CreateWindow(program.name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    whyNot = SDL_GetError();
    SDL_Quit();
    return std::nullopt;
  }
  SetProgramIcon(window, program.name);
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
  int signalled = 0;
  {
    Machine m;
    WindowHost host(window, renderer, program.name, settings);
    try {
      outcome = RunProgram(m, host, program, TimeMode::Realtime);
      host.ProgramEnded();
      // What the program handed back goes to the terminal that started it (if any) now; the
      // window shows it on the screen the program left.
      const std::string handBack =
          HandBackText(m, outcome.code, host.StdoutText(), HandBackInColour(STDOUT_FILENO));
      std::fwrite(handBack.data(), 1, handBack.size(), stdout);
      std::fflush(stdout);
      // A close request that ended the run has already asked for the window to go.
      if (!offscreen && !host.CloseRequested()) host.WaitAtEnd(m, outcome.code);
    } catch (const SignalEnd& s) {
      signalled = s.sig;
      host.StopRecording();
    }
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (signalled != 0) {
    std::fflush(stdout);
    std::signal(signalled, SIG_DFL);
    std::raise(signalled);
    return RunOutcome{128 + signalled, outcome.stats};
  }
  return outcome;
}

}  // namespace platform
