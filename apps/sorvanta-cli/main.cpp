// sorvanta-cli: the headless command line around the document engine.

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view usage =
    "Usage: sorvanta-cli <command> [options]\n"
    "\n"
    "Commands:\n"
    "  convert   open a file and save it in another format\n"
    "  info      print a document's description as JSON\n"
    "  run       run engine commands on a file and save the result\n"
    "  batch     apply a recorded action to files and folders\n"
    "  droplet   run a droplet file\n"
    "  commands  list the command catalogue\n"
    "  serve     answer JSON-lines requests on stdin/stdout or a localhost port\n"
    "  mcp       run the MCP server on stdin/stdout\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help\n"
    "  --version      print the version\n";

int fail_unknown(std::string_view arg) {
  std::fprintf(stderr, "sorvanta-cli: '%.*s' is not available yet\n\n%.*s",
               static_cast<int>(arg.size()), arg.data(), static_cast<int>(usage.size()),
               usage.data());
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs(usage.data(), stderr);
    return 2;
  }
  const std::string_view arg = argv[1];
  if (arg == "-h" || arg == "--help") {
    std::fputs(usage.data(), stdout);
    return 0;
  }
  if (arg == "--version") {
    std::printf("sorvanta-cli %s\n", SORVANTA_VERSION);
    return 0;
  }
  return fail_unknown(arg);
}
