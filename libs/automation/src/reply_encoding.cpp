/*
 * Turns replies into single JSON lines of bounded size. The limit is enforced while the text is
 * being produced, so an oversized reply is abandoned early rather than built and then measured.
 * encoded_reply falls back in steps, from the reply itself to a short error with the same id and
 * then to a fixed text. Both ways of sending, as one string or through a sink, rely on it and add
 * the line feed themselves.
 */
#include "automation/reply_encoding.hpp"

#include "automation/limits.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <new>

namespace automation {
namespace {

constexpr std::string_view kBudgetExceeded =
    R"({"id":null,"ok":false,"error":"response budget exceeded"})";

// Thrown to break out of the serializer in mid-dump. It does not derive from std::exception, so
// encode_limited needs a separate handler for it.
struct Overflow {
  std::string text;
};

// An output adapter that appends all of a write or none of it and refuses to pass the limit.
class LimitedWriter final : public nlohmann::detail::output_adapter_protocol<char> {
public:
  LimitedWriter(std::string &out, std::size_t limit) : out_(out), limit_(limit) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char *s, std::size_t n) override {
    // The first comparison keeps the unsigned subtraction from wrapping. With a limit of 10 and 7
    // bytes held, 3 more fit and 4 throw.
    if (limit_ < out_.size() || limit_ - out_.size() < n)
      throw Overflow{fmt::format("response exceeds {} bytes", limit_)};
    try {
      out_.append(s, n);
    } catch (const std::bad_alloc &e) {
      throw Overflow{fmt::format("response allocation failed: {}", e.what())};
    }
  }

private:
  std::string &out_;
  std::size_t limit_;
};

} // namespace

AutomationResult<std::string> encode_limited(const nlohmann::json &value, std::size_t limit) {
  std::string out;
  try {
    // The serializer is driven directly because json::dump would collect the whole text in its own
    // string, with no limit.
    nlohmann::detail::serializer<nlohmann::json> serializer(
        std::make_shared<LimitedWriter>(out, limit), ' ', nlohmann::json::error_handler_t::replace);
    serializer.dump(value, false, false, 0);
  } catch (const Overflow &overflow) {
    return std::unexpected(
        AutomationError::message(fmt::format("response encoding failed: {}", overflow.text)));
  } catch (const std::exception &e) {
    return std::unexpected(
        AutomationError::message(fmt::format("response encoding failed: {}", e.what())));
  }
  return out;
}

namespace {

std::string encoded_reply(const nlohmann::json &reply) {
  // One byte is held back for the line feed that both callers add.
  const std::size_t cap = MAX_RESPONSE_BYTES - 1;
  auto encoded = encode_limited(reply, cap);
  if (!encoded) {
    nlohmann::json id;
    if (reply.is_object())
      if (const auto it = reply.find("id"); it != reply.end())
        id = *it;
    // The id is copied from the reply and may itself be too long, so this attempt can fail as
    // well.
    encoded = encode_limited(
        error_reply(id, fmt::format("response exceeds {} bytes; operation may have completed",
                                    MAX_RESPONSE_BYTES)),
        cap);
    if (!encoded)
      encoded = std::string(kBudgetExceeded);
  }
  return std::move(*encoded);
}

} // namespace

std::string reply_line(const nlohmann::json &reply) {
  std::string line = encoded_reply(reply);
  line.push_back('\n');
  return line;
}

AutomationResult<void> write_reply(const ReplySink &sink, const nlohmann::json &reply) {
  // If the body fails, the line feed is not sent and the sink's error is returned.
  if (auto written = sink(encoded_reply(reply)); !written)
    return written;
  return sink("\n");
}

nlohmann::json ok_reply(const nlohmann::json &id, nlohmann::json result) {
  return nlohmann::json{{"id", id}, {"ok", true}, {"result", std::move(result)}};
}

nlohmann::json error_reply(const nlohmann::json &id, const std::string &error) {
  return nlohmann::json{{"error", error}, {"id", id}, {"ok", false}};
}

} // namespace automation
