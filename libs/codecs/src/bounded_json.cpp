#include "codecs/bounded_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <new>
#include <set>
#include <vector>

namespace codecs {
namespace {

using nlohmann::json;

// Thrown from the parser's callback to stop at once: the library would otherwise go on reading
// the rest of a ten-megabyte run of '['.
struct StopParse {
  JsonReadError error;
};

class DocumentWatch {
public:
  explicit DocumentWatch(const JsonReadOptions &options) : options_(options) {}

  bool operator()(int depth, json::parse_event_t event, json &value) {
    const bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // `depth` counts the values around the one that opens, so the outermost opens at 0.
    if (opens && static_cast<std::size_t>(depth) >= options_.max_depth)
      throw StopParse{{JsonReadError::Kind::TooDeep,
                       fmt::format("nested deeper than {} levels", options_.max_depth)}};
    if (options_.refuse_repeated_keys)
      watch_keys(event, value);
    return true;
  }

private:
  void watch_keys(json::parse_event_t event, const json &value) {
    if (event == json::parse_event_t::object_start) {
      open_objects_.emplace_back();
    } else if (event == json::parse_event_t::object_end && !open_objects_.empty()) {
      open_objects_.pop_back();
    } else if (event == json::parse_event_t::key && !open_objects_.empty()) {
      const auto &key = value.get_ref<const std::string &>();
      if (!open_objects_.back().insert(key).second)
        throw StopParse{
            {JsonReadError::Kind::RepeatedKey, fmt::format("repeated key {}", json(key).dump())}};
    }
  }

  const JsonReadOptions &options_;
  std::vector<std::set<std::string>> open_objects_;
};

} // namespace

std::string JsonReadError::detail() const {
  std::string_view text = what;
  if (const auto cut = text.find("] "); text.starts_with("[json.exception.") && cut != text.npos)
    text.remove_prefix(cut + 2);
  return std::string(text);
}

std::expected<json, JsonReadError> parse_bounded_json(std::string_view text,
                                                      const JsonReadOptions &options) {
  DocumentWatch watch(options);
  try {
    return json::parse(text.begin(), text.end(), std::ref(watch));
  } catch (const StopParse &stop) {
    return std::unexpected(stop.error);
  } catch (const json::exception &error) {
    // Not only parse_error: a number beyond a double ("1e999") throws out_of_range.
    return std::unexpected(JsonReadError{JsonReadError::Kind::Syntax, error.what()});
  } catch (const std::bad_alloc &) {
    return std::unexpected(JsonReadError{JsonReadError::Kind::OutOfMemory, "out of memory"});
  }
}

} // namespace codecs
