// vgarun PROGRAM [options]: runs appform or intro headless in the current directory and exits
// with the program's exit code. The options are one table (kOptions): each with its value, its
// help and what it does; --help is printed from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appform/main.h"
#include "intro/main.h"
#include "platform/frontends/exit_status.h"
#include "platform/frontends/headless/key_source.h"
#include "platform/frontends/headless/output_file.h"
#include "platform/frontends/headless/recorder.h"
#include "platform/frontends/headless/runner.h"
#include "platform/self_executable.h"
#include "platform/version.h"

namespace {

// One text screen: 80 columns by 25 rows, two bytes a cell.
constexpr std::size_t kScreenBytes = 4000;

// name is matched exactly against the non-option argument, and entry is then stored in the run
// options.
struct Program {
  std::string_view name;
  void (*entry)();
};
constexpr Program kPrograms[] = {{"appform", AppformMain}, {"intro", IntroMain}};

// Never returns. std::exit runs no destructors of local objects, which is why main returns instead
// of calling Fail once a temporary recording file exists.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vgarun: %s\n", message.c_str());
  std::exit(platform::kStatusUsage);
}

// Everything the command line asks for.
struct Settings {
  // Set from the first argument that does not start with '-'.
  std::string program;
  platform::RunOptions run;
  // Owns the key reader; run.keyReader only borrows it, so it must outlive RunHeadless.
  std::unique_ptr<platform::KeyScriptReader> keys;
  // Both stdin flags exist for the check that standard input is not claimed twice.
  bool keysFromStdin = false;
  bool screenFromStdin = false;
  std::string recordPath;
  // recordGiven and recordRateGiven let later checks tell an option that was left out from one
  // given its default.
  bool recordGiven = false;
  platform::RateConversion recordRate = platform::RateConversion::Blend;
  bool recordRateGiven = false;
  int recordScale = 0;  // 0: the canvas as it is
  // Kept so that KnownRunLength can open the script a second time.
  std::string keysPath;
  bool stats = false;
  bool help = false;
  bool version = false;
  // Every file the run writes, with the option that names it, for the check that no two are one.
  std::vector<std::pair<std::string, std::string>> outputs;
};

// ---- Values ----

// A decimal number: digits only (no sign, no blank; leading zeros are still decimal).
bool ParseDecimal(std::string_view text, std::uint64_t min, std::uint64_t max, std::uint64_t& value) {
  // The digit check rejects signs and blanks before from_chars runs. "007" reads as 7. A value too
  // large for 64 bits fails through ec, and min and max are inclusive.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && value >= min && value <= max;
}

// A file name for an output; it must name something.
std::string OutputPath(Settings& s, std::string_view option, const std::string& path) {
  if (path.empty()) Fail(std::string(option) + " needs a file name");
  // Every output name is recorded with its option so that CheckOutputsDiffer can name both sides
  // of a clash.
  s.outputs.emplace_back(option, path);
  return path;
}

std::pair<std::uint64_t, std::string> RetraceAndFile(Settings& s, std::string_view option, const std::string& arg) {
  const auto colon = arg.find(':');
  const std::string_view number = std::string_view(arg).substr(0, colon);
  std::uint64_t n = 0;
  // "120:shot.png" gives 120 and "shot.png". A missing colon, an empty or out-of-range number, or
  // nothing after the colon all fail.
  if (colon == std::string::npos || !ParseDecimal(number, 1, platform::kLatestRetrace, n) || colon + 1 == arg.size()) {
    Fail(std::string(option) + " wants N:FILE with N a retrace from 1 to " + std::to_string(platform::kLatestRetrace) +
         ", not '" + arg + "'");
  }
  return {n, OutputPath(s, option, arg.substr(colon + 1))};
}

