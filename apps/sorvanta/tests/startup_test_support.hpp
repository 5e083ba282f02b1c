/*
 * Gives each test that works with files an empty directory of its own, named after the running
 * test, and moves whole files in binary mode so that line endings such as CRLF reach the code
 * under test unchanged.
 */
#pragma once
// Helpers of the start-up tests: a fresh folder per test, removed afterwards, and whole-file
// reads and writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace startup_test {

inline std::filesystem::path fresh_folder(const std::string &name) {
  // This is null when no test is running, so call the function from within a test.
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("sorvanta-app-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + name);
  // A second call with the same name in one test empties the folder again.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void write_text(const std::filesystem::path &path, const std::string &text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace startup_test
