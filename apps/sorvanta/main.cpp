// sorvanta: the windowed editor.

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view usage = "Usage: sorvanta [options] [--] [files…]\n"
                                   "\n"
                                   "Options:\n"
                                   "  -h, --help     show this help\n"
                                   "  --version      print the version\n";

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage.data(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("sorvanta %s\n", SORVANTA_VERSION);
      return 0;
    }
  }
  std::fputs("sorvanta: the editor window is not available yet\n", stderr);
  return 1;
}
