#include "platform/frontends/headless/runner.h"

#include <memory>

#include "platform/bios.h"
#include "platform/frontends/exit_status.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/frontends/headless/output_file.h"
#include "platform/frontends/headless/png_writer.h"
#include "platform/frontends/headless/screen_dump.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

namespace {

// Keys named in the warning about keys left over, and how far they are counted.
constexpr std::size_t kUnreadNamed = 10;
constexpr std::uint64_t kUnreadCounted = 100000;

void Write(const std::string& path, const std::string& bytes, std::vector<std::string>& errors) {
  std::string error;
  if (!WriteOutputFile(path, bytes, error)) errors.push_back(error);
}

void Shot(const Machine& m, const std::string& path, std::vector<std::string>& errors) {
  vga::Picture p;
  vga::Render(m.adapter, m.Frame(), p);
  std::string error;
  if (!WritePng(path, p, error)) errors.push_back(error);
}

// The machine as the user left it before starting the program.
void PrepareMachine(Machine& m, const RunOptions& o) {
  if (o.screen) LoadTextScreen(m, *o.screen);
  BiosSetCursorPos(m, static_cast<std::uint8_t>(o.cursorCol - 1), static_cast<std::uint8_t>(o.cursorRow - 1));
  if (o.mode == 0x13) {
    BiosSetMode(m, 0x13);
  } else if (o.mode != 3) {
    // Another mode is recorded by number, keeping the screen as it stands.
    BiosRecordTextMode(m, static_cast<std::uint8_t>(o.mode));
  }
  vga::LatchStartAddress(m.adapter);
}

// Takes the keys the program left, without waiting for a pipe's writer: what a file still
// holds, what a pipe already has.
void CountUnread(KeySource& keys, RunResult& result) {
  try {
    while (const ScriptKey* k = keys.Peek(false)) {
      if (result.unreadCount == kUnreadCounted) {
        result.unreadMore = true;
        return;
      }
      if (result.unreadKeys.size() < kUnreadNamed) {
        result.unreadKeys.push_back((k->atRetrace ? "<at " + std::to_string(*k->atRetrace) + ">" : "") + k->written);
      }
      ++result.unreadCount;
      keys.Take();
    }
  } catch (const KeyScriptFault&) {
    // A fault past the keys the program took never mattered to the run.
  }
}

}  // namespace

int RunResult::Status() const {
  if (!scriptError.empty()) return kStatusUsage;
  if (!errors.empty()) return kStatusOutput;
  return exitCode;
}

std::string RunResult::UnreadKeysWarning() const {
  if (unreadCount == 0) return {};
  std::string line = unreadMore ? "more than " + std::to_string(unreadCount) + " keys"
                     : unreadCount == 1 ? std::string("1 key")
                                        : std::to_string(unreadCount) + " keys";
  line += " of the key script left unread when the program ended:";
  for (const auto& k : unreadKeys) line += " " + k;
  if (unreadCount > unreadKeys.size()) line += " ...";
  return line;
}

RunResult RunHeadless(const RunOptions& o, void (*inspect)(const Machine&)) {
  RunResult result;
  std::unique_ptr<KeyScriptReader> fromText;
  KeyScriptReader* keys = o.keyReader;
  if (!keys && o.keys) {
    fromText = std::make_unique<KeyScriptReader>(*o.keys);
    keys = fromText.get();
  }
  if (keys) {
    if (std::string fault = keys->CheckAhead(); !fault.empty()) {
      result.exitCode = kStatusUsage;
      result.invalidScript = true;
      result.scriptError = std::move(fault);
      return result;
    }
  }
  Machine m;
  HeadlessHost host(keys);
  PrepareMachine(m, o);

  std::vector<std::string>& errors = result.errors;
  for (const auto& [n, path] : o.shotAt) host.At(n, [&errors, path = path](Machine& mm) { Shot(mm, path, errors); });
  for (const auto& [n, path] : o.textAt) {
    host.At(n, [&errors, path = path](Machine& mm) { Write(path, TextScreenUtf8(mm), errors); });
  }
  for (const auto& [n, path] : o.binAt) {
    host.At(n, [&errors, path = path](Machine& mm) { Write(path, TextScreenBytes(mm), errors); });
  }
  vga::Picture scratch;
  if (o.renderEveryFrame || o.onFrame) {
    host.EveryRetrace([&scratch, &o](Machine& mm, std::uint64_t) {
      vga::Render(mm.adapter, mm.Frame(), scratch);
      if (o.onFrame) o.onFrame(scratch);
    });
  }

  try {
    const RunOutcome outcome =
        RunProgram(m, host, {"", o.entry, o.programFile}, o.realtime ? TimeMode::Realtime : TimeMode::Virtual);
    result.exitCode = outcome.code;
  } catch (const ScriptExhausted& e) {
    result.exitCode = kStatusNoKeys;
    result.scriptExhausted = true;
    result.noScript = e.noScript;
  } catch (const KeyScriptFault& f) {
    result.exitCode = kStatusUsage;
    result.scriptError = f.message;
  }
  result.retraces = m.retraces;
  result.lateFrames = m.lateFrames;
  // A picture or screen asked for at a retrace the run never reached is not silently missing.
  for (const auto* list : {&o.shotAt, &o.textAt, &o.binAt}) {
    for (const auto& [n, path] : *list) {
      if (n > m.retraces || n == 0) {
        errors.push_back("retrace " + std::to_string(n) + " never began (the run had " + std::to_string(m.retraces) +
                         "): " + path + " not written");
      }
    }
  }

  if (!o.textOut.empty()) Write(o.textOut, TextScreenUtf8(m), errors);
  if (!o.binOut.empty()) Write(o.binOut, TextScreenBytes(m), errors);
  if (!o.shotOut.empty()) Shot(m, o.shotOut, errors);
  if (!host.StdoutError().empty()) errors.push_back(host.StdoutError());
  if (keys && !result.scriptExhausted && result.scriptError.empty()) CountUnread(*keys, result);
  if (inspect) inspect(m);
  return result;
}

}  // namespace platform
