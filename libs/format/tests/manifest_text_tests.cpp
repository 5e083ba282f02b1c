// The first steps of opening a manifest: nesting limit, parse, format version; and the bundle
// errors the number check's failure becomes.

#include "format/manifest_text.hpp"
#include "support/expected_matchers.hpp"
#include "support/hostile_json.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Builds an object whose `x` holds `levels - 1` nested arrays, so the object itself is the first
// level: `nested(3)` ends in `"x": [[]]}`. `levels` must be at least 2, since at 1 the key would
// have no value and at 0 the unsigned subtraction wraps.
std::string nested(std::size_t levels) {
  return R"({"format_version": 1, "x": )" + std::string(levels - 1, '[') +
         std::string(levels - 1, ']') + "}";
}

TEST(FormatManifestText, NestingIsCountedOutsideStrings) {
  // The object and the two arrays of `b` make 3. The escaped quote matters: a counter that took it
  // for the end of the string would count the bracket after it, then read the rest with strings
  // and structure swapped, and answer 2.
  EXPECT_EQ(format::manifest_nesting_depth(R"({"a": "[[[{{{\"[", "b": [[]]})"), 3u);
  EXPECT_EQ(format::manifest_nesting_depth("[]"), 1u);
  // The counter needs no valid JSON, so empty text simply has depth 0.
  EXPECT_EQ(format::manifest_nesting_depth(""), 0u);
}

TEST(FormatManifestText, NestingLimitIsTheOnlyDepthLimit) {
  // 367 levels parse and 368 do not, so the parser below the limit must not have a smaller limit
  // of its own.
  EXPECT_THAT(format::parse_manifest_text(nested(367)), HasValue());
  EXPECT_THAT(format::parse_manifest_text(nested(368)),
              HasErrorText("limit exceeded: manifest JSON nested deeper than 367 levels"));
}

// Text after the value and a trailing comma are errors, while trailing whitespace is accepted.
// Only the prefix is matched, so the parser's own wording can change.
TEST(FormatManifestText, ParseErrorsAndTrailingText) {
  EXPECT_THAT(format::parse_manifest_text(R"({"format_version": 1} x)"),
              HasErrorContaining("manifest JSON: "));
  EXPECT_THAT(format::parse_manifest_text(R"({"format_version": 1,})"),
              HasErrorContaining("manifest JSON: "));
  EXPECT_THAT(format::parse_manifest_text("{\"format_version\": 1} \t\r\n"), HasValue());
}

TEST(FormatManifestText, FormatVersionChecks) {
  // The version must be a non-negative integer: -1, 1.0 and "1" all count as having none.
  // 4294967296 is an integer but one past u32, so it gets its own message, as do 0 and the too new
  // 2.
  const std::pair<const char *, const char *> cases[] = {
      {"[]", "corrupt .velmar bundle: manifest has no format_version"},
      {"{}", "corrupt .velmar bundle: manifest has no format_version"},
      {R"({"format_version": -1})", "corrupt .velmar bundle: manifest has no format_version"},
      {R"({"format_version": 1.0})", "corrupt .velmar bundle: manifest has no format_version"},
      {R"({"format_version": "1"})", "corrupt .velmar bundle: manifest has no format_version"},
      {R"({"format_version": 4294967296})", "corrupt .velmar bundle: format_version out of range"},
      {R"({"format_version": 0})", "corrupt .velmar bundle: format_version 0 is invalid"},
      {R"({"format_version": 2})",
       "bundle written by a newer version (format 2, this build reads up to 1)"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(format::manifest_format_version(nlohmann::json::parse(text)), HasErrorText(error))
        << text;
  EXPECT_THAT(format::manifest_format_version(nlohmann::json::parse(R"({"format_version": 1})")),
              HasValue(1u));
}

// One failed check gives two messages. On save the user still has the document and is told to
// reset the value; on open the file itself is called corrupt.
TEST(FormatManifestText, CheckFailuresBecomeBundleErrors) {
  const format::ValidationFailure failure{"document.resolution_dpi"};
  EXPECT_EQ(format::save_check_error(failure).display(),
            "`document.resolution_dpi` is NaN or infinite, which a .velmar manifest cannot hold; "
            "reset that value and save again");
  EXPECT_EQ(format::open_check_error(failure).display(),
            "corrupt .velmar bundle: `document.resolution_dpi` is out of range");
  EXPECT_EQ(format::manifest_json_error(format::ReadError{"missing field `id`"}).display(),
            "manifest JSON: missing field `id`");
}

// Numbers too large for a double and bytes that are not valid UTF-8 must come back as errors: 0xC3
// needs a continuation byte, which 0x28 is not, and 0xFF occurs nowhere in UTF-8.
TEST(FormatManifestText, HostileTextsAreErrorsNeverCrashes) {
  for (const char *text :
       {"1e999", "-1e999", R"({"format_version": 1e999})", "{\"a\": \"\xC3\x28\"}", "\xFF"})
    EXPECT_THAT(format::parse_manifest_text(text), HasErrorContaining("manifest JSON: ")) << text;
  // These brackets are never closed, so the text is also a syntax error. Getting the limit message
  // shows that depth is measured before the text is parsed.
  EXPECT_THAT(format::parse_manifest_text(std::string(10000, '[')),
              HasErrorText("limit exceeded: manifest JSON nested deeper than 367 levels"));
}

} // namespace
