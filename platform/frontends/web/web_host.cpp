#include "platform/frontends/web/web_host.h"

#include <emscripten.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/frontends/handback.h"
#include "platform/frontends/web/page_keys.h"
#include "platform/frontends/web/page_screen.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

// The page's side, in web/page.js: vgaPresent draws a picture (RGBA bytes in the module's
// memory) on the canvas, vgaKeyWait notes that the program waits for a key with none typed,
// vgaScreen receives the text screen in words (its rows, then what has the focus: 0 nothing,
// 1 a menu's entry, 2 a field with its label and answer), vgaPaused the retrace at which the
// clock stopped for a pause, vgaEnded the exit code and the hand-back text.
EM_JS(void, vga_page_present, (const unsigned char* rgba, int width, int height, double retrace, int changed), {
  Module.vgaPresent(rgba, width, height, retrace, changed);
});
EM_JS(void, vga_page_key_wait, (double retrace), { Module.vgaKeyWait(retrace); });
EM_JS(void, vga_page_screen, (const char* lines, int focus, const char* item, const char* label, const char* answer), {
  Module.vgaScreen(UTF8ToString(lines), focus, UTF8ToString(item), UTF8ToString(label), UTF8ToString(answer));
});
EM_JS(void, vga_page_paused, (double retrace), { Module.vgaPaused(retrace); });
EM_JS(void, vga_page_ended, (int code, const char* text), { Module.vgaEnded(code, UTF8ToString(text)); });

namespace platform {

namespace {

struct QueuedKey {
  bool down;
  PageKey key;
};
// Keyboard events of the page, taken over by the machine at its next retrace or key wait
// (they arrive while the program sleeps, between two of its steps).
std::deque<QueuedKey> g_queued;
// Paused by the page (the Pause key or its button): the emulated clock stands still.
bool g_paused = false;

// How often the screen is read for the page's screen-reader region: every 12th retrace,
// about 6 times a second (a screen reader is not flooded, and what a key changed is read out
// within a sixth of a second), and only passed on when its words changed.
constexpr std::uint64_t kReadEvery = 12;

class WebHost : public Host {
 public:
  void OnRetrace(Machine& m, std::uint64_t n) override {
    Pump(m);
    Present(m, n);
    FollowCursor(m);
    if (n % kReadEvery == 0) Read(m);
    if (g_paused) {
      // The program stays inside this retrace until the page resumes it; the page gets its
      // turn meanwhile. The pace then counts from the resume, not from the pause.
      vga_page_paused(static_cast<double>(n));
      while (g_paused) emscripten_sleep(50);
      m.StartPacing();
    }
  }
  KeyWait OnKeyWait(Machine& m) override {
    Pump(m);
    FollowCursor(m);
    if (!m.keyboard.Empty()) return KeyWait::Pressed;
    vga_page_key_wait(static_cast<double>(m.retraces));
    return KeyWait::Advance;
  }
  void OnStdout(std::string_view bytes) override { stdout_.append(bytes); }
  const std::string& StdoutText() const { return stdout_; }

  // The text screen in words for the page, when they changed since the last reading.
  void Read(const Machine& m) {
    ScreenWords words = reader_.Read(ReadTextScreen(m));
    if (words == words_) return;
    words_ = std::move(words);
    std::string lines;
    for (const std::string& line : words_.lines) {
      lines += line;
      lines += '\n';
    }
    vga_page_screen(lines.c_str(), static_cast<int>(words_.focus), words_.item.c_str(), words_.label.c_str(),
                    words_.answer.c_str());
  }

