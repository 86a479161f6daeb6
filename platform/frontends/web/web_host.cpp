#include "platform/frontends/web/web_host.h"

#include <emscripten.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/frontends/handback.h"
#include "platform/frontends/web/page_keys.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

// The page's side, in web/page.js: vgaPresent draws a picture (RGBA bytes in the module's
// memory) on the canvas, vgaKeyWait notes that the program waits for a key with none typed,
// vgaEnded receives the exit code and the hand-back text.
EM_JS(void, vga_page_present, (const unsigned char* rgba, int width, int height, double retrace, int changed), {
  Module.vgaPresent(rgba, width, height, retrace, changed);
});
EM_JS(void, vga_page_key_wait, (double retrace), { Module.vgaKeyWait(retrace); });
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

class WebHost : public Host {
 public:
  void OnRetrace(Machine& m, std::uint64_t n) override {
    Pump(m);
    Present(m, n);
  }
  KeyWait OnKeyWait(Machine& m) override {
    Pump(m);
    if (!m.keyboard.Empty()) return KeyWait::Pressed;
    vga_page_key_wait(static_cast<double>(m.retraces));
    return KeyWait::Advance;
  }
  void OnStdout(std::string_view bytes) override { stdout_.append(bytes); }
  const std::string& StdoutText() const { return stdout_; }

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
  void Pump(Machine& m) {
    while (!g_queued.empty()) {
      const QueuedKey q = g_queued.front();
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

  vga::Picture picture_, last_;
  std::vector<std::uint8_t> rgba_;
  std::string stdout_;
};

}  // namespace

PageRunResult RunInPage(const Program& program) {
  PageRunResult result;
  {
    auto m = std::make_unique<Machine>();
    WebHost host;
    g_queued.clear();
    result.exitCode = RunProgram(*m, host, program, TimeMode::Realtime).code;
    // What the program wrote after its last retrace (the credits line) stays on the canvas.
    host.Present(*m, m->retraces);
    result.handBack = HandBackText(*m, result.exitCode, host.StdoutText(), true);
  }
  vga_page_ended(result.exitCode, result.handBack.c_str());
  return result;
}

}  // namespace platform

// Called by the page for every keydown and keyup; returns 1 when the PC has the key (the page
// then keeps the browser from acting on it).
extern "C" EMSCRIPTEN_KEEPALIVE int vga_key(int down, const char* code, const char* key, int modifiers) {
  platform::PageKey k = platform::MapPageKey(down != 0, code, key, modifiers);
  if (k.make == 0 && !k.key) return 0;
  platform::g_queued.push_back({down != 0, k});
  return 1;
}
