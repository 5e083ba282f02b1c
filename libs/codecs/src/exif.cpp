/*
 * Parses and edits the first directory (IFD0) of an EXIF block in memory, in classic TIFF or
 * BigTIFF layout and either byte order. Calls that take a whole block drop an optional six-byte
 * prefix and let locate_ifd0 check the header and table bounds, so later offsets count from the
 * start of the body, not of the block. Editors work on a copy and return nullopt when there is
 * nothing they can or need to change. Export runs in a fixed order: orientation reset,
 * next-directory link cleared, resolution written, and for JPEG the prefix and size check last.
 */
#include "codecs/exif.hpp"

#include "byte_order.hpp"
#include "resolution_value.hpp"
#include "tiff_ifd.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace codecs {
namespace {

using detail::ByteView;

constexpr std::uint16_t kOrientation = 274;
constexpr std::uint16_t kXResolution = 282;
constexpr std::uint16_t kYResolution = 283;
constexpr std::uint16_t kResolutionUnit = 296;
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;

bool has_prefix(std::span<const std::uint8_t> block) {
  return block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0;
}

// Pairs a view of the body with its checked table position. It does not own the bytes, so the
// block must outlive it. With classic entries starting at 10, entry 2 is at 10 + 2 * 12 = 34 and
// its value field at 42.
struct Ifd0 {
  ByteView body;
  IfdLocation loc;
  std::uint64_t entry_at(std::uint64_t i) const { return loc.entries_start + i * loc.entry_size; }
  // Tag and type take 2 bytes each, then the count takes 4 bytes (classic) or 8 (BigTIFF), which
  // puts the value at 8 or 12.
  std::uint64_t value_field(std::uint64_t entry) const { return entry + (loc.big_tiff ? 12 : 8); }
  std::uint64_t field_size() const { return loc.big_tiff ? 8 : 4; }
  std::optional<std::uint64_t> count(std::uint64_t entry) const {
    return body.read(entry + 4, loc.big_tiff ? 8 : 4);
  }
};

std::optional<Ifd0> open_ifd0(std::span<const std::uint8_t> block) {
  auto body = exif_body(block);
  auto loc = locate_ifd0(body);
  if (!loc)
    return std::nullopt;
  return Ifd0{ByteView{body, loc->big_endian}, *loc};
}

// Entries with tag 274, count 1, SHORT or LONG: (entry offset, type).
std::vector<std::pair<std::uint64_t, std::uint16_t>> orientation_entries(const Ifd0 &ifd) {
  std::vector<std::pair<std::uint64_t, std::uint16_t>> out;
  for (std::uint64_t i = 0; i < ifd.loc.entry_count; ++i) {
    const std::uint64_t at = ifd.entry_at(i);
    auto tag = ifd.body.u16(at), type = ifd.body.u16(at + 2);
    auto count = ifd.count(at);
    if (!tag || !type || !count || *tag != kOrientation)
      continue;
    // Duplicates are all collected, so a reset covers later entries that exif_orientation never
    // reaches.
    if (*count == 1 && (*type == kShort || *type == kLong))
      out.emplace_back(at, *type);
  }
  return out;
}

// A SHORT fills only the first two bytes of the value field, so it must be read at its own width.
// Big-endian bytes 00 06 00 00 give 6 as a SHORT but 393216 as a LONG.
std::optional<std::uint32_t> orientation_value(const Ifd0 &ifd, std::uint64_t entry,
                                               std::uint16_t type) {
  const std::uint64_t field = ifd.value_field(entry);
  if (type == kShort) {
    auto v = ifd.body.u16(field);
    return v ? std::optional<std::uint32_t>(*v) : std::nullopt;
  }
  return ifd.body.u32(field);
}

// Puts the prefix back in front of an edited body only if the source block had one, so the caller
// gets the same form it passed in.
ByteBlock with_body(std::span<const std::uint8_t> block, const ByteBlock &body) {
  ByteBlock out;
  if (has_prefix(block))
    out.assign(block.begin(), block.begin() + 6);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

} // namespace

// The type number is the index: type 5 gives 8 bytes. Numbers with no size in the table, and those
// of 19 or more, give 0.
std::uint32_t tiff_type_size(std::uint16_t type) {
  constexpr std::uint32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < std::size(sizes) ? sizes[type] : 0;
}

std::span<const std::uint8_t> exif_body(std::span<const std::uint8_t> block) {
  return has_prefix(block) ? block.subspan(6) : block;
}

// Succeeds only if the count, the whole entry table and the next-directory link after it lie
// inside the body. Callers rely on this to read and write table bytes without checking each offset
// again.
std::optional<IfdLocation> locate_ifd0(std::span<const std::uint8_t> body) {
  const std::uint64_t n = body.size();
  if (n < 4)
    return std::nullopt;
  IfdLocation loc;
  if (body[0] == 'I' && body[1] == 'I')
    loc.big_endian = false;
  else if (body[0] == 'M' && body[1] == 'M')
    loc.big_endian = true;
  else
    return std::nullopt;
  const ByteView b{body, loc.big_endian};
  const auto version = *b.u16(2);
  std::uint64_t total = 0;
  if (version == 42) {
    if (n < 8)
      return std::nullopt;
    const std::uint64_t o = *b.u32(4);
    // The directory may not start inside the 8-byte header, and its two-byte count must fit before
    // it is read.
    if (o < 8 || o + 2 > n)
      return std::nullopt;
    const std::uint64_t c = *b.u16(o);
    loc.entries_start = o + 2;
    loc.entry_count = c;
    loc.entry_size = 12;
    // The 4 is the next-directory link. With o = 8 and 3 entries the body needs 8 + 2 + 36 + 4 =
    // 50 bytes. A 16-bit count cannot overflow this 64-bit sum.
    if (o + 2 + 12 * c + 4 > n)
      return std::nullopt;
    return loc;
  }
  // The size tests are interleaved with the reads so that each field is known to exist before it
  // is compared. BigTIFF must declare 8-byte offsets and a zero word, and its header is 16 bytes
  // long.
  if (version != 43 || n < 6 || b.u16(4) != 8 || n < 8 || b.u16(6) != 0 || n < 16)
    return std::nullopt;
  const std::uint64_t o = *b.u64(8);
  if (o < 16 || __builtin_add_overflow(o, 8, &total) || total > n)
    return std::nullopt;
  const std::uint64_t c = *b.u64(o);
  std::uint64_t span = 0;
  // The count is a full 64-bit value from the data, so each step of 8 + 20 * c + 8 is checked for
  // overflow before the total is compared with the size.
  if (__builtin_mul_overflow(c, 20, &span) || __builtin_add_overflow(total, span, &total) ||
      __builtin_add_overflow(total, 8, &total) || total > n)
    return std::nullopt;
  loc.entries_start = o + 8;
  loc.entry_count = c;
  loc.entry_size = 20;
  loc.big_tiff = true;
  return loc;
}

// The first entry with the orientation tag decides. If it has a wrong type or count, or a value
// outside 1 to 8, the result is 1 and later duplicates are not consulted.
std::uint16_t exif_orientation(std::span<const std::uint8_t> block) {
  auto ifd = open_ifd0(block);
  if (!ifd)
    return 1;
  for (std::uint64_t i = 0; i < ifd->loc.entry_count; ++i) {
    const std::uint64_t at = ifd->entry_at(i);
    auto tag = ifd->body.u16(at);
    if (!tag || *tag != kOrientation)
      continue;
    auto type = ifd->body.u16(at + 2);
    auto count = ifd->count(at);
    if (!type || !count || *count != 1 || (*type != kShort && *type != kLong))
      return 1;
    auto v = orientation_value(*ifd, at, *type);
    return (v && *v >= 1 && *v <= 8) ? static_cast<std::uint16_t>(*v) : 1;
  }
  return 1;
}

// Sets each well-formed orientation entry to 1 in a copy. Returns nullopt if the directory cannot
// be located, has no such entry, or already holds 1 throughout.
std::optional<ByteBlock> exif_reset_orientation(std::span<const std::uint8_t> block) {
  auto ifd = open_ifd0(block);
  if (!ifd)
    return std::nullopt;
  const auto entries = orientation_entries(*ifd);
  bool all_one = true;
  for (auto [at, type] : entries) {
    auto v = orientation_value(*ifd, at, type);
    if (v && *v != 1)
      all_one = false;
  }
  if (entries.empty() || all_one)
    return std::nullopt;
  ByteBlock out(block.begin(), block.end());
  // Entry offsets count from the body, but the copy still contains the prefix, so writes have to
  // be shifted by its length.
  const std::size_t base = has_prefix(block) ? 6 : 0;
  for (auto [at, type] : entries) {
    const std::uint64_t field = ifd->value_field(at);
    const int size = type == kShort ? 2 : 4;
    if (ifd->body.fits(field, size))
      detail::write_bytes(out.data() + base + field, 1, size, ifd->loc.big_endian);
  }
  return out;
}

// Takes a body without prefix and lists the resolution entries in table order, duplicates and odd
// types included, so that the setter can rewrite or drop each one. The value position is worked
// out only for SHORT and RATIONAL.
std::optional<ResolutionEntries> exif_resolution_entries(std::span<const std::uint8_t> body) {
  auto loc = locate_ifd0(body);
  if (!loc)
    return std::nullopt;
  const Ifd0 ifd{ByteView{body, loc->big_endian}, *loc};
  ResolutionEntries out;
  out.location = *loc;
  for (std::uint64_t i = 0; i < loc->entry_count; ++i) {
    const std::uint64_t at = ifd.entry_at(i);
    auto tag = ifd.body.u16(at), type = ifd.body.u16(at + 2);
    auto count = ifd.count(at);
    if (!tag || !type || !count)
      continue;
    if (*tag != kXResolution && *tag != kYResolution && *tag != kResolutionUnit)
      continue;
    ResolutionEntry e;
    e.entry_offset = at;
    e.count = *count;
    e.tag = *tag;
    e.type = *type;
    if (*type == kShort || *type == kRational) {
      const std::uint64_t tsize = *type == kShort ? 2 : 8;
      std::uint64_t size = 0;
      if (!__builtin_mul_overflow(*count, tsize, &size)) {
        const std::uint64_t field = ifd.value_field(at);
        // Values that fit the field are stored in it, larger ones behind an offset. One RATIONAL
        // is 8 bytes, so it sits behind an offset in classic TIFF but inline in BigTIFF.
        if (size <= ifd.field_size()) {
          e.value_offset = field;
        } else {
          auto o = ifd.body.read(field, static_cast<int>(ifd.field_size()));
          e.value_offset = o.value_or(0);
        }
        std::uint64_t end = 0;
        // This flag is what allows later code to dereference reads at value_offset without testing
        // them.
        e.value_in_bounds =
            !__builtin_add_overflow(e.value_offset, size, &end) && end <= body.size();
      }
    }
    out.entries.push_back(e);
  }
  return out;
}

// Gives the resolution per inch. Both axes need a usable first entry; a missing unit entry counts
// as inches, but a malformed or unknown unit rejects the whole result.
std::optional<Resolution> exif_resolution(std::span<const std::uint8_t> block) {
  const auto body = exif_body(block);
  auto entries = exif_resolution_entries(body);
  if (!entries)
    return std::nullopt;
  const ByteView b{body, entries->location.big_endian};
  auto first = [&](std::uint16_t tag) -> const ResolutionEntry * {
    for (const auto &e : entries->entries)
      if (e.tag == tag)
        return &e;
    return nullptr;
  };
  double factor = 1;
  if (const auto *unit = first(kResolutionUnit)) {
    if (unit->type != kShort || unit->count != 1 || !unit->value_in_bounds)
      return std::nullopt;
    const auto v = *b.u16(unit->value_offset);
    if (v == 2)
      factor = 1;
    else if (v == 3)
      factor = 2.54;
    else
      return std::nullopt;
  }
  auto rational = [&](std::uint16_t tag) -> std::optional<double> {
    const auto *e = first(tag);
    if (!e || e->type != kRational || e->count != 1 || !e->value_in_bounds)
      return std::nullopt;
    const auto num = *b.u32(e->value_offset), den = *b.u32(e->value_offset + 4);
    if (den == 0)
      return std::nullopt;
    return static_cast<double>(num) / den;
  };
  auto x = rational(kXResolution), y = rational(kYResolution);
  if (!x || !y)
    return std::nullopt;
  return detail::checked_resolution(*x * factor, *y * factor);
}

// Values within 0.001 of a whole number get denominator 1, others keep three decimals: 72 becomes
// 72/1 and 72.5 becomes 72500/1000. Clamping keeps the numerator in 32 bits.
std::pair<std::uint32_t, std::uint32_t> resolution_rational(double v) {
  const double n = std::round(v);
  auto clamp_u32 = [](double d) {
    return static_cast<std::uint32_t>(std::clamp(d, 0.0, 4294967295.0));
  };
  if (std::abs(v - n) < 0.001)
    return {clamp_u32(n), 1};
  return {clamp_u32(std::round(v * 1000)), 1000};
}

// Rewrites existing resolution entries in place, with x and y per inch, and never adds a missing
// one. Returns nullopt for rejected values, for a block without such entries, or if the bytes
// would not change.
std::optional<ByteBlock> exif_set_resolution(std::span<const std::uint8_t> block, float x,
                                             float y) {
  if (!detail::resolution_value_ok(x) || !detail::resolution_value_ok(y))
    return std::nullopt;
  const auto body = exif_body(block);
  auto entries = exif_resolution_entries(body);
  if (!entries || entries->entries.empty())
    return std::nullopt;
  // A resolution that already matches within 0.001 is left alone, so the stored fractions and unit
  // survive.
  if (auto current = exif_resolution(block))
    if (std::abs(current->x - x) < 0.001 && std::abs(current->y - y) < 0.001)
      return std::nullopt;
  const IfdLocation &loc = entries->location;
  const bool be = loc.big_endian;
  const ByteView b{body, be};
  ByteBlock out(body.begin(), body.end());
  std::vector<std::uint64_t> removed;
  for (const auto &e : entries->entries) {
    const bool one = e.count == 1 && e.value_in_bounds;
    if ((e.tag == kXResolution || e.tag == kYResolution) && e.type == kRational && one &&
        *b.u32(e.value_offset + 4) != 0) {
      const auto [num, den] = resolution_rational(e.tag == kXResolution ? x : y);
      detail::write_bytes(out.data() + e.value_offset, num, 4, be);
      detail::write_bytes(out.data() + e.value_offset + 4, den, 4, be);
    } else if (e.tag == kResolutionUnit && e.type == kShort && one) {
      // Unit 2 is the one exif_resolution reads with factor 1, which matches the per-inch values
      // written above.
      detail::write_bytes(out.data() + e.value_offset, 2, 2, be);
    } else {
      // An entry that cannot be rewritten in place is dropped, so no stale value remains beside
      // the new ones.
      removed.push_back(e.entry_offset);
    }
  }
  // Compacts the table without moving anything after it, since other values are found by absolute
  // offset. With 3 classic entries from offset 10, dropping one leaves 24 bytes of entries, then
  // the link at 34, then 12 zero bytes up to the old end at 50.
  if (!removed.empty()) {
    const std::uint64_t start = loc.entries_start;
    const std::uint64_t field = loc.big_tiff ? 8 : 4;
    const std::uint64_t end = start + loc.entry_count * loc.entry_size + field;
    ByteBlock span;
    std::uint64_t kept = 0;
    for (std::uint64_t i = 0; i < loc.entry_count; ++i) {
      const std::uint64_t at = start + i * loc.entry_size;
      if (std::find(removed.begin(), removed.end(), at) != removed.end())
        continue;
      span.insert(span.end(), out.begin() + at, out.begin() + at + loc.entry_size);
      ++kept;
    }
    const std::uint64_t next = start + loc.entry_count * loc.entry_size;
    span.insert(span.end(), out.begin() + next, out.begin() + end);
    span.resize(end - start, 0);
    std::copy(span.begin(), span.end(), out.begin() + start);
    // The entry count sits directly before the table and must match the entries kept, or readers
    // would take the moved link for an entry.
    if (loc.big_tiff)
      detail::write_bytes(out.data() + start - 8, kept, 8, be);
    else
      detail::write_bytes(out.data() + start - 2, kept, 2, be);
  }
  ByteBlock result = with_body(block, out);
  if (result.size() == block.size() && std::equal(result.begin(), result.end(), block.begin()))
    return std::nullopt;
  return result;
}

// Takes a body without prefix and accepts only classic TIFF. It copies a fixed set of main tags,
// then the two sub-directories that entries 34853 and 34665 point to.
std::optional<ExifTagSet> read_tiff_ifd(std::span<const std::uint8_t> body) {
  const std::uint64_t n = body.size();
  if (n < 4 || !((body[0] == 'I' && body[1] == 'I') || (body[0] == 'M' && body[1] == 'M')))
    return std::nullopt;
  const bool be = body[0] == 'M';
  const ByteView b{body, be};
  if (*b.u16(2) != 42 || n < 8)
    return std::nullopt;
  detail::TiffView view{b, *b.u32(4), false};
  auto ifd0 = detail::read_tiff_directory(view, view.first_ifd);
  if (!ifd0)
    return std::nullopt;
  // Caps the copied data at the body size or 4 MiB, whichever is smaller; the main, GPS and EXIF
  // steps are all given this same variable.
  std::uint64_t budget = std::min<std::uint64_t>(n, 4'194'304);
  ExifTagSet set;
  set.little_endian = !be;
  for (const auto &e : ifd0->entries) {
    if (e.tag != 270 && e.tag != 271 && e.tag != 272 && e.tag != 305 && e.tag != 306 &&
        e.tag != 315 && e.tag != 33432)
      continue;
    if (set.main.size() >= 1024)
      break;
    if (auto tag = detail::copy_exif_entry(view, e, budget))
      set.main.push_back(std::move(*tag));
  }
  set.gps = detail::exif_sub_directory_entries(view, *ifd0, 34853, budget);
  set.exif = detail::exif_sub_directory_entries(view, *ifd0, 34665, budget);
  return set;
}

// Follows entry 34665 to its sub-directory and returns the value of entry 40961 there. BigTIFF is
// turned away because the lookup steps in 12-byte classic entries.
std::optional<std::uint16_t> exif_colour_space(std::span<const std::uint8_t> block) {
  const auto body = exif_body(block);
  const auto ifd0 = locate_ifd0(body);
  if (!ifd0 || ifd0->big_tiff || ifd0->entry_count == 0)
    return std::nullopt;
  const ByteView b{body, ifd0->big_endian};
  // The first entry with `tag` in the classic directory whose table starts at `entries`.
  auto find = [&](std::uint64_t entries, std::uint64_t count,
                  std::uint16_t tag) -> std::optional<std::uint64_t> {
    for (std::uint64_t i = 0; i < count; ++i)
      if (b.u16(entries + 12 * i) == tag)
        return entries + 12 * i;
    return std::nullopt;
  };
  const auto pointer = find(ifd0->entries_start, ifd0->entry_count, 34665);
  if (!pointer)
    return std::nullopt;
  const auto type = *b.u16(*pointer + 2);
  const auto offset = *b.u32(*pointer + 8);
  if ((type != kLong && type != 13) || b.u32(*pointer + 4) != 1u || offset < 8)
    return std::nullopt;
  const auto count = b.u16(offset);
  // Once the whole sub-table is known to fit, the reads inside a found entry can be dereferenced
  // directly.
  if (!count || !b.fits(offset + 2, 12ull * *count))
    return std::nullopt;
  const auto entry = find(offset + 2, *count, 40961);
  if (!entry || b.u32(*entry + 4) != 1u)
    return std::nullopt;
  const auto entry_type = *b.u16(*entry + 2);
  if (entry_type == kShort)
    return *b.u16(*entry + 8);
  // A LONG is accepted only if it fits the 16-bit result: 65535 passes, 65536 gives nullopt.
  if (entry_type == kLong && *b.u32(*entry + 8) < 65536)
    return static_cast<std::uint16_t>(*b.u32(*entry + 8));
  return std::nullopt;
}

// Returns the edited block, or nullopt when the caller can use the original bytes as they are.
std::optional<ByteBlock> exif_for_export(std::span<const std::uint8_t> block,
                                         std::optional<Resolution> resolution) {
  std::optional<ByteBlock> current = exif_reset_orientation(block);
  // Later steps must see the result of earlier ones, so this picks the edited copy as soon as
  // there is one.
  auto view = [&]() -> std::span<const std::uint8_t> {
    return current ? std::span<const std::uint8_t>(*current) : block;
  };
  if (auto ifd = open_ifd0(view())) {
    const std::uint64_t next = ifd->loc.entries_start + ifd->loc.entry_count * ifd->loc.entry_size;
    const std::uint64_t size = ifd->field_size();
    if (ifd->body.fits(next, size)) {
      bool nonzero = false;
      for (std::uint64_t i = 0; i < size; ++i)
        nonzero |= ifd->body.data[next + i] != 0;
      // Zeroing the link ends the directory chain after IFD0. The following directory's bytes stay
      // in the block but are no longer linked from here.
      if (nonzero) {
        // The copy is made only while ifd still views the caller's block, so assigning current
        // does not pull the bytes from under it.
        if (!current)
          current = ByteBlock(block.begin(), block.end());
        const std::size_t base = has_prefix(*current) ? 6 : 0;
        std::fill_n(current->begin() + base + next, size, 0);
      }
    }
  }
  // A nullopt from the setter means no change was made, so the earlier edits are still returned.
  if (resolution)
    if (auto set = exif_set_resolution(view(), resolution->x, resolution->y))
      return set;
  return current;
}

// Builds the segment payload, with the prefix added even if the input had none.
std::optional<ByteBlock> jpeg_exif_segment(std::span<const std::uint8_t> block,
                                           std::optional<Resolution> resolution) {
  auto prepared = exif_for_export(block, resolution);
  const std::span<const std::uint8_t> p =
      prepared ? std::span<const std::uint8_t>(*prepared) : block;
  const auto body = exif_body(p);
  // A JPEG segment length is 16 bits and counts its own two bytes, which leaves 65533 for the
  // payload and 65527 for the body.
  if (body.size() + 6 > 65533)
    return std::nullopt;
  ByteBlock out{'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

} // namespace codecs