  // The picture as it stands, passed to the page on every retrace; converted to RGBA only
  // when it changed.
  void Present(const Machine& m, std::uint64_t n) {
    vga::Render(m.adapter, m.Frame(), picture_);
    const bool changed = rgba_.empty() || picture_.width != last_.width || picture_.height != last_.height ||
                         picture_.pixels != last_.pixels;
    if (changed) {
      std::swap(last_, picture_);
      rgba_.resize(last_.pixels.size() * 4);
      for (std::size_t i = 0; i < last_.pixels.size(); ++i) {
        const std::uint32_t p = last_.pixels[i];
        rgba_[i * 4] = static_cast<std::uint8_t>(p >> 16);
        rgba_[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba_[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba_[i * 4 + 3] = 0xFF;
      }
    }
    vga_page_present(rgba_.data(), last_.width, last_.height, static_cast<double>(n), changed ? 1 : 0);
  }

 private:
  // Keys go in as they came; a press waits for a later retrace while the type-ahead buffer is
  // full (text typed or pasted at once can be longer than the buffer).
  void Pump(Machine& m) {
    while (!g_queued.empty()) {
      const QueuedKey q = g_queued.front();
      if (q.down && q.key.key && m.keyboard.Count() >= Keyboard::kSlots - 1) break;
      g_queued.pop_front();
      if (q.down) {
        m.KeyDown(q.key.make);
        if (q.key.key) {
          if (q.key.key->ctrlBreak) OnBreakRequest(m);
          m.BufferKey(*q.key.key);
        }
      } else {
        m.KeyUp(q.key.make);
      }
    }
  }

  void FollowCursor(const Machine& m) {
    if (vga::ShowsGraphics(m.adapter)) return;
    const vga::CursorLook cursor = vga::Cursor(m.adapter);
    if (cursor.enabled) reader_.NoteCursor(cursor.row, cursor.col);
  }

  vga::Picture picture_, last_;
  std::vector<std::uint8_t> rgba_;
  std::string stdout_;
  ScreenReader reader_;
  ScreenWords words_;
};

}  // namespace

PageRunResult RunInPage(const Program& program) {
  PageRunResult result;
  {
    auto m = std::make_unique<Machine>();
    WebHost host;
    g_queued.clear();
    g_paused = false;
    result.exitCode = RunProgram(*m, host, program, TimeMode::Realtime).code;
    // What the program wrote after its last retrace (the credits line) stays on the canvas
    // and in the page's words.
    host.Present(*m, m->retraces);
    host.Read(*m);
    result.handBack = HandBackText(*m, result.exitCode, host.StdoutText(), true);
  }
  vga_page_ended(result.exitCode, result.handBack.c_str());
  return result;
}

}  // namespace platform

// Called by the page for every keydown and keyup while the picture has the focus, and by its
// on-screen keys. Returns what the key is for (PageKeyUse): 0 the browser's, 1 the PC's (queued
// for the machine; the page keeps the browser from acting on it), 2 full screen, 3 screenshot,
// 4 pause (the page acts on these, the PC never sees them). While paused, presses meant for the
// PC are dropped; their releases still go in.
extern "C" EMSCRIPTEN_KEEPALIVE int vga_key(int down, const char* code, const char* key, int modifiers) {
  const platform::PageKeyUse use = platform::ClassifyPageKey(code, key, modifiers);
  if (use == platform::PageKeyUse::Pc && !(down && platform::g_paused)) {
    platform::g_queued.push_back({down != 0, platform::MapPageKey(down != 0, code, key, modifiers)});
  }
  return static_cast<int>(use);
}

// Text the page received as text (a phone's keyboard, an input method, a paste): each
// character pressed and released on its key. Returns the number of keys queued (none while
// paused).
extern "C" EMSCRIPTEN_KEEPALIVE int vga_text(const char* utf8) {
  if (platform::g_paused) return 0;
  const std::vector<platform::PageKey> keys = platform::PageKeysForText(utf8);
  for (const platform::PageKey& k : keys) {
    platform::g_queued.push_back({true, k});
    platform::g_queued.push_back({false, platform::PageKey{k.make, std::nullopt}});
  }
  return static_cast<int>(keys.size());
}

// Pauses (1) or resumes (0) the emulated clock; returns whether it is paused.
extern "C" EMSCRIPTEN_KEEPALIVE int vga_pause(int paused) {
  platform::g_paused = paused != 0;
  return platform::g_paused ? 1 : 0;
}
