#include "platform/frontends/headless/headless_host.h"

#include <cstdio>

#include "platform/machine.h"

namespace platform {

void HeadlessHost::Press(Machine& m, const ScriptKey& k) {
  m.keyboard.holdRetraces = k.holdRetraces;
  m.PressKey(k.key);
}

void HeadlessHost::OnRetrace(Machine& m, std::uint64_t n) {
  if (const auto it = actions_.find(n); it != actions_.end()) {
    for (auto& action : it->second) action(m);
  }
  if (every_) every_(m, n);
  // Keys timed to this retrace (or to one already gone by when their turn came).
  while (next_ < script_.size() && script_[next_].atRetrace && *script_[next_].atRetrace <= n) {
    Press(m, script_[next_++]);
  }
}

KeyWait HeadlessHost::OnKeyWait(Machine& m) {
  if (next_ >= script_.size()) throw ScriptExhausted{};
  const ScriptKey& k = script_[next_];
  if (k.atRetrace && *k.atRetrace > m.retraces) return KeyWait::Advance;
  Press(m, script_[next_++]);
  return KeyWait::Pressed;
}

void HeadlessHost::OnStdout(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace platform
