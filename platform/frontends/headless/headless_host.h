// The headless front-end: virtual time, keys from a script, pictures and text screens taken
// at chosen retraces.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontends/headless/key_source.h"
#include "platform/host.h"

namespace platform {

// Thrown when the program waits for a key and the script has none left, or none was given.
struct ScriptExhausted {
  bool noScript = false;
};

class HeadlessHost : public Host {
 public:
  // Keys from `keys` (not owned); null when no key script was given.
  explicit HeadlessHost(KeySource* keys) : keys_(keys) {}
  // Keys from a fixed list.
  explicit HeadlessHost(std::vector<ScriptKey> script)
      : owned_(std::make_unique<KeyList>(std::move(script))), keys_(owned_.get()) {}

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

  // Why the program's standard output could not be written; empty when it could.
  const std::string& StdoutError() const { return stdoutError_; }

 private:
  void Press(Machine& m, const ScriptKey& k);
  std::unique_ptr<KeySource> owned_;
  KeySource* keys_ = nullptr;
  std::map<std::uint64_t, std::vector<std::function<void(Machine&)>>> actions_;
  std::function<void(Machine&, std::uint64_t)> every_;
  std::string stdoutError_;
};

}  // namespace platform
