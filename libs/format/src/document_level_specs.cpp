/*
 * Converts duotone, file encoding, artboard and shared byte data between document types and JSON.
 * Where a document type does not fit the record reader directly, a plain helper struct with a Spec
 * stands in between, and the codec moves the values across. File encoding is handled by hand,
 * because it is kept as a free JSON object of which four known keys are read and written. Decoders
 * fill their output only after the whole input has been accepted.
 */
#include "records/document_level_specs.hpp"

#include <array>

namespace format::codec {

namespace {

// Used for reading only: psd_raw is a plain optional vector here and becomes a shared pointer in
// decode. encode writes the same two key names itself, so a renamed key must change in both
// places.
struct DuotoneFields {
  std::vector<doc::DuotoneInk> inks;
  std::optional<std::vector<std::uint8_t>> psd_raw;
};

// Holds preset as a plain string, with the empty string standing for no preset.
struct ArtboardFields {
  geom::IntRect rect;
  doc::ArtboardBackground background;
  std::string preset;
};

// The order fixes both the written key order and the positions in the array form, and
// webp_lossless_index must keep pointing at "webpLossless".
constexpr std::array<std::string_view, 4> file_encoding_keys{"jpegQuality", "webpLossless",
                                                             "webpQuality", "pngStereo"};
constexpr std::size_t webp_lossless_index = 1;

} // namespace

template <> struct Spec<DuotoneFields> {
  using D = DuotoneFields;
  static constexpr auto value =
      record<D>("Duotone", req("inks", &D::inks), opt("psd_raw", &D::psd_raw));
};

template <> struct Spec<ArtboardFields> {
  using A = ArtboardFields;
  static constexpr auto value =
      record<A>("Artboard", req("rect", &A::rect), req("background", &A::background),
                opt("preset", &A::preset));
};

ordered_json ByteArray::encode(const doc::SharedBytes &bytes) {
  return bytes ? codec::encode(*bytes) : ordered_json(nullptr);
}

// An unset optional becomes a null pointer, while an empty array that was read still gives a
// pointer to an empty vector, so the two stay distinct.
Status ByteArray::decode(const json &j, doc::SharedBytes &out) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (auto status = codec::decode(j, bytes); !status)
    return status;
  out = bytes ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) : nullptr;
  return {};
}

ordered_json Codec<doc::Duotone>::encode(const doc::Duotone &d) {
  ordered_json out = ordered_json::object();
  out.emplace("inks", codec::encode(d.inks));
  out.emplace("psd_raw", ByteArray::encode(d.psd_raw));
  return out;
}

Status Codec<doc::Duotone>::decode(const json &j, doc::Duotone &out) {
  DuotoneFields fields;
  if (auto status = read_record(Spec<DuotoneFields>::value, j, fields); !status)
    return status;
  out.inks = std::move(fields.inks);
  out.psd_raw = fields.psd_raw
                    ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*fields.psd_raw))
                    : nullptr;
  return {};
}

// Writes the known keys that are set and drops null members and unknown keys. Options that are not
// an object give an empty object.
ordered_json Codec<doc::FileEncoding>::encode(const doc::FileEncoding &e) {
  ordered_json out = ordered_json::object();
  const json &options = e.options.json();
  if (!options.is_object())
    return out;
  for (const std::string_view key : file_encoding_keys)
    if (const auto it = options.find(key); it != options.end() && !it->is_null())
      out.emplace(std::string(key), ordered_json(*it));
  return out;
}

namespace {

// One member: null is not set; the lossless flag a boolean, the others u8.
Status read_file_encoding_member(std::size_t index, const json &value, json &options) {
  if (value.is_null())
    return {};
  if (index == webp_lossless_index) {
    bool flag = false;
    if (auto status = codec::decode(value, flag); !status)
      return status;
    options[std::string(file_encoding_keys[index])] = flag;
    return {};
  }
  std::uint8_t number = 0;
  if (auto status = codec::decode(value, number); !status)
    return status;
  options[std::string(file_encoding_keys[index])] = number;
  return {};
}

} // namespace

// Takes an object, where unknown keys are ignored, or an array by position: [80, true] sets
// jpegQuality to 80 and webpLossless to true. A shorter array leaves the rest unset.
Status Codec<doc::FileEncoding>::decode(const json &j, doc::FileEncoding &out) {
  json options = json::object();
  if (j.is_object()) {
    for (std::size_t i = 0; i < file_encoding_keys.size(); ++i)
      if (const auto it = j.find(file_encoding_keys[i]); it != j.end())
        if (auto status = read_file_encoding_member(i, *it, options); !status)
          return status;
  } else if (j.is_array()) {
    for (std::size_t i = 0; i < j.size() && i < file_encoding_keys.size(); ++i)
      if (auto status = read_file_encoding_member(i, j[i], options); !status)
        return status;
    // Tested after the members, so a bad value among the first four is reported before the excess
    // length.
    if (j.size() > file_encoding_keys.size())
      return invalid_length(j.size(), fewer_elements);
  } else {
    return invalid_type(j, "struct FileEncoding");
  }
  out = doc::FileEncoding{};
  out.options = doc::JsonValue(std::move(options));
  return {};
}

// Asks the encoder itself, so options holding only nulls or unknown keys count as empty, just as
// they would be written.
bool file_encoding_has_members(const std::optional<doc::FileEncoding> &e) {
  return e && !Codec<doc::FileEncoding>::encode(*e).empty();
}

ordered_json Codec<doc::Artboard>::encode(const doc::Artboard &a) {
  return write_record(Spec<ArtboardFields>::value,
                      ArtboardFields{a.rect, a.background, a.preset.value_or("")});
}

Status Codec<doc::Artboard>::decode(const json &j, doc::Artboard &out) {
  ArtboardFields fields;
  if (auto status = read_record(Spec<ArtboardFields>::value, j, fields); !status)
    return status;
  out.rect = fields.rect;
  out.background = std::move(fields.background);
  // Mirrors encode, which writes a missing preset as "". A preset that was set but empty therefore
  // comes back as not set.
  out.preset = fields.preset.empty() ? std::nullopt : std::optional(std::move(fields.preset));
  return {};
}

CheckResult Codec<doc::Artboard>::check(const doc::Artboard &a, CheckPath &path) {
  // The scope must stay alive during the check so that an error's path includes "background".
  auto scope = path.key("background");
  return codec::check(a.background, path);
}

} // namespace format::codec
