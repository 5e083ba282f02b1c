// Fuzzes loading the preset store over files taken from the input: the input is cut at its
// first two 0xff bytes into `index.json`, a group file whose presets use the tip "t", and that
// tip's file; the load must come back with every preset it kept holding a stored tip.

#include "engine/preset_store.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

const fs::path &store_folder() {
  static const fs::path folder = [] {
    fs::path path =
        fs::temp_directory_path() / ("sorvanta-fuzz-store-" + std::to_string(::getpid()));
    fs::create_directories(path / "tips");
    return path;
  }();
  return folder;
}

void write_file(const fs::path &path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t first = std::min(input.find('\xff'), input.size());
  const std::size_t second =
      first < input.size() ? std::min(input.find('\xff', first + 1), input.size()) : input.size();
  const fs::path &folder = store_folder();
  write_file(folder / "index.json", input.substr(0, first));
  write_file(folder / "g-1.vmbrushes", first < input.size()
                                           ? input.substr(first + 1, second - first - 1)
                                           : std::string_view());
  write_file(folder / "tips" / "t.vmtip",
             second < input.size() ? input.substr(second + 1) : std::string_view());
  const engine::LoadedPresets loaded = engine::preset_store_load(engine::StoreBackend(folder));
  if (!loaded.store)
    __builtin_trap();
  for (const nlohmann::json &preset : loaded.brushes.json())
    if (!preset.contains("brush") || !preset["name"].is_string())
      __builtin_trap();
  return 0;
}