// The 4000 bytes of a screen file: no more than one byte past them is read, so that a device
// without end (/dev/zero) is refused at once.
std::string ReadScreen(const std::string& path) {
  const bool standardInput = path == "-";
  const std::string shown = standardInput ? "standard input" : path;
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) Fail("cannot read " + shown + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail("cannot read " + shown + ": " + std::strerror(EISDIR));
  // One byte more than a screen is requested, so a 4001st byte proves the file is too long without
  // reading on.
  std::string cells(kScreenBytes + 1, '\0');
  std::size_t got = 0;
  while (got < cells.size()) {
    const ssize_t n = ::read(fd, cells.data() + got, cells.size() - got);
    // A read interrupted by a signal is retried rather than treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read " + shown + ": " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Standard input stays open because it belongs to the process.
  if (!standardInput) ::close(fd);
  if (got != kScreenBytes) {
    Fail("--screen " + shown + " must hold " + std::to_string(kScreenBytes) + " bytes, not " +
         (got > kScreenBytes ? "more" : std::to_string(got)));
  }
  cells.resize(kScreenBytes);
  return cells;
}

// ---- The options ----

struct Option {
  std::string_view name;
  std::string_view value;  // what follows the option, as --help shows it; empty for a flag
  std::string_view help;   // lines after the first are shown under it
  // The option name is passed through so that OutputPath and RetraceAndFile can quote it in their
  // messages.
  void (*apply)(Settings& s, std::string_view option, const std::string& value);
};

constexpr Option kOptions[] = {
    {"--keys", "FILE", "key script (- for standard input), read as the program needs keys",
     [](Settings& s, std::string_view, const std::string& v) {
       if (s.keys) Fail("--keys is given twice");
       std::string error;
       s.keys = platform::KeyScriptReader::Open(v, error);
       // Open reports its own reason in error, and that reason becomes the usage failure.
       if (!s.keys) Fail(error);
       s.keysFromStdin = v == "-";
       s.keysPath = v;
       // Borrowed pointer; s.keys keeps the reader alive for the run.
       s.run.keyReader = s.keys.get();
     }},
    {"--screen", "FILE", "the text screen at start: 4000 bytes of cells",
     [](Settings& s, std::string_view, const std::string& v) {
       // A second --screen reads its file too and replaces the first.
       s.run.screen = ReadScreen(v);
       s.screenFromStdin = v == "-";
     }},
    {"--cursor", "COL,ROW", "cursor at start (default 1,1)",
     [](Settings& s, std::string_view, const std::string& v) {
       const auto comma = v.find(',');
       std::uint64_t c = 0, r = 0;
       // No blanks are allowed: "80,25" is accepted, while "0,1" and "80, 25" fail.
       if (comma == std::string::npos || !ParseDecimal(std::string_view(v).substr(0, comma), 1, 80, c) ||
           !ParseDecimal(std::string_view(v).substr(comma + 1), 1, 25, r)) {
         Fail("--cursor wants COL,ROW within 1..80,1..25, not '" + v + "'");
       }
       s.run.cursorCol = static_cast<int>(c);
       s.run.cursorRow = static_cast<int>(r);
     }},
    {"--mode", "N", "video mode at start, decimal or 0x hex (default 3)",
     [](Settings& s, std::string_view, const std::string& v) {
       std::uint64_t n = 0;
       bool ok = false;
       if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
         const std::string_view hex = std::string_view(v).substr(2);
         // from_chars stops at the first character that is not hex, so "0x1g" would read 1. The
         // find_first_not_of test rejects such trailing characters.
         const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), n, 16);
         ok = hex.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos && r.ec == std::errc() &&
              n <= 0x7F;
       } else {
         // "0x" alone is too short for the hex branch and fails here as a decimal.
         ok = ParseDecimal(v, 0, 0x7F, n);
       }
       if (!ok) Fail("--mode wants a mode number 0..127 (or 0x0..0x7F), not '" + v + "'");
       s.run.mode = static_cast<int>(n);
     }},
    {"--text", "FILE", "at exit, the text screen as 25 lines of UTF-8",
     [](Settings& s, std::string_view o, const std::string& v) { s.run.textOut = OutputPath(s, o, v); }},
    {"--bin", "FILE", "at exit, the 4000 bytes of the text screen",
     [](Settings& s, std::string_view o, const std::string& v) { s.run.binOut = OutputPath(s, o, v); }},
    {"--program-file", "FILE", "the file the program path names (default: the built program)",
     [](Settings& s, std::string_view, const std::string& v) {
       // Not an output, so it is kept out of the list checked for clashes.
       if (v.empty()) Fail("--program-file needs a file name");
       s.run.programFile = v;
     }},
    {"--shot", "FILE.png", "the picture shown at exit",
     [](Settings& s, std::string_view o, const std::string& v) { s.run.shotOut = OutputPath(s, o, v); }},
    {"--shot-at", "N:FILE.png", "the frame on screen when retrace N began (repeatable)",
     [](Settings& s, std::string_view o, const std::string& v) { s.run.shotAt.push_back(RetraceAndFile(s, o, v)); }},
    {"--text-at", "N:FILE", "the text screen when retrace N began (repeatable)",
     [](Settings& s, std::string_view o, const std::string& v) { s.run.textAt.push_back(RetraceAndFile(s, o, v)); }},
    {"--bin-at", "N:FILE", "the same as 4000 bytes (repeatable)",
     [](Settings& s, std::string_view o, const std::string& v) { s.run.binAt.push_back(RetraceAndFile(s, o, v)); }},
    {"--stats", "", "last line on standard error: exit=C retraces=N",
     [](Settings& s, std::string_view, const std::string&) { s.stats = true; }},
    {"--realtime", "", "pace at the real refresh rate instead of virtual time",
     [](Settings& s, std::string_view, const std::string&) { s.run.realtime = true; }},
    {"--record", "FILE",
     "every frame of the run at 70.086 Hz: FILE.png or FILE.apng an\n"
     "animated PNG, FILE.mp4 a 60 frames a second video (needs ffmpeg)",
     [](Settings& s, std::string_view o, const std::string& v) {
       s.recordPath = OutputPath(s, o, v);
       s.recordGiven = true;
     }},
    {"--record-rate", "drop|blend",
     "for .mp4: 70.086 to 60 frames a second by dropping frames or by\n"
     "blending neighbouring frames (default blend)",
     [](Settings& s, std::string_view, const std::string& v) {
       if (v == "drop") {
         s.recordRate = platform::RateConversion::Drop;
       } else if (v == "blend") {
         s.recordRate = platform::RateConversion::Blend;
       } else {
         Fail("--record-rate wants drop or blend, not '" + v + "'");
       }
       s.recordRateGiven = true;
     }},
    {"--record-scale", "H",
     "for .mp4: enlarged to height H at 4:3 with sharp, even pixels\n"
     "(1080 gives 1440x1080; a multiple of 6 from 540 to 4320)",
     [](Settings& s, std::string_view, const std::string& v) {
       std::uint64_t n = 0;
       // The wide bound only keeps the cast to int in range; ScaleHeightProblem decides which
       // heights are accepted.
       if (!ParseDecimal(v, 0, 100000, n)) Fail("--record-scale wants a height, not '" + v + "'");
       if (const std::string why = platform::ScaleHeightProblem(static_cast<long long>(n)); !why.empty()) {
         Fail("--record-scale: " + why);
       }
       s.recordScale = static_cast<int>(n);
     }},
    {"--help", "", "this help, on standard output",
     [](Settings& s, std::string_view, const std::string&) { s.help = true; }},
    {"--version", "", "the version, on standard output",
     [](Settings& s, std::string_view, const std::string&) { s.version = true; }},
};

