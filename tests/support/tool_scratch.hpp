#pragma once
// A scratch folder removed with its contents at the end of a test, and the small file and
// process helpers of the tests that run outside tools (ImageMagick, GraphicsMagick) beside our
// own code.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

class ToolScratch {
public:
  ToolScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tool-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ToolScratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ToolScratch(const ToolScratch &) = delete;
  ToolScratch &operator=(const ToolScratch &) = delete;
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// The command's exit status, its output thrown away.
inline int run_tool(const std::string &command) {
  return std::system((command + " > /dev/null 2>&1").c_str());
}

inline bool have_imagemagick() {
  static const bool found = run_tool("convert -version") == 0 && run_tool("identify -version") == 0;
  return found;
}

inline std::vector<std::uint8_t> read_binary_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_binary_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace testing_support
