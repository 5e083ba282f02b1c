/*
 * Checks the JSON control protocol on plain strings, without a socket: parsing a request,
 * comparing tokens, passing the auth step, dispatching a line to a session and encoding the reply
 * under a byte limit. Many expectations compare a whole reply line or error text, so wording, key
 * order and the closing newline are part of what is pinned. The last test alone needs a session,
 * which holds no document and has no file access. Its answers therefore also show which check the
 * dispatcher makes first when several would fail.
 */
#include "automation/control_protocol.hpp"
#include "automation/limits.hpp"
#include "automation/reply_encoding.hpp"

#include "support/expected_matchers.hpp"
#include "support/hostile_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

const std::string kToken(64, 'a');

TEST(AutomationReplyEncoding, LimitIsExact) {
  // The quotes count towards the limit: abc encodes to 5 bytes, so a limit of 5 is just met and a
  // limit of 4 is one too few.
  EXPECT_THAT(automation::encode_limited("abc", 5), HasValue(std::string("\"abc\"")));
  EXPECT_THAT(automation::encode_limited("abc", 4),
              HasErrorText("response encoding failed: response exceeds 4 bytes"));
}

TEST(AutomationReplyEncoding, OversizedReplyBecomesAnErrorWithItsId) {
  const std::size_t around = automation::encode_limited(automation::ok_reply(7, ""), 100)->size();
  // The empty-result reply already includes the two quotes of the string, and one more byte goes
  // to the newline. What is left is the longest run of plain letters that still fits.
  const std::size_t fits = automation::MAX_RESPONSE_BYTES - 1 - around;
  const auto exact = automation::reply_line(automation::ok_reply(7, std::string(fits, 'x')));
  EXPECT_EQ(exact.size(), automation::MAX_RESPONSE_BYTES);
  // One more letter tips the line over the limit. The result is dropped, but the id stays so that
  // the caller can still match the error to its request.
  const auto over = automation::reply_line(automation::ok_reply(7, std::string(fits + 1, 'x')));
  EXPECT_EQ(over, "{\"error\":\"response exceeds 8388608 bytes; operation may have completed\","
                  "\"id\":7,\"ok\":false}\n");
  // Here the id alone fills the limit, so an error repeating it would be too long as well. The
  // last resort is a short line with a null id.
  const auto huge_id = automation::reply_line(
      automation::ok_reply(std::string(automation::MAX_RESPONSE_BYTES, 'i'), 1));
  EXPECT_EQ(huge_id, "{\"id\":null,\"ok\":false,\"error\":\"response budget exceeded\"}\n");
}

TEST(AutomationReplyEncoding, ControlCharactersAreEscaped) {
  // The expected text is split because the raw literal keeps backslashes as they are, while the
  // two UTF-8 bytes need a normal literal to be written as hex escapes. Those bytes pass through
  // unescaped.
  EXPECT_THAT(automation::encode_limited("a\"\\\b\t\n\f\r\x01\xC3\xA9", 100),
              HasValue(std::string(R"("a\"\\\b\t\n\f\r\u0001)") + "\xC3\xA9\""));
}

TEST(AutomationControlProtocol, ReadingRules) {
  // Trailing whitespace is accepted after the value, but a second value or a stray comma is not.
  EXPECT_TRUE(automation::parse_request("{\"a\":1} \t\r\n"));
  EXPECT_FALSE(automation::parse_request("{} {}"));
  EXPECT_FALSE(automation::parse_request("{},"));
  // The nesting limit is inclusive: 127 open arrays parse and 128 fail.
  EXPECT_TRUE(automation::parse_request(std::string(127, '[') + std::string(127, ']')));
  EXPECT_FALSE(automation::parse_request(std::string(128, '[') + std::string(128, ']')));
  // A repeated key is no error; the later value wins.
  const auto twice = automation::parse_request(R"({"a":1,"a":2})");
  ASSERT_TRUE(twice);
  EXPECT_EQ((*twice)["a"], 2);
  const auto fault = automation::parse_request("{\n x");
  ASSERT_FALSE(fault);
  EXPECT_NE(fault.error().find("line 2"), std::string::npos) << fault.error();
  // 1e999 is valid JSON grammar but lies beyond the largest double, about 1.8e308, so it is
  // refused instead of becoming infinity.
  EXPECT_EQ(automation::parse_request("[1e999]").error(), "number overflow parsing '1e999'");
  for (const auto &hostile : testing_support::hostile_json_texts())
    EXPECT_FALSE(automation::parse_request(hostile.text)) << hostile.name;
  // None of these brackets is closed, yet the depth is what gets reported, so the limit acts
  // during reading and not after a complete parse.
  EXPECT_EQ(automation::parse_request(std::string(10000, '[')).error(),
            "nesting deeper than 127 levels is not allowed");
}

