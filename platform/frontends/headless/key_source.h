// Where the headless host takes its keys from: a list, or a key script read as the program
// needs keys (from text, a file, or a pipe with a live producer behind it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontends/headless/keyscript.h"

namespace platform {

// The most a key script may hold: 64 MiB. Keys are read as they are needed, so memory stays
// small whatever the length; the limit ends a stream that never gives a key (endless line
// breaks) or a script no run could use, with a fault instead of reading for ever.
inline constexpr std::uint64_t kLongestKeyScript = std::uint64_t{64} << 20;

// A key script that breaks where the run has got to: the message, one line.
struct KeyScriptFault {
  std::string message;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, not yet taken. With `wait`, reads as far as needed to know it. Without, reads
  // only what can be had at once (what a pipe already holds), so that a run never stops for a
  // key it does not need yet. Null when no key is known: the script has ended (Ended()) or the
  // next key has not arrived. Throws KeyScriptFault when the script breaks there.
  virtual const ScriptKey* Peek(bool wait) = 0;
  // Takes the key Peek gave.
  virtual void Take() = 0;
  virtual bool Ended() const = 0;
};

// A fixed list of keys (tests).
class KeyList : public KeySource {
 public:
  explicit KeyList(std::vector<ScriptKey> keys) : keys_(std::move(keys)) {}
  const ScriptKey* Peek(bool) override { return next_ < keys_.size() ? &keys_[next_] : nullptr; }
  void Take() override { ++next_; }
  bool Ended() const override { return next_ >= keys_.size(); }

 private:
  std::vector<ScriptKey> keys_;
  std::size_t next_ = 0;
};

// A key script parsed as its keys are wanted.
class KeyScriptReader : public KeySource {
 public:
  // The script's text, whole.
  explicit KeyScriptReader(std::string_view text);
  // The script read from descriptor `fd` (not closed here), called `name` in messages. A
  // regular file is read from its current offset on.
  KeyScriptReader(int fd, std::string name);
  // `path`, or standard input for "-". Null, with a one-line reason, when it cannot be read
  // (missing, a directory).
  static std::unique_ptr<KeyScriptReader> Open(const std::string& path, std::string& error);
  ~KeyScriptReader() override;

  // Reads a script that can be read twice (text, a regular file) through once, without taking
  // any key: its first fault, or empty. A pipe or a terminal is not read ahead (that would take
  // keys a live producer has not written yet): its faults show when the run reaches them.
  // The file is read once however often this is asked.
  std::string CheckAhead();

  const ScriptKey* Peek(bool wait) override;
  void Take() override { hasNext_ = false; }
  bool Ended() const override { return ended_; }

 private:
  // Reads the next piece into the parser; false when nothing could be read without waiting.
  bool Fill(bool wait);
  std::string Described(const std::string& fault) const;
  std::string ReadThrough() const;

  KeyScriptParser parser_;
  std::string text_;     // a script given as text
  int fd_ = -1;          // or read from here
  bool ownsFd_ = false;
  bool regular_ = false;  // a regular file: reads never wait, and it can be read ahead
  std::int64_t start_ = 0;  // its offset where the script starts
  std::string name_;
  std::uint64_t read_ = 0;
  std::string piece_;  // what one read takes
  ScriptKey next_;
  bool hasNext_ = false;
  bool ended_ = false;
  std::optional<std::string> checked_;
};

}  // namespace platform
