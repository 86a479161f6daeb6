// Preloaded into a program (LD_PRELOAD) to measure the time to its first picture: the time
// from when the library is loaded, before the program's own start-up, to the first frame a
// front-end hands to the display. The window front-end hands frames over with
// SDL_RenderPresent or SDL_UpdateWindowSurface(Rects); the terminal front-end writes them to
// the terminal (through a descriptor of its own), after the one write to standard output that
// switches to the alternate screen. The figure
// goes to standard error (or to the file that FIRST_PICTURE_LOG names) once.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::chrono::steady_clock::time_point g_loaded;
std::atomic<bool> g_reported{false};
std::atomic<int> g_terminalWrites{0};

__attribute__((constructor)) void OnLoad() { g_loaded = std::chrono::steady_clock::now(); }

void Report(const char* how) {
  if (g_reported.exchange(true)) return;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_loaded).count();
  char line[128];
  const int n = std::snprintf(line, sizeof line, "first picture (%s) after %.1f ms\n", how, ms);
  const char* log = std::getenv("FIRST_PICTURE_LOG");
  const int fd = log ? ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644) : 2;
  if (fd < 0) return;
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  static const auto realWrite = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
  if (realWrite) realWrite(fd, line, static_cast<size_t>(n));
  if (log) ::close(fd);
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_RenderPresent(void* renderer) {
  static const auto next = Next<void (*)(void*)>("SDL_RenderPresent");
  next(renderer);
  Report("window");
}

int SDL_UpdateWindowSurface(void* window) {
  static const auto next = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
  const int r = next(window);
  Report("window");
  return r;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static const auto next = Next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  const int r = next(window, rects, count);
  Report("window");
  return r;
}

ssize_t write(int fd, const void* buf, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t r = next(fd, buf, count);
  // The terminal front-end's first write enters the alternate screen; its second is a frame.
  if (fd != 2 && count > 0 && ::isatty(fd) && std::memchr(buf, 0x1b, count) && ++g_terminalWrites == 2) {
    Report("terminal");
  }
  return r;
}
}