TEST(AutomationControlProtocol, TokensCompareWithoutLetterCase) {
  std::string upper = kToken;
  for (char &c : upper)
    c = 'A';
  EXPECT_TRUE(automation::tokens_equal(upper, kToken));
  // A length mismatch is tested with the short token on either side, since 63 matching characters
  // must not pass as a match.
  EXPECT_FALSE(automation::tokens_equal(kToken.substr(1), kToken));
  std::string one_off = kToken;
  // Index 63 is the last character, so a comparison that stopped early would miss the difference.
  one_off[63] = 'b';
  EXPECT_FALSE(automation::tokens_equal(one_off, kToken));
  EXPECT_FALSE(automation::tokens_equal(kToken, kToken.substr(1)));
  // '@' and '`' differ by the case bit but are no letters.
  EXPECT_FALSE(automation::tokens_equal(std::string(64, '@'), std::string(64, '`')));
}

TEST(AutomationControlProtocol, AuthenticationGate) {
  // The raw literal ends just after the opening quote of the token value; the last piece closes
  // that quote and both objects.
  const std::string good = R"({"id":3,"method":"auth","params":{"token":")" + kToken + "\"}}";
  const auto ok = automation::check_auth(good, kToken);
  EXPECT_TRUE(ok.authenticated);
  EXPECT_EQ(ok.reply, "{\"id\":3,\"ok\":true,\"result\":\"authenticated\"}\n");
  // Text that is not JSON, another method and a token of the wrong type all get the same error,
  // and none of them authenticates.
  for (const std::string &line :
       {std::string("not json"), std::string(R"({"id":4,"method":"methods"})"),
        std::string(R"({"id":4,"method":"auth","params":{"token":1}})")}) {
    const auto refused = automation::check_auth(line, kToken);
    EXPECT_FALSE(refused.authenticated);
    EXPECT_NE(refused.reply.find("\"error\":\"authentication required\""), std::string::npos);
  }
  // An empty optional means the line is no repeated auth and can go on to normal handling. That
  // includes unparsable text, which is not answered at this step.
  EXPECT_EQ(automation::reject_repeated_auth(good),
            "{\"error\":\"already authenticated\",\"id\":3,\"ok\":false}\n");
  EXPECT_EQ(automation::reject_repeated_auth(R"({"method":"methods"})"), std::nullopt);
  EXPECT_EQ(automation::reject_repeated_auth("not json"), std::nullopt);
}

TEST(AutomationControlProtocol, RequestLines) {
  automation::SharedSession shared;
  shared.session = automation::new_headless_session(automation::FileAccess::not_granted());
  // Parses the reply again, so these checks depend on its fields and not on its key order.
  const auto answer = [&](std::string_view line) {
    return nlohmann::json::parse(automation::handle_request_line(shared, line));
  };
  EXPECT_EQ(answer("{}")["error"], "missing `method`");
  // The id is echoed even when the method has the wrong type.
  EXPECT_EQ(answer(R"({"id":"x","method":3})")["id"], "x");
  // An id may be any JSON value here, even an array. The count changes whenever a method is added
  // to or removed from the list.
  EXPECT_EQ(answer(R"({"id":[1],"method":"methods"})")["result"].size(), 18u);
  EXPECT_EQ(answer(R"({"id":1,"method":"doc.inspect"})")["error"], "no document open");
  EXPECT_EQ(answer(R"({"method":"doc.open","params":{"path":"a.png"}})")["error"],
            "automation filesystem access is not granted: read authority is absent");
  // 4294967296 is 2^32, one more than 32 bits can hold. The value below it passes the range check
  // and gets as far as the missing document, so parameters are checked first.
  EXPECT_EQ(answer(R"({"method":"doc.render","params":{"maxSide":4294967296}})")["error"],
            "maxSide must be an unsigned 32-bit integer");
  EXPECT_EQ(answer(R"({"method":"doc.render","params":{"maxSide":4294967295}})")["error"],
            "no document open");
  EXPECT_EQ(answer(R"({"method":"engine.execute","params":{"command":3}})")["error"],
            "engine.execute needs `command`");
  // Neither a document nor file access exists here, so these answers also pin that a missing or
  // mistyped path parameter is reported before either of those.
  EXPECT_EQ(answer(R"({"method":"doc.exportDataSets"})")["error"],
            "doc.exportDataSets needs `dir`");
  EXPECT_EQ(answer(R"({"method":"doc.exportLayers","params":{"dir":1}})")["error"],
            "doc.exportLayers needs `dir`");
  EXPECT_EQ(answer(R"({"method":"doc.importDataSets"})")["error"],
            "doc.importDataSets needs `path`");
  EXPECT_EQ(answer(R"({"method":"doc.place","params":{"path":null}})")["error"],
            "doc.place needs `path`");
  EXPECT_EQ(answer(R"({"method":"doc.close","params":{"index":-1}})")["error"],
            "`index` must be a non-negative integer");
  const auto upper = answer(R"({"method":"engine.commands","params":{"filter":"BLUR"}})")["result"];
  const auto lower = answer(R"({"method":"engine.commands","params":{"filter":"blur"}})")["result"];
  EXPECT_EQ(upper, lower);
  EXPECT_FALSE(lower.empty());
  // A filter that is not a string gives no error and yields a longer list than the blur filter
  // does.
  EXPECT_GT(answer(R"({"method":"engine.commands","params":{"filter":3}})")["result"].size(),
            lower.size());
}

} // namespace
