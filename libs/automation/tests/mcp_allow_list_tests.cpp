#include "automation/mcp_allow_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(McpAllowList, ExactIdsAndPrefixGlobs) {
  auto list = automation::parse_command_allow_list(
      "\xEF\xBB\xBF# agents may edit layers\n  layer.*\t\r\n\nfilter.blur.gaussianBlur\n");
  ASSERT_TRUE(list) << list.error();
  EXPECT_TRUE(list->allows("layer.new.layer"));
  EXPECT_TRUE(list->allows("filter.blur.gaussianBlur"));
  EXPECT_FALSE(list->allows("filter.blur.motionBlur"));
  EXPECT_FALSE(list->allows("Layer.new.layer")); // case-sensitive
  EXPECT_FALSE(list->allows(""));

  auto plain = automation::parse_command_allow_list("layer*");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->allows("layers.panel")); // the prefix is plain text
}

TEST(McpAllowList, MalformedPatterns) {
  const std::pair<const char *, const char *> cases[] = {
      {"layer.* # edits", "invalid pattern `layer.* # edits`: `#` starts a comment only at the "
                          "start of a line"},
      {"*", "invalid pattern `*`: a bare `*` allows every command; omit `--commands` instead"},
      {"*layer", "invalid pattern `*layer`: only a trailing `*` glob is supported"},
      {"la*yer", "invalid pattern `la*yer`: only a trailing `*` glob is supported"},
      {"layer**", "invalid pattern `layer**`: only a trailing `*` glob is supported"},
      {"# only\n\n  \n", "commands allowlist is empty"},
  };
  for (const auto &[text, message] : cases) {
    auto list = automation::parse_command_allow_list(text);
    ASSERT_FALSE(list) << text;
    EXPECT_EQ(list.error(), message);
  }
}

TEST(McpAllowList, FileSizeAndEncoding) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("sorvanta-allow-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char *name, const std::string &bytes) {
    const auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  // Exactly 1 MiB is read; one byte more is refused.
  std::string full = "layer.*\n";
  full.resize(automation::kAllowListMaxBytes, ' ');
  const auto exact = write("exact.txt", full);
  EXPECT_TRUE(automation::load_command_allow_list(exact));
  const auto over = write("over.txt", full + " ");
  EXPECT_EQ(automation::load_command_allow_list(over).error(),
            over + ": allowlist exceeds 1048576 bytes");
  const auto latin1 = write("latin1.txt", "caf\xE9\n");
  EXPECT_EQ(automation::load_command_allow_list(latin1).error(), latin1 + ": not valid UTF-8");
  const auto empty = write("empty.txt", "");
  EXPECT_EQ(automation::load_command_allow_list(empty).error(),
            empty + ": commands allowlist is empty");
  EXPECT_TRUE(automation::load_command_allow_list((dir / "missing").string())
                  .error()
                  .starts_with((dir / "missing").string() + ": "));
  std::filesystem::remove_all(dir);
}

} // namespace