std::string Usage() {
  std::string text =
      "usage: vgarun PROGRAM [options]\n"
      "Runs PROGRAM (appform or intro) headless, in virtual time, in the current directory.\n";
  constexpr std::size_t kHelpColumn = 27;
  for (const Option& o : kOptions) {
    std::string head = "  " + std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
    // Heads are padded to column 27 with at least one space after them. "  --keys FILE" is 13
    // characters and gets 14 spaces.
    head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
    std::string_view help = o.help;
    for (bool first = true; !help.empty(); first = false) {
      const auto end = help.find('\n');
      // Continuation lines of a help text start at column 27, under the first line's text.
      text += (first ? head : std::string(kHelpColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  text +=
      "Exit status: the program's (0; 2, 3, 4, 5, 100, 101, 203 runtime errors; 255 Ctrl-Break),\n"
      "64 a usage error or a broken key script, 74 an output could not be written, 124 the\n"
      "program waited for a key the script did not have. See vgarun(1).\n";
  return text;
}

// ---- Checks before the run ----

// What makes two output names one file: the folder as it resolves (through links) and the
// name in it. A name that is no regular file to replace (a device, an inherited descriptor
// such as /dev/stdout) may be written by several outputs in turn.
std::optional<std::string> FileIdentity(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Names under /dev/ and /proc/ are recognised by their text alone, before anything is looked up.
  if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) return std::nullopt;
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) return std::nullopt;
  const fs::path absolute = fs::absolute(path, ec);
  // Only the folder passes through weakly_canonical, so "out/../a.png" and "a.png" match, and a
  // folder reached through a link matches its target.
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
  return (folder / absolute.filename()).lexically_normal().string();
}

void CheckOutputsDiffer(const Settings& s) {
  // Each new identity is compared with every earlier one; the earlier option is named first in the
  // message.
  std::vector<std::pair<std::string, std::size_t>> seen;  // identity, index into s.outputs
  for (std::size_t i = 0; i < s.outputs.size(); ++i) {
    const auto id = FileIdentity(s.outputs[i].second);
    if (!id) continue;
    for (const auto& [other, j] : seen) {
      if (other == *id) {
        Fail(s.outputs[j].first + " " + s.outputs[j].second + " and " + s.outputs[i].first + " " +
             s.outputs[i].second + " name the same file: each output needs a file of its own");
      }
    }
    seen.emplace_back(*id, i);
  }
}

// Replaces every `from` in `text` with `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again. An empty `from` returns text unchanged.
  for (auto at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The length of the run in retraces, found by a quick run without the recording, for the
// progress line; 0 when unknown. Only the intro, which writes no file, is run twice, and only
// with keys that can be read twice (none, or a script in a regular file).
std::uint64_t KnownRunLength(const Settings& s) {
  if (s.program != "intro" || s.keysFromStdin) return 0;
  // A copy with every output and the frame callback removed, so the quick run only counts
  // retraces.
  platform::RunOptions dry = s.run;
  dry.onFrame = nullptr;
  dry.textOut.clear();
  dry.binOut.clear();
  dry.shotOut.clear();
  dry.shotAt.clear();
  dry.textAt.clear();
  dry.binAt.clear();
  std::unique_ptr<platform::KeyScriptReader> keys;
  if (s.keys) {
    std::string error;
    // A fresh reader is opened from the path, because the first reader's position belongs to the
    // real run.
    keys = platform::KeyScriptReader::Open(s.keysPath, error);
    if (!keys) return 0;
    dry.keyReader = keys.get();
  }
  return platform::RunHeadless(dry).retraces;
}

Settings ParseCommandLine(int argc, char** argv) {
  Settings s;
  std::string& program = s.program;
  for (int i = 1; i < argc; ++i) {
    // Options are applied in command-line order as they are met, so checks that involve several
    // options wait until after the loop.
    const std::string_view arg = argv[i];
    if (arg == "-h") {
      s.help = true;
      continue;
    }
    // An empty argument also lands here and fails as an unknown program. A lone "-" is looked up
    // as an option and fails there.
    if (arg.empty() || arg[0] != '-') {
      if (!program.empty()) Fail("one program at a time: '" + std::string(arg) + "' follows '" + program + "'");
      program = arg;
      bool known = false;
      for (const auto& p : kPrograms) {
        if (p.name == program) s.run.entry = p.entry, known = true;
      }
      if (!known) Fail("unknown program '" + program + "' (appform or intro)");
      continue;
    }
    const Option* option = nullptr;
    for (const Option& o : kOptions) {
      if (o.name == arg) option = &o;
    }
    if (!option) Fail("unknown option '" + std::string(arg) + "' (vgarun --help lists them)");
    std::string value;
    if (!option->value.empty()) {
      if (i + 1 >= argc) Fail("option " + std::string(arg) + " needs a value: " + std::string(option->value));
      // The next argument is taken as the value even if it starts with '-': "--keys --stats" opens
      // a file named --stats.
      value = argv[++i];
    }
    option->apply(s, arg, value);
  }
  // --help is acted on only after every option has been applied, so a failing option stops vgarun
  // even when --help is given. Help wins over --version and over a missing program.
  if (s.help) {
    std::fputs(Usage().c_str(), stdout);
    std::exit(0);
  }
  if (s.version) {
    std::fputs(platform::VersionText("vgarun").c_str(), stdout);
    std::exit(0);
  }
  if (program.empty()) {
    std::fputs(Usage().c_str(), stderr);
    std::exit(platform::kStatusUsage);
  }
  if (s.run.programFile.empty()) {
    // The program of that name beside vgarun.
    const std::string self = platform::SelfExecutablePath();
    const auto slash = self.find_last_of('/');
    // With no slash in vgarun's own path, the bare program name is used.
    s.run.programFile = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + program;
  }
  if (s.keysFromStdin && s.screenFromStdin) Fail("--keys - and --screen - cannot both read standard input");
  // recordPath is empty when --record is missing, so either rate option without a .mp4 recording
  // fails here.
  if (s.recordRateGiven && platform::RecordFormatOf(s.recordPath) != platform::RecordFormat::Mp4) {
    Fail("--record-rate applies to --record FILE.mp4 only");
  }
  if (s.recordScale != 0 && platform::RecordFormatOf(s.recordPath) != platform::RecordFormat::Mp4) {
    Fail("--record-scale applies to --record FILE.mp4 only");
  }
  // Runs after all options are known, since any two of them may clash.
  CheckOutputsDiffer(s);
  // A key script that can be read twice is checked whole: a fault in it stops vgarun here.
  if (s.keys) {
    // The last check, made only once the command line is otherwise sound.
    if (const std::string fault = s.keys->CheckAhead(); !fault.empty()) Fail(fault);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s = ParseCommandLine(argc, argv);

  // Everything that can go wrong with a recording before the run stops vgarun before the run:
  // the file is created (under its temporary name) now.
  platform::PendingOutput recordFile;
  std::unique_ptr<platform::Recorder> recorder;
  if (s.recordGiven) {
    if (platform::RecordFormatOf(s.recordPath) == platform::RecordFormat::Unknown) {
      Fail("cannot tell how to record " + s.recordPath + ": it should end .png, .apng or .mp4");
    }
    std::string error;
    // Begin creates the file under a temporary name, so a recording that cannot be written stops
    // vgarun before the run starts.
    if (!recordFile.Begin(s.recordPath, error)) Fail(error);
    platform::RecordOptions record;
    record.rate = s.recordRate;
    record.scaleHeight = s.recordScale;
    if (::isatty(STDERR_FILENO)) {
      record.progress = stderr;
      // The progress total comes from a second run, made only when stderr is a terminal and the
      // run length can be known.
      if (const std::uint64_t length = KnownRunLength(s)) record.totalFrames = length;
    }
    recorder = platform::StartRecording(recordFile.WritePath(), record, error);
    if (!recorder) {
      // The recorder knows the file by its temporary name; the user knows it by theirs. (A
      // return, not Fail, so that the temporary file goes.)
      std::fprintf(stderr, "vgarun: %s\n", Replaced(error, recordFile.WritePath(), s.recordPath).c_str());
      return platform::kStatusUsage;
    }
    // Captures recorder by reference; it is reset only after RunHeadless and Finish have
    // completed.
    s.run.onFrame = [&recorder](const vga::Picture& p) { recorder->AddFrame(p); };
  }

  const platform::RunResult r = platform::RunHeadless(s.run);
  // Flushes the program's standard output before vgarun's messages on standard error.
  std::fflush(stdout);
  std::vector<std::string> failures = r.errors;
  if (recorder) {
    std::string error;
    if (!recorder->Finish(error)) {
      error = Replaced(error, recordFile.WritePath(), s.recordPath);
      failures.push_back("recording " + s.recordPath + " failed: " + error);
    } else if (!recordFile.Commit(error)) {
      failures.push_back("recording " + s.recordPath + " failed: " + error);
    }
    recorder.reset();
  }

  if (!r.scriptError.empty()) std::fprintf(stderr, "vgarun: %s\n", r.scriptError.c_str());
  for (const auto& f : failures) std::fprintf(stderr, "vgarun: %s\n", f.c_str());
  if (r.scriptExhausted) {
    const char* p = s.program.c_str();
    if (r.noScript) {
      std::fprintf(stderr, "vgarun: %s waits for a key and no key script was given (--keys FILE); stopped\n", p);
    } else {
      std::fprintf(stderr, "vgarun: the key script is used up while %s waits for a key; stopped\n", p);
    }
  }
  if (const std::string warning = r.UnreadKeysWarning(); !warning.empty()) {
    std::fprintf(stderr, "vgarun: warning: %s\n", warning.c_str());
  }
  // Printed after every other message, so it stays the last line on standard error.
  if (s.stats) std::fprintf(stderr, "exit=%d retraces=%llu\n", r.exitCode, static_cast<unsigned long long>(r.retraces));
  // A script error comes before output failures, which come before the program's own exit code.
  if (!r.scriptError.empty()) return platform::kStatusUsage;
  if (!failures.empty()) return platform::kStatusOutput;
  return r.exitCode;
}
