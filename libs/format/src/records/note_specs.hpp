#pragma once
// An annotation note of the document record's "notes": every key optional, a missing colour
// pale yellow; the position a pair [x, y], the popup rectangle a quad of two corners.

#include "codec/geometry_codec.hpp"
#include "doc/document_records.hpp"
#include "records/color_specs.hpp"

namespace format::codec {

template <> struct Blank<doc::Note> {
  static doc::Note make() {
    doc::Note note;
    note.color = {color::ColorMode::Rgb, {1, 1, 0.51f, 0}, 1};
    return note;
  }
};

template <> struct Spec<doc::Note> {
  using N = doc::Note;
  static constexpr auto value =
      record<N>("Note", opt("author", &N::author), opt("color", &N::color), opt("text", &N::text),
                as<PointPair>(opt("position", &N::position)), as<RectQuad>(opt("popup", &N::popup)),
                opt("open", &N::open), opt("modified", &N::modified));
};

} // namespace format::codec
