/*
 * Runs one program headless and reports how it ended. The key script is parsed first, and a broken
 * one ends the call before any machine exists. Otherwise a fresh Machine gets a HeadlessHost
 * holding the keys, is given its start screen, cursor and mode, and has callbacks registered on
 * the host for chosen retraces and, when wanted, for every retrace. RunProgram then drives the
 * program to its end, and the exit outputs are written from the machine as it was left. Output
 * failures and requests for retraces that never came gather in one error string, separated by ";
 * ".
 */
#include "platform/frontends/headless/runner.h"

#include <cstdio>
#include <fstream>

#include "platform/bios.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/frontends/headless/png_writer.h"
#include "platform/frontends/headless/screen_dump.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace platform {

namespace {

// Failure is judged only from the stream state after close, so a failed open, write or close all
// give the same message; on success `error` is left untouched.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

void Shot(const Machine& m, const std::string& path, std::string& error) {
  vga::Picture p;
  vga::Render(m.adapter, m.Frame(), p);
  WritePng(path, p, error);
}

// The machine as the user left it before starting the program.
void PrepareMachine(Machine& m, const RunOptions& o) {
  if (o.screen) LoadTextScreen(m, *o.screen);
  // The options count columns and rows from 1 and the BIOS from 0, so column 1, row 1 becomes
  // position 0,0.
  BiosSetCursorPos(m, static_cast<std::uint8_t>(o.cursorCol - 1), static_cast<std::uint8_t>(o.cursorRow - 1));
  // Mode 0x13 is set in full, while mode 3 makes no call at all.
  if (o.mode == 0x13) {
    BiosSetMode(m, 0x13);
  } else if (o.mode != 3) {
    // Another mode is recorded by number, keeping the screen as it stands.
    BiosRecordTextMode(m, static_cast<std::uint8_t>(o.mode));
  }
  // This comes last, once the screen, cursor and mode are in place.
  vga::LatchStartAddress(m.adapter);
}

}  // namespace

RunResult RunHeadless(const RunOptions& o, void (*inspect)(const Machine&)) {
  RunResult result;
  ParsedScript script = ParseKeyScript(o.keys);
  // A script that does not parse stops the call here with exit code 2, and nothing runs.
  if (!script.error.empty()) {
    result.exitCode = 2;
    result.invalidScript = true;
    result.error = "key script: " + script.error;
    return result;
  }
  Machine m;
  HeadlessHost host(std::move(script.keys));
  m.host = &host;
  m.timeMode = o.realtime ? TimeMode::Realtime : TimeMode::Virtual;
  m.SetProgramPath(o.programFile);
  PrepareMachine(m, o);

  // Every callback below writes into result.error through this reference. They fire only inside
  // RunProgram, while `result` is still alive.
  std::string& err = result.error;
  // The init-capture gives each callback its own copy of the path.
  for (const auto& [n, path] : o.shotAt) host.At(n, [&err, path = path](Machine& mm) { Shot(mm, path, err); });
  for (const auto& [n, path] : o.textAt) {
    host.At(n, [&err, path = path](Machine& mm) { WriteFile(path, TextScreenUtf8(mm), err); });
  }
  for (const auto& [n, path] : o.binAt) {
    host.At(n, [&err, path = path](Machine& mm) { WriteFile(path, TextScreenBytes(mm), err); });
  }
  // One picture is reused for every retrace: onFrame gets it by reference, and its contents are
  // replaced at the next retrace.
  vga::Picture scratch;
  if (o.renderEveryFrame || o.onFrame) {
    host.EveryRetrace([&scratch, &o](Machine& mm, std::uint64_t) {
      vga::Render(mm.adapter, mm.Frame(), scratch);
      if (o.onFrame) o.onFrame(scratch);
    });
  }

  // Running out of keys ends the program with an exception, which is turned into exit code 124
  // here rather than passed on.
  try {
    result.exitCode = RunProgram(m, o.entry);
  } catch (const ScriptExhausted&) {
    result.exitCode = 124;
    result.scriptExhausted = true;
  }
  result.retraces = m.retraces;
  result.lateFrames = m.lateFrames;
  SetCurrentMachine(nullptr);
  // A picture or screen asked for at a retrace the run never reached is not silently missing.
  for (const auto* list : {&o.shotAt, &o.textAt, &o.binAt}) {
    for (const auto& [n, path] : *list) {
      // Retraces are counted from 1, so a request at 0 can never fire. For example, a run of 50
      // retraces with a request at 60 adds "retrace 60 never began (the run had 50): … not
      // written".
      if (n > m.retraces || n == 0) {
        if (!err.empty()) err += "; ";
        err += "retrace " + std::to_string(n) + " never began (the run had " + std::to_string(m.retraces) + "): " +
               path + " not written";
      }
    }
  }

  if (!o.textOut.empty()) WriteFile(o.textOut, TextScreenUtf8(m), err);
  if (!o.binOut.empty()) WriteFile(o.binOut, TextScreenBytes(m), err);
  if (!o.shotOut.empty()) Shot(m, o.shotOut, err);
  if (inspect) inspect(m);
  return result;
}

// Only the setup fields are copied: there are no outputs, no callbacks and no realtime, so the dry
// run goes in virtual time, writes no file and yields only the number of retraces the run reaches.
std::uint64_t RunLength(const RunOptions& options) {
  RunOptions dry;
  dry.entry = options.entry;
  dry.keys = options.keys;
  dry.screen = options.screen;
  dry.cursorCol = options.cursorCol;
  dry.cursorRow = options.cursorRow;
  dry.mode = options.mode;
  dry.programFile = options.programFile;
  return RunHeadless(dry).retraces;
}

}  // namespace platform
