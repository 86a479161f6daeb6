// vgarun PROGRAM [options]: runs appform or intro headless in the current directory and exits
// with the program's exit code. See --help.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "appform/main.h"
#include "intro/main.h"
#include "platform/frontends/headless/keyscript.h"
#include "platform/frontends/headless/recorder.h"
#include "platform/frontends/headless/runner.h"

namespace {

constexpr const char* kUsage =
    "usage: vgarun PROGRAM [options]\n"
    "Runs PROGRAM (appform or intro) headless, in virtual time, in the current directory.\n"
    "  --keys FILE              key script (- for standard input)\n"
    "  --screen FILE            the text screen at start: 4000 bytes of cells\n"
    "  --cursor COL,ROW         cursor at start (default 1,1)\n"
    "  --mode N                 video mode at start, decimal or 0x hex (default 3)\n"
    "  --text FILE              at exit, the text screen as 25 lines of UTF-8\n"
    "  --bin FILE               at exit, the 4000 bytes of the text screen\n"
    "  --program-file FILE      the file the program path names (default: the built program)\n"
    "  --shot FILE.png          the picture shown at exit\n"
    "  --shot-at N:FILE.png     the frame on screen when retrace N began (repeatable)\n"
    "  --text-at N:FILE         the text screen when retrace N began (repeatable)\n"
    "  --bin-at N:FILE          the same as 4000 bytes (repeatable)\n"
    "  --stats                  last line on standard error: exit=C retraces=N\n"
    "  --realtime               pace at the real refresh rate instead of virtual time\n"
    "  --record FILE            every frame of the run at 70.086 Hz: FILE.png or FILE.apng an\n"
    "                           animated PNG, FILE.mp4 a 60 frames a second video (needs ffmpeg)\n"
    "  --record-rate drop|blend for .mp4: 70.086 to 60 frames a second by dropping frames or by\n"
    "                           blending neighbouring frames (default blend)\n"
    "  --record-scale H         for .mp4: enlarged to height H at 4:3 with sharp, even pixels\n"
    "                           (1080 gives 1440x1080; a multiple of 6 from 540 to 4320)\n"
    "Recordings show at 4:3; on a terminal a long one shows its progress on standard error.\n"
    "If the recording fails, vgarun says why and exits with status 1.\n";

struct Program {
  std::string_view name;
  void (*entry)();
};
constexpr Program kPrograms[] = {{"appform", AppformMain}, {"intro", IntroMain}};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vgarun: %s\n", message.c_str());
  std::exit(2);
}

