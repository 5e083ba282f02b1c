/*
 * Turns the JSON parameters of channel commands into channel references and indexes, and moves
 * channel pixels between tiled surfaces and flat float planes. A raw value goes through
 * parse_channel_ref, which picks a reader by JSON type; param_alpha_channel_index then narrows the
 * result to an existing alpha channel. read_plane and plane_to_surface use the same row order, so
 * a command can read a plane, change it and write it back. The functions at the end change view
 * state kept on the document entry and the engine, not the document's pixels.
 */
#include "channel_cmds/channel_refs.hpp"

#include "channel_cmds/channel_naming.hpp"
#include "channel_cmds/plane_bands.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_integer.hpp"

#include "base/ascii.hpp"
#include "doc/document.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace engine {
namespace {

using nlohmann::json;
using Kind = ChannelRef::Kind;

// Compares the whole text, so "mask 2" is not taken for "mask". Several spellings share a kind,
// and the index stays 0 because these kinds do not use it.
std::optional<ChannelRef> keyword_ref(std::string_view text) {
  struct Keyword {
    std::string_view word;
    Kind kind;
  };
  static constexpr std::array<Keyword, 10> keywords{{
      {"composite", Kind::Composite},
      {"merged", Kind::Composite},
      {"quickmask", Kind::QuickMask},
      {"quick mask", Kind::QuickMask},
      {"selection", Kind::Selection},
      {"transparency", Kind::Transparency},
      {"mask", Kind::LayerMask},
      {"layermask", Kind::LayerMask},
      {"vectormask", Kind::VectorMask},
      {"vector mask", Kind::VectorMask},
  }};
  for (const Keyword &keyword : keywords)
    if (base::ascii_iequals(text, keyword.word))
      return ChannelRef{keyword.kind, 0};
  return std::nullopt;
}

// The order of the tests settles name clashes. An alpha channel called "Mask", or named like one
// of the document's colour channels, is never reached by its name here and has to be given by
// index.
std::optional<ChannelRef> named_ref(std::string_view text, const doc::Document &document) {
  if (auto keyword = keyword_ref(text))
    return keyword;
  const ChannelNaming naming = naming_of(document.mode);
  if (base::ascii_iequals(text, naming.composite))
    return ChannelRef{Kind::Composite, 0};
  for (std::size_t i = 0; i < naming.colors.size(); ++i)
    if (base::ascii_iequals(text, naming.colors[i]))
      return ChannelRef{Kind::Color, i};
  // With duplicate alpha names the lowest index wins.
  for (std::size_t i = 0; i < document.channels.size(); ++i)
    if (document.channels[i].name == text)
      return ChannelRef{Kind::Alpha, i};
  return std::nullopt;
}

// "color" is tried before "alpha", and a key whose value is not a non-negative integer is passed
// over: {"color": -1, "alpha": 2} gives alpha 2. Neither index is checked against the document.
std::optional<ChannelRef> object_ref(const json &value) {
  if (const auto it = value.find("color"); it != value.end())
    if (const auto index = non_negative_integer(*it))
      return ChannelRef{Kind::Color, *index};
  if (const auto it = value.find("alpha"); it != value.end())
    if (const auto index = non_negative_integer(*it))
      return ChannelRef{Kind::Alpha, *index};
  return std::nullopt;
}

} // namespace

std::optional<ChannelRef> parse_channel_ref(const json &value, const doc::Document &document) {
  // A number that is not a non-negative integer fails the later type tests as well and ends as no
  // reference.
  if (value.is_number())
    if (const auto index = non_negative_integer(value))
      return ChannelRef{Kind::Alpha, *index};
  if (value.is_object())
    return object_ref(value);
  if (value.is_string())
    return named_ref(value.get_ref<const std::string &>(), document);
  return std::nullopt;
}

EngineResult<std::size_t> param_alpha_channel_index(const json &params,
                                                    const doc::Document &document,
                                                    std::string_view command) {
  const auto not_alpha = [&] {
    return std::unexpected(invalid_params_error(
        std::string(command), "`channel` must name an alpha channel (index or name)"));
  };
  // The key has to be known to exist before it is read below, because operator[] on a const json
  // object must not be given a missing key.
  if (!params.is_object() || !params.contains("channel"))
    return not_alpha();
  const auto ref = parse_channel_ref(params["channel"], document);
  if (!ref || ref->kind != Kind::Alpha)
    return not_alpha();
  // parse_channel_ref passes numeric indexes through unchecked, so this test is what lets callers
  // subscript document.channels with the result.
  if (ref->index >= document.channels.size())
    return std::unexpected(invalid_params_error(std::string(command),
                                                fmt::format("no alpha channel {} (document has {})",
                                                            ref->index, document.channels.size())));
  return static_cast<std::size_t>(ref->index);
}

