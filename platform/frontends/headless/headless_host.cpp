#include "platform/frontends/headless/headless_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  // Keys timed to this retrace (or to one already gone by when their turn came). Only what has
  // arrived is looked at: a key from a pipe that comes later is pressed at the retrace it
  // comes, and the run never waits here for keys it may not need.
  while (keys_) {
    const ScriptKey* k = keys_->Peek(false);
    if (!k || !k->atRetrace || *k->atRetrace > n) break;
    Press(m, *k);
    keys_->Take();
  }
}

KeyWait HeadlessHost::OnKeyWait(Machine& m) {
  if (!keys_) throw ScriptExhausted{true};
  // In virtual time the clock stands still while the next key is read. In real time it runs
  // on while none has come (a live producer types at its own pace).
  const ScriptKey* k = keys_->Peek(m.timeMode == TimeMode::Virtual);
  if (!k) {
    if (keys_->Ended()) throw ScriptExhausted{false};
    return KeyWait::Advance;
  }
  if (k->atRetrace && *k->atRetrace > m.retraces) return KeyWait::Advance;
  Press(m, *k);
  keys_->Take();
  return KeyWait::Pressed;
}

void HeadlessHost::OnStdout(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    if (stdoutError_.empty()) {
      stdoutError_ = std::string("cannot write the program's output to standard output: ") + std::strerror(errno);
    }
    std::clearerr(stdout);
  }
}

}  // namespace platform