std::string ReadAll(const std::string& path) {
  if (path == "-") return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  std::ifstream f(path, std::ios::binary);
  if (!f) Fail("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ParseInt(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 0);  // decimal or 0x hex
  return end && *end == '\0';
}

std::pair<std::uint64_t, std::string> ParseAt(const std::string& option, const std::string& arg) {
  const auto colon = arg.find(':');
  long long n = 0;
  if (colon == std::string::npos || !ParseInt(arg.substr(0, colon), n) || n < 0 || colon + 1 == arg.size()) {
    Fail(option + " wants N:FILE, not '" + arg + "'");
  }
  return {static_cast<std::uint64_t>(n), arg.substr(colon + 1)};
}

std::string BesideSelf(std::string_view program) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  const auto slash = self.find_last_of('/');
  return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + std::string(program);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  platform::RunOptions o;
  const std::string_view name = argv[1];
  for (const auto& p : kPrograms) {
    if (p.name == name) o.entry = p.entry;
  }
  if (!o.entry) Fail("unknown program '" + std::string(name) + "'");
  o.programFile = BesideSelf(name);

  std::string recordPath;
  platform::RateConversion recordRate = platform::RateConversion::Blend;
  bool recordRateGiven = false;
  int recordScale = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("option " + opt + " needs a value");
      return argv[++i];
    };
    long long n = 0;
    if (opt == "--keys") {
      o.keys = ReadAll(value());
    } else if (opt == "--screen") {
      const std::string path = value();
      o.screen = ReadAll(path);
      if (o.screen->size() != 4000) Fail("--screen " + path + " must hold 4000 bytes, not " + std::to_string(o.screen->size()));
    } else if (opt == "--cursor") {
      const std::string v = value();
      const auto comma = v.find(',');
      long long c = 0, r = 0;
      if (comma == std::string::npos || !ParseInt(v.substr(0, comma), c) || !ParseInt(v.substr(comma + 1), r) ||
          c < 1 || c > 80 || r < 1 || r > 25) {
        Fail("--cursor wants COL,ROW within 1..80,1..25, not '" + v + "'");
      }
      o.cursorCol = static_cast<int>(c);
      o.cursorRow = static_cast<int>(r);
    } else if (opt == "--mode") {
      const std::string v = value();
      if (!ParseInt(v, n) || n < 0 || n > 0x7F) Fail("--mode wants a mode number 0..0x7F, not '" + v + "'");
      o.mode = static_cast<int>(n);
    } else if (opt == "--text") {
      o.textOut = value();
    } else if (opt == "--bin") {
      o.binOut = value();
    } else if (opt == "--program-file") {
      o.programFile = value();
    } else if (opt == "--shot") {
      o.shotOut = value();
    } else if (opt == "--shot-at") {
      o.shotAt.push_back(ParseAt(opt, value()));
    } else if (opt == "--text-at") {
      o.textAt.push_back(ParseAt(opt, value()));
    } else if (opt == "--bin-at") {
      o.binAt.push_back(ParseAt(opt, value()));
    } else if (opt == "--stats") {
      o.stats = true;
    } else if (opt == "--realtime") {
      o.realtime = true;
    } else if (opt == "--record") {
      recordPath = value();
    } else if (opt == "--record-rate") {
      const std::string v = value();
      if (v == "drop") {
        recordRate = platform::RateConversion::Drop;
      } else if (v == "blend") {
        recordRate = platform::RateConversion::Blend;
      } else {
        Fail("--record-rate wants drop or blend, not '" + v + "'");
      }
      recordRateGiven = true;
    } else if (opt == "--record-scale") {
      const std::string v = value();
      if (!ParseInt(v, n)) Fail("--record-scale wants a height, not '" + v + "'");
      if (const std::string why = platform::ScaleHeightProblem(n); !why.empty()) Fail("--record-scale: " + why);
      recordScale = static_cast<int>(n);
    } else {
      Fail("unknown option '" + opt + "'");
    }
  }

  // Everything that can go wrong with a recording before the run is a usage fault: the run
  // does not start.
  std::unique_ptr<platform::Recorder> recorder;
  if (recordRateGiven && platform::RecordFormatOf(recordPath) != platform::RecordFormat::Mp4) {
    Fail("--record-rate applies to --record FILE.mp4 only");
  }
  if (recordScale != 0 && platform::RecordFormatOf(recordPath) != platform::RecordFormat::Mp4) {
    Fail("--record-scale applies to --record FILE.mp4 only");
  }
  if (!recordPath.empty()) {
    if (const auto script = platform::ParseKeyScript(o.keys); !script.error.empty()) Fail("key script: " + script.error);
    platform::RecordOptions record;
    record.rate = recordRate;
    record.scaleHeight = recordScale;
    if (::isatty(STDERR_FILENO)) {
      record.progress = stderr;
      // The intro changes no file, so a quick run without the recording tells its length.
      if (name == "intro") record.totalFrames = platform::RunLength(o);
    }
    std::string error;
    recorder = platform::StartRecording(recordPath, record, error);
    if (!recorder) Fail(error);
    o.onFrame = [&recorder](const vga::Picture& p) { recorder->AddFrame(p); };
  }

  const platform::RunResult r = platform::RunHeadless(o);
  if (r.invalidScript) Fail(r.error);
  std::fflush(stdout);
  if (!r.error.empty()) std::fprintf(stderr, "vgarun: %s\n", r.error.c_str());
  if (r.scriptExhausted) std::fprintf(stderr, "vgarun: the key script is used up while %s waits for a key; stopped\n", argv[1]);
  bool recordFailed = false;
  if (recorder) {
    std::string error;
    if (!recorder->Finish(error)) {
      std::fprintf(stderr, "vgarun: recording %s failed: %s\n", recordPath.c_str(), error.c_str());
      recordFailed = true;
    }
    recorder.reset();
  }
  if (o.stats) std::fprintf(stderr, "exit=%d retraces=%llu\n", r.exitCode, static_cast<unsigned long long>(r.retraces));
  return recordFailed ? 1 : r.exitCode;
}
