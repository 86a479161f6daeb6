// The headless front-end: virtual time, keys from a script, pictures and text screens taken
// at chosen retraces.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/frontends/headless/keyscript.h"
#include "platform/host.h"

namespace platform {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(std::vector<ScriptKey> script) : script_(std::move(script)) {}

  // Called when retrace N begins, before the new display start is latched: the machine then
  // shows the frame that was on screen.
  void At(std::uint64_t retrace, std::function<void(Machine&)> action) {
    actions_[retrace].push_back(std::move(action));
  }
  // Every retrace, after the scheduled actions (used to render every frame in benchmarks).
  void EveryRetrace(std::function<void(Machine&, std::uint64_t)> action) { every_ = std::move(action); }

  void OnRetrace(Machine& m, std::uint64_t n) override;
  KeyWait OnKeyWait(Machine& m) override;
  void OnStdout(std::string_view bytes) override;

  std::size_t KeysLeft() const { return script_.size() - next_; }

 private:
  void Press(Machine& m, const ScriptKey& k);
  std::vector<ScriptKey> script_;
  std::size_t next_ = 0;
  std::map<std::uint64_t, std::vector<std::function<void(Machine&)>>> actions_;
  std::function<void(Machine&, std::uint64_t)> every_;
};

}  // namespace platform
