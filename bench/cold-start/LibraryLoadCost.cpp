// Opens each shared library named on the command line, in that order, and
// prints how long each open took: loading, relocating and running the
// library's initialisers. Given leaves first, each line is that library's own
// cost (what it needs is open already).
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const auto started = std::chrono::steady_clock::now();
    void* handle = ::dlopen(argv[i], RTLD_LAZY | RTLD_GLOBAL);
    const std::chrono::duration<double, std::micro> took =
        std::chrono::steady_clock::now() - started;
    if (!handle) {
      std::fprintf(stderr, "%s\n", ::dlerror());
      return 1;
    }
    std::printf("%s %.1f\n", argv[i], took.count());
  }
  return 0;
}
