// The page's entry: runs appform or the intro, as the page asks, on the web front-end.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "appform/main.h"
#include "intro/main.h"
#include "platform/frontends/web/web_host.h"

// The programs run in /dos of the page's in-memory file system: the build places appform's
// program file there (its typeface is the block at its end), and appform writes its .APP file
// there, where the page picks it up for download. Returns the exit code, or -1 for an unknown
// program.
extern "C" EMSCRIPTEN_KEEPALIVE int vga_run(const char* program) {
  const std::string_view name(program);
  if (name != "appform" && name != "intro") return -1;
  ::mkdir("/dos", 0755);
  if (::chdir("/dos") != 0) return -1;
  if (name == "intro") return platform::RunInPage({"intro", IntroMain, "/dos/INTRO.EXE"}).exitCode;
  return platform::RunInPage({"appform", AppformMain, "/dos/APPFORM.EXE"}).exitCode;
}
