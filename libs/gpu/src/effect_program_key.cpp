/*
 * Hashes a finished program into a 64-bit key. program_key walks the steps, then the map count and
 * the field requests, and feeds them to one KeyFeed in a fixed order, with presence flags and
 * lengths ahead of optional parts so that neighbouring values can't be mistaken for each other. A
 * new member of a step has to be fed here too before it can change the key. Pattern tiles enter by
 * address, so keys have meaning only within the running process.
 */
#include "gpu/effect_program.hpp"

#include "base/siphash.hpp"

#include <bit>
#include <cstring>

namespace gpu::fx {
namespace {

class KeyFeed {
public:
  template <class T> void number(T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    hasher_.write(std::span<const std::uint8_t>(bytes, sizeof(T)));
  }
  void text(std::string_view s) {
    hasher_.write(s);
    // The byte 0xFF doesn't occur in UTF-8, so it marks the end of the text: "ab" then "c" hashes
    // differently from "a" then "bc".
    number(std::uint8_t{0xFF});
  }
  // Bit patterns are hashed, so 0.0 and -0.0 count as different.
  void vec(const Vec4 &v) {
    for (float f : v)
      number(std::bit_cast<std::uint32_t>(f));
  }
  void source(const MapSource &s) {
    const bool set = s.kind != kSourceNone;
    number(static_cast<std::uint8_t>(set));
    if (!set)
      return;
    number(s.kind);
    if (s.kind == kSourceField)
      number(s.code);
    else if (s.kind == kSourceStep)
      number(s.step);
  }
  // The tiles by identity: an edited pattern holds new tile objects.
  void pattern(const doc::Pattern &p) {
    text(p.id);
    text(p.name);
    number(p.width);
    number(p.height);
    for (const auto &[key, tile] : p.surface.tiles) {
      number(key.tx);
      number(key.ty);
      number(reinterpret_cast<std::uintptr_t>(tile.get()));
    }
  }
  std::uint64_t finish() { return hasher_.finish(); }

private:
  base::SipHasher hasher_{1, 3};
};

} // namespace

std::uint64_t program_key(const PreparedEffect &program) {
  KeyFeed feed;
  for (const MapStep &step : program.steps) {
    feed.text(pass_kind_name(step.kind));
    for (const MapSource &s : step.sources)
      feed.source(s);
    feed.number(step.margin);
    feed.number(static_cast<std::uint8_t>(step.slot.has_value()));
    feed.number(step.slot.value_or(0));
    for (const Vec4 *v : {&step.p0, &step.p1, &step.p3, &step.p4})
      feed.vec(*v);
    feed.number(static_cast<std::uint8_t>(step.pattern != nullptr));
    if (step.pattern)
      feed.pattern(*step.pattern);
    feed.number(static_cast<std::uint64_t>(step.table ? step.table->size() : 0));
    if (step.table)
      for (float f : *step.table)
        feed.number(std::bit_cast<std::uint32_t>(f));
  }
  feed.number(program.map_count);
  feed.number(static_cast<std::uint64_t>(program.fields.size()));
  for (const FieldRequest &f : program.fields) {
    feed.number(f.code);
    feed.number(f.radius);
  }
  // Setting the lowest bit keeps the key from ever being 0; a hash of 6 becomes 7.
  return feed.finish() | 1u;
}

} // namespace gpu::fx
