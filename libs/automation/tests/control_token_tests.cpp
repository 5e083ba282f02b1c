/*
 * Checks how a control token is obtained for the serving side and for the bridge side. Both take a
 * literal token or a token file, refuse the two together, and return 64 lowercase hexadecimal
 * characters whatever the input's letter case. They differ when the file is missing: serving
 * creates it with a fresh token, while the bridge reports an error and leaves the disk alone.
 */
#include "automation/control_token.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

const std::string kBadToken = "control token must contain exactly 64 hexadecimal characters";

// Scratch folder that lives as long as one test. The process id keeps parallel runs apart; tests
// in one process reuse the same path, which works because the destructor empties it before the
// next test begins.
struct TokenDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("sorvanta-token-" + std::to_string(::getpid()));
  TokenDir() { std::filesystem::create_directories(path); }
  ~TokenDir() { std::filesystem::remove_all(path); }
};

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight away. Binary mode keeps the line endings as given.
void write_text(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(AutomationControlToken, GivenTokens) {
  const std::string upper(64, 'A');
  EXPECT_THAT(automation::resolve_serve_token({upper, std::nullopt}),
              HasValue(std::string(64, 'a')));
  // One short, one long, then two with a bad 64th or 65th character. The trailing space shows that
  // a literal token is not trimmed, unlike the contents of a file.
  for (const std::string &bad : {std::string(63, 'a'), std::string(65, 'a'),
                                 std::string(63, 'a') + " ", std::string(63, 'a') + "g"})
    EXPECT_THAT(automation::resolve_serve_token({bad, std::nullopt}), HasErrorText(kBadToken));
  EXPECT_THAT(automation::resolve_serve_token({upper, std::string("t.txt")}),
              HasErrorText("use either a control token or a control token file, not both"));
}

TEST(AutomationControlToken, TokenFiles) {
  TokenDir dir;
  const auto crlf = dir.path / "crlf.txt";
  // The Windows line ending is trimmed and the letters are lowered.
  write_text(crlf, std::string(64, 'B') + "\r\n");
  EXPECT_THAT(automation::resolve_serve_token({std::nullopt, crlf.string()}),
              HasValue(std::string(64, 'b')));
  const auto two = dir.path / "two.txt";
  // Two valid tokens are refused as a whole; the first line is not picked out.
  write_text(two, std::string(64, 'b') + "\n" + std::string(64, 'c') + "\n");
  EXPECT_THAT(automation::read_token_file(two.string()), HasErrorText(kBadToken));
  EXPECT_THAT(
      automation::read_token_file(dir.path.string()),
      HasErrorText("I/O: " + dir.path.string() + ": control token file is not a regular file"));

  // Neither parent folder exists yet, so resolving has to create both before it writes the token.
  const auto made = dir.path / "missing" / "folder" / "token.txt";
  const auto first = automation::resolve_serve_token({std::nullopt, made.string()});
  ASSERT_THAT(first, HasValue());
  // The file is one byte longer than the 64-character token. The second call must read the stored
  // token back instead of making a new one.
  EXPECT_EQ(std::filesystem::file_size(made), 65u);
  EXPECT_THAT(automation::resolve_serve_token({std::nullopt, made.string()}), HasValue(*first));
}

// The client never makes a token: a given one is checked, a file's is read, none is an error
// that names all four sources, and no file is ever written.
TEST(AutomationControlToken, BridgeResolution) {
  TokenDir dir;
  const auto file = (dir.path / "bridge-token").string();
  EXPECT_THAT(automation::resolve_bridge_token({std::string(64, 'B'), std::nullopt}),
              HasValue(std::string(64, 'b')));
  EXPECT_THAT(automation::resolve_bridge_token({std::string(63, 'b'), std::nullopt}),
              HasErrorText(kBadToken));
  EXPECT_THAT(automation::resolve_bridge_token({std::string(64, 'b'), file}),
              HasErrorText("use either a control token or a control token file, not both"));
  EXPECT_THAT(automation::resolve_bridge_token({}),
              HasErrorText("bridge mode needs --control-token, --control-token-file, "
                           "LUMIVANDRE_CONTROL_TOKEN, or LUMIVANDRE_CONTROL_TOKEN_FILE"));
  // The path is valid but nothing is there. The next check proves that the failed call did not
  // create the file.
  EXPECT_FALSE(automation::resolve_bridge_token({std::nullopt, file}));
  EXPECT_FALSE(std::filesystem::exists(file));
  write_text(file, "  " + std::string(64, 'C') + "\n");
  EXPECT_THAT(automation::resolve_bridge_token({std::nullopt, file}),
              HasValue(std::string(64, 'c')));
}

TEST(AutomationControlToken, GeneratedTokensDiffer) {
  const auto a = automation::generate_token();
  const auto b = automation::generate_token();
  // Both results must hold a value before they are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  // Finding no character outside this set means the token is already in the lowercase form that
  // the resolvers return.
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
}

} // namespace
