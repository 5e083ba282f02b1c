/*
 * Parses an actions file into a set of actions, their steps and each step's optional descriptor.
 * read_atn checks the version, then read_items drives read_action, which drives read_items again
 * with read_step over the same cursor, so fields must be read in exact file order. The first
 * failure ends the whole read with its error and no partial set is returned; bytes left after the
 * last action only add a warning.
 */
#include "psd/atn.hpp"

#include "psd/descriptor_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace psd {
namespace {

constexpr std::uint32_t kAtnVersion = 16;
constexpr std::uint32_t kMaxActions = 10000;
constexpr std::uint32_t kMaxSteps = 100000;
// The smallest action: function key 2, shift 1, command 1, colour 2, empty name 4, expanded 1 and
// step count 4 make 15 bytes. A larger value here would reject valid short sets.
constexpr std::size_t kMinActionBytes = 15;
// The smallest step: four flag bytes, event kind 4, event code or empty text 4, empty name 4 and
// descriptor flag 4 make 20.
constexpr std::size_t kMinStepBytes = 20;

// Declares var as the result itself, so the value is reached with *var. It expands to more than
// one statement and cannot be the unbraced body of an if.
#define ATN_TRY(var, expr)                                                                         \
  auto var = (expr);                                                                               \
  if (!var)                                                                                        \
  return std::unexpected(std::move(var.error()))

// An announced count, trusted once the bytes of its smallest items are there.
PsdResult<std::uint32_t> read_count(PsdCursor &cursor, std::size_t min_bytes, std::uint32_t cap,
                                    const char *too_many) {
  ATN_TRY(count, cursor.read_u32());
  // Multiplied in 64 bits so that a huge count cannot wrap. Room is tested before the cap: 10001
  // actions need 150015 bytes, and a shorter file reports the end of data, not the limit.
  ATN_TRY(room, cursor.require(static_cast<std::uint64_t>(*count) * min_bytes));
  if (*count > cap)
    return std::unexpected(PsdError::limit(too_many));
  return *count;
}

// `count` items read one after another; room for at most `reserved` is taken up front, so a
// short file cannot make the reader reserve much.
template <class T, class Read>
PsdResult<std::vector<T>> read_items(PsdCursor &cursor, std::uint32_t count, std::uint32_t reserved,
                                     Read read) {
  std::vector<T> items;
  items.reserve(std::min(count, reserved));
  for (std::uint32_t i = 0; i < count; ++i) {
    ATN_TRY(item, read(cursor));
    items.push_back(std::move(*item));
  }
  return items;
}

PsdResult<AtnEvent> read_event(PsdCursor &cursor) {
  ATN_TRY(kind, cursor.read_code());
  const std::string_view k(kind->data(), 4);
  if (k == "TEXT") {
    ATN_TRY(text, read_atn_string(cursor));
    return AtnEvent{AtnEvent::Kind::Text, std::move(*text)};
  }
  if (k == "long") {
    ATN_TRY(code, cursor.read_code());
    return AtnEvent{AtnEvent::Kind::Code, std::string(code->data(), 4)};
  }
  // The four bytes can hold anything, so invalid UTF-8 is replaced and quotes and backslashes are
  // escaped before they enter the message.
  const auto shown =
      utf8_replacing(std::span(reinterpret_cast<const std::uint8_t *>(kind->data()), 4));
  std::string quoted = "\"";
  for (const char c : shown) {
    if (c == '"' || c == '\\')
      quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return std::unexpected(PsdError::invalid(fmt::format("unknown event kind {}", quoted)));
}

PsdResult<AtnStep> read_step(PsdCursor &cursor) {
  AtnStep step;
  ATN_TRY(expanded, cursor.read_u8());
  ATN_TRY(enabled, cursor.read_u8());
  ATN_TRY(dialog, cursor.read_u8());
  ATN_TRY(options, cursor.read_u8());
  step.enabled = *enabled != 0;
  step.show_dialog = *dialog != 0;
  ATN_TRY(event, read_event(cursor));
  step.event = std::move(*event);
  ATN_TRY(name, read_atn_string(cursor));
  step.name = std::move(*name);
  ATN_TRY(flag, cursor.read_u32());
  const auto signed_flag = static_cast<std::int32_t>(*flag);
  // FF FF FF FF announces a descriptor and 0 none; any other value is an error, since what follows
  // would be unknown.
  if (signed_flag == -1) {
    const std::size_t start = cursor.position();
    ATN_TRY(descriptor, read_descriptor(cursor, 0));
    step.descriptor = std::move(*descriptor);
    // Taken from after the flag, so the stored bytes are the descriptor alone, next to its decoded
    // form.
    const auto bytes = cursor.bytes_since(start);
    step.descriptor_bytes.assign(bytes.begin(), bytes.end());
  } else if (signed_flag != 0) {
    return std::unexpected(PsdError::invalid(fmt::format("bad descriptor flag {}", signed_flag)));
  }
  return step;
}

PsdResult<AtnAction> read_action(PsdCursor &cursor) {
  AtnAction action;
  ATN_TRY(key, cursor.read_u16());
  ATN_TRY(shift, cursor.read_u8());
  ATN_TRY(command, cursor.read_u8());
  ATN_TRY(colour, cursor.read_u16());
  action.function_key = *key;
  action.shift = *shift != 0;
  action.command = *command != 0;
  ATN_TRY(name, read_unicode_string(cursor));
  action.name = std::move(*name);
  ATN_TRY(expanded, cursor.read_u8());
  ATN_TRY(count, read_count(cursor, kMinStepBytes, kMaxSteps, "too many steps in one action"));
  ATN_TRY(steps, read_items<AtnStep>(cursor, *count, 1024, read_step));
  action.steps = std::move(*steps);
  return action;
}

} // namespace

// The length counts bytes, not UTF-16 units, and trailing NULs are kept, unlike in
// unicode_to_string.
PsdResult<std::string> read_atn_string(PsdCursor &cursor) {
  ATN_TRY(length, cursor.read_u32());
  ATN_TRY(bytes, cursor.read_bytes(*length));
  return utf8_replacing(*bytes);
}

PsdResult<AtnSet> read_atn(std::span<const std::uint8_t> bytes) {
  PsdCursor cursor(bytes);
  ATN_TRY(version, cursor.read_u32());
  if (*version != kAtnVersion)
    return std::unexpected(PsdError::unsupported(fmt::format(
        "actions file version {} (only version 16, Photoshop 6 and later, is supported)",
        *version)));
  AtnSet set;
  ATN_TRY(name, read_unicode_string(cursor));
  set.name = std::move(*name);
  ATN_TRY(expanded, cursor.read_u8());
  ATN_TRY(count, read_count(cursor, kMinActionBytes, kMaxActions, "too many actions in one set"));
  ATN_TRY(actions, read_items<AtnAction>(cursor, *count, 256, read_action));
  set.actions = std::move(*actions);
  if (cursor.remaining() > 0)
    set.warnings.push_back(fmt::format("{} trailing bytes ignored", cursor.remaining()));
  return set;
}

} // namespace psd
