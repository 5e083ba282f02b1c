/*
 * Gives a test its own store folder under the system's temporary directory, with an empty tips
 * folder inside, and deletes it at the end of the object's life. Loading builds a new backend on
 * the same path, so it sees what is on disk and not what another store remembers.
 */
#pragma once
// A preset store folder of its own for one test, removed afterwards.

#include "engine/preset_store.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace engine_tests {

class StoreFolder {
public:
  StoreFolder() {
    static int counter = 0;
    // The process id separates test programs running at once, and the counter separates folders
    // within one.
    root_ = std::filesystem::temp_directory_path() /
            ("sorvanta-store-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "tips");
  }
  ~StoreFolder() { std::filesystem::remove_all(root_); }
  // A copy would delete the folder while the other object still used it.
  StoreFolder(const StoreFolder &) = delete;
  StoreFolder &operator=(const StoreFolder &) = delete;

  const std::filesystem::path &path() const { return root_; }
  void write(const std::string &name, const std::string &bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string &name) const {
    std::ifstream file(root_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  bool has(const std::string &name) const { return std::filesystem::exists(root_ / name); }
  engine::LoadedPresets load() const {
    return engine::preset_store_load(engine::StoreBackend(root_));
  }

private:
  std::filesystem::path root_;
};

} // namespace engine_tests