EngineResult<std::size_t> param_document_index(const Engine &engine, const json &params) {
  const json *value = nullptr;
  if (params.is_object())
    if (const auto it = params.find("document"); it != params.end() && it->is_number())
      value = &*it;
  if (value) {
    const double number = value->get<double>();
    const double index = value->is_number_float() ? std::round(number) : number;
    if (std::isfinite(index) && index >= 0) {
      // The comparison is made in double, before the cast, because converting a value too large
      // for size_t would be undefined.
      if (index < static_cast<double>(engine.documents.size()))
        return static_cast<std::size_t>(index);
      // Integers are printed from the JSON itself, so large ones keep their exact digits; a
      // fraction is shown as rounded.
      return std::unexpected(EngineError::message(
          fmt::format("no open document {}",
                      value->is_number_float() ? fmt::format("{}", index) : value->dump())));
    }
  }
  // Has to come before the dereference below, which needs an active document.
  if (!active_entry(engine))
    return std::unexpected(EngineError::no_document());
  return *engine.active_document;
}

std::optional<doc::ChannelIndicates> parse_indicates(const json &value) {
  if (!value.is_string())
    return std::nullopt;
  const auto &text = value.get_ref<const std::string &>();
  if (text == "masked" || text == "maskedAreas")
    return doc::ChannelIndicates::MaskedAreas;
  if (text == "selected" || text == "selectedAreas")
    return doc::ChannelIndicates::SelectedAreas;
  return std::nullopt;
}

// Gaps are reused: with "Alpha 1" and "Alpha 3" present the answer is "Alpha 2". The loop ends
// because a document with n channels can block at most n candidates.
std::string next_channel_name(const doc::Document &document, std::string_view base) {
  for (std::size_t n = 1;; ++n) {
    std::string candidate = fmt::format("{} {}", base, n);
    const bool taken = std::any_of(document.channels.begin(), document.channels.end(),
                                   [&](const doc::Channel &c) { return c.name == candidate; });
    if (!taken)
      return candidate;
  }
}

std::vector<float> read_plane(const raster::Surface &surface, const geom::IntRect &rect) {
  if (rect.empty())
    return {};
  const std::size_t stride = surface.format.samples_per_pixel();
  // Both sides are widened before multiplying, so a large rectangle does not overflow int.
  const std::size_t count = std::size_t(rect.width()) * std::size_t(rect.height());
  std::vector<float> plane(count);
  if (stride == 1) {
    read_rect_in_bands(surface, rect, plane);
    return plane;
  }
  // Left unset here: the banded read clears and fills it on the pool.
  const std::unique_ptr<float[]> buffer(new float[count * stride]);
  const std::span<float> samples(buffer.get(), count * stride);
  read_rect_in_bands(surface, rect, samples);
  // Picks the first of each pixel's interleaved samples: with a stride of 4, pixel 2 comes from
  // sample 8. A band writes only its own range of the plane, so the bands need no locking.
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      plane[i] = samples[i * stride];
  });
  return plane;
}

raster::Surface plane_to_surface(const color::PixelFormat &format, const geom::IntRect &rect,
                                 std::span<const float> values) {
  raster::Surface surface = raster::new_surface(format);
  if (rect.empty())
    return surface;
  // Integer samples are clamped by their encoding already; only floats keep what they are given.
  if (format.sample != color::SampleFormat::F32) {
    raster::write_rect_f32_parallel(surface, rect, values);
    // Pruning matters to callers: combined_selection takes a surface left without tiles to mean
    // that nothing is selected.
    raster::prune_default_tiles(surface);
    return surface;
  }
  // The input span is read-only, so the clamped values need a buffer of their own; 1.25 becomes 1
  // and -0.1 becomes 0.
  const std::unique_ptr<float[]> buffer(new float[values.size()]);
  const std::span<float> clamped(buffer.get(), values.size());
  for_pixel_bands(values.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      clamped[i] = std::clamp(values[i], 0.0f, 1.0f);
  });
  raster::write_rect_f32_parallel(surface, rect, clamped);
  raster::prune_default_tiles(surface);
  return surface;
}

