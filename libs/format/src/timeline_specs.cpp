/*
 * Reads and writes the timeline record through TimelineFields, a middle form that counts frames in
 * unsigned integers where doc::Timeline holds doubles. Encoding cuts positions down to whole
 * frames, and decoding widens them back. An array that does not have five elements is bound to
 * fail and takes its own path, which picks the error to report.
 */
#include "records/timeline_specs.hpp"

#include "codec/record_codec.hpp"
#include "codec/usize_codec.hpp"

#include <cmath>

namespace format::codec {

namespace {

struct TimelineFields {
  float fps = 0;
  std::uint64_t duration = 0;
  std::uint64_t current = 0;
  std::uint64_t work_start = 0;
  std::uint64_t work_end = 0;
};

constexpr std::string_view timeline_length_text = "struct Timeline with 5 elements";

std::uint64_t whole_frames(double frames) {
  // Written as a negation so that NaN also gives 0, as does -3. A value of 12.9 ends up as 12.
  if (!(frames > 0))
    return 0;
  // As a double this literal is 2^64, the first value the cast below cannot hold. Casting it would
  // be undefined, so it and anything larger, infinity included, becomes UINT64_MAX.
  if (frames >= 18446744073709551615.0)
    return UINT64_MAX;
  return static_cast<std::uint64_t>(std::floor(frames));
}

// The array form: "work_start" alone may be left off, so a short array fails at the position of
// the first required value it lacks.
Status timeline_length_error(const json &j) {
  if (j.size() < 3)
    return invalid_length(j.size(), timeline_length_text);
  // With three elements the absent "work_start" is allowed, so the first lack is "work_end" at
  // position 4, the same as with four elements.
  if (j.size() < 5)
    return invalid_length(4, timeline_length_text);
  if (j.size() > 5)
    return invalid_length(j.size(), fewer_elements);
  return {};
}

} // namespace

template <> struct Spec<TimelineFields> {
  using T = TimelineFields;
  static constexpr auto value = record<T>(
      "Timeline", req("fps", &T::fps), as<Usize>(req("duration", &T::duration)),
      as<Usize>(req("current", &T::current)), as<Usize>(opt("work_start", &T::work_start)),
      as<Usize>(req("work_end", &T::work_end)));
};

ordered_json Codec<doc::Timeline>::encode(const doc::Timeline &t) {
  return write_record(Spec<TimelineFields>::value,
                      TimelineFields{t.fps, whole_frames(t.duration), whole_frames(t.current),
                                     whole_frames(t.work_start), whole_frames(t.work_end)});
}

Status Codec<doc::Timeline>::decode(const json &j, doc::Timeline &out) {
  TimelineFields t;
  if (j.is_array() && j.size() != 5) {
    // Element errors come before the length error, as each value is read in turn.
    for (std::size_t i = 0; i < j.size() && i < 5; ++i) {
      // The positions must follow the member order of the Spec above.
      Status status = i == 0 ? codec::decode(j[i], t.fps)
                             : Usize::decode(j[i], i == 1   ? t.duration
                                                   : i == 2 ? t.current
                                                   : i == 3 ? t.work_start
                                                            : t.work_end);
      if (!status)
        return status;
    }
    return timeline_length_error(j);
  }
  if (auto status = read_record(Spec<TimelineFields>::value, j, t); !status)
    return status;
  // Assigned after a full read, so a failure leaves out unchanged. Counts above 2^53 may be
  // rounded by the double.
  out = doc::Timeline{t.fps, static_cast<double>(t.duration), static_cast<double>(t.current),
                      static_cast<double>(t.work_start), static_cast<double>(t.work_end)};
  return {};
}

} // namespace format::codec