color::PixelFormat channel_format(const doc::Document &document) noexcept {
  return {color::ColorMode::Grayscale, document.depth, false};
}

doc::Channel new_alpha_channel(std::string name, raster::Surface surface) {
  doc::Channel channel;
  channel.name = std::move(name);
  channel.surface = std::move(surface);
  channel.color = color::Color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  channel.opacity = 0.5f;
  channel.indicates = doc::ChannelIndicates::MaskedAreas;
  return channel;
}

namespace {

// The byte length of the white-space character at the front of `text`, or 0.
std::size_t space_at_front(std::string_view text) {
  if (text.empty())
    return 0;
  const auto c = static_cast<unsigned char>(text[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r'))
    return 1;
  // Each entry takes two or three bytes in UTF-8, which is why space_at_back looks at no more than
  // three. A longer entry here would need a larger limit there.
  static constexpr std::array<std::string_view, 19> spaces{
      "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
      "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (std::string_view s : spaces)
    if (text.starts_with(s))
      return s.size();
  return 0;
}

// Tries the last one, two and three bytes, and requires the space found to fill the whole suffix.
// In "a b" the two-byte suffix " b" starts with a space of length 1, not 2, so nothing is cut.
std::size_t space_at_back(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
    if (space_at_front(text.substr(text.size() - n)) == n)
      return n;
  return 0;
}

} // namespace

// Removes one character per pass until neither end has a space. Text made only of spaces becomes
// empty, which given_name treats as no name.
std::string trim_space(std::string_view text) {
  while (const std::size_t n = space_at_front(text))
    text.remove_prefix(n);
  while (const std::size_t n = space_at_back(text))
    text.remove_suffix(n);
  return std::string(text);
}

void note_view_change(DocumentEntry &entry) {
  // Has to be read before the revision moves on. With both numbers at 7 they both become 8 and the
  // document stays unmodified; with revision 7 and clean revision 5 only the revision changes, and
  // it stays modified.
  const bool clean = entry.revision == entry.clean_revision;
  ++entry.revision;
  if (clean)
    entry.clean_revision = entry.revision;
  entry.changed_region = ChangedRegion{};
}

namespace {

// Sets the visibility flags to match the target. For three colour channels and colour index 1 the
// hidden flags become true, false, true; an alpha target hides all colours and shows just that
// channel. The index tests keep the writes inside the lists when a target is out of range.
void show_for_target(DocumentEntry &entry, const ChannelTarget &target) {
  const std::uint32_t colors = color_channel_count(*entry.state);
  using TK = ChannelTarget::Kind;
  switch (target.kind) {
  case TK::Composite:
    entry.hidden_color_channels.clear();
    entry.shown_alpha_channels.clear();
    break;
  case TK::Color:
    entry.hidden_color_channels.assign(colors, true);
    if (target.index < colors)
      entry.hidden_color_channels[target.index] = false;
    entry.shown_alpha_channels.clear();
    break;
  case TK::Alpha:
    entry.hidden_color_channels.assign(colors, true);
    entry.shown_alpha_channels.assign(entry.state->channels.size(), false);
    if (target.index < entry.shown_alpha_channels.size())
      entry.shown_alpha_channels[target.index] = true;
    break;
  // Mask targets bring the colours back but leave the shown alpha channels as they were.
  case TK::LayerMask:
  case TK::VectorMask:
    entry.hidden_color_channels.clear();
    break;
  }
}

} // namespace

// The target is stored and the flag lists are sized for it before revalidate_targets runs, and the
// revision is raised last. The colour exchange below happens even when no document is open.
void set_channel_target(Engine &engine, ChannelTarget target) {
  if (DocumentEntry *entry = active_entry(engine)) {
    entry->channel_target = target;
    show_for_target(*entry, target);
    revalidate_targets(*entry);
    note_view_change(*entry);
  }
  const bool mask = target.kind == ChannelTarget::Kind::LayerMask;
  // Comparing with the stored state makes the exchange happen once per change. Choosing the layer
  // mask twice swaps once; a second swap would bring the ordinary colours back while the mask is
  // still targeted. A vector mask does not count as a mask here.
  if (mask != engine.mask_colours_active) {
    engine.mask_colours_active = mask;
    std::swap(engine.foreground, engine.other_colours[0]);
    std::swap(engine.background, engine.other_colours[1]);
  }
}

} // namespace engine
