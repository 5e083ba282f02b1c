/*
 * Chooses which channels of a flat OpenEXR part form an image and turns them into an interleaved
 * FlatImage. Both decoders first go through headers_for_part, which applies the limits and refuses
 * deep files, and only then read pixels. After that decode_exr_part lets image_channels choose by
 * channel name, while read_exr_layers uses the names the caller gives. Both end in interleave and
 * finished. Channels are passed around as indexes into the part's channel list, so the channel and
 * sample lists must stay in the same order.
 */
#include "codecs/exr_read.hpp"

#include "exr_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

namespace codecs {
namespace {

// The position of a letter in this string is used directly as an index into ChannelGroup::slot, so
// the string and the Slot enum must keep the same order.
constexpr std::string_view kSlots = "RGBAY";
enum Slot { R, G, B, A, Y };

// Channels that share a prefix, kept as indexes into the part's channel list. An empty slot means
// the group has no channel with that letter.
struct ChannelGroup {
  std::array<std::optional<std::size_t>, 5> slot;

  // The channels of the image this group gives, in slot order, and its layout.
  std::optional<std::pair<ChannelLayout, std::vector<std::size_t>>> image() const {
    // A full colour set wins over Y when a group has both. An incomplete set such as R and G alone
    // gives no image unless Y is present.
    if (slot[R] && slot[G] && slot[B]) {
      if (slot[A])
        return std::pair{ChannelLayout::Rgba, std::vector{*slot[R], *slot[G], *slot[B], *slot[A]}};
      return std::pair{ChannelLayout::Rgb, std::vector{*slot[R], *slot[G], *slot[B]}};
    }
    if (slot[Y]) {
      if (slot[A])
        return std::pair{ChannelLayout::GrayA, std::vector{*slot[Y], *slot[A]}};
      return std::pair{ChannelLayout::Gray, std::vector{*slot[Y]}};
    }
    return std::nullopt;
  }
};

// Ordered by prefix bytes, so the base layer (empty prefix) comes first.
std::map<std::string, ChannelGroup> channel_groups(const std::vector<ExrChannelInfo> &channels) {
  std::map<std::string, ChannelGroup> groups;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::string &name = channels[i].name;
    const auto dot = name.rfind('.');
    std::string prefix;
    std::string_view suffix = name;
    // "diffuse.R" splits into prefix "diffuse" and suffix "R", and with several dots the last one
    // counts. A name that starts with its only dot or ends with a dot is left whole, so it is too
    // long to match a slot and gets skipped.
    if (dot != std::string::npos && dot != 0 && dot + 1 != name.size()) {
      prefix = name.substr(0, dot);
      suffix = std::string_view(name).substr(dot + 1);
    }
    if (suffix.size() != 1)
      continue;
    const auto slot = kSlots.find(suffix[0]);
    if (slot == std::string_view::npos)
      continue;
    auto &target = groups[prefix].slot[slot];
    // If two channels claim the same slot, the earlier one in the list keeps it.
    if (!target)
      target = i;
  }
  return groups;
}

using ChosenChannels = std::pair<ChannelLayout, std::vector<std::size_t>>;

// The channels a flat decode of a part reads: the group with the most channels that gives an
// image (a full R, G, B set or Y), else a lone channel of any name as grey. The decoder and the
// size probe both ask this, so the probe accepts exactly the parts that decode.
std::optional<ChosenChannels> image_channels(const std::vector<ExrChannelInfo> &channels) {
  std::optional<ChosenChannels> best;
  for (const auto &[prefix, group] : channel_groups(channels))
    if (auto image = group.image(); image && (!best || image->second.size() > best->second.size()))
      best = std::move(image);
  if (!best && channels.size() == 1)
    best = ChosenChannels{ChannelLayout::Gray, {0}};
  return best;
}

CodecError count_mismatch() {
  return detail::exr_malformed(
      "channel sample count mismatch (subsampled channels are unsupported)");
}

// Merges the chosen planes into one float array, in the order of chosen, and lets
// flat_image_from_f32 produce the target sample type.
CodecResult<FlatImage> interleave(const ExrPartPixels &pixels, ChannelLayout layout,
                                  const std::vector<std::size_t> &chosen, bool half) {
  const std::size_t count = std::size_t{pixels.width} * pixels.height;
  // The pixel reader leaves the samples of a subsampled channel empty, so such a channel is caught
  // here before the copy indexes into it.
  for (std::size_t c : chosen)
    if (pixels.samples[c].size() != count)
      return fail(count_mismatch());
  std::vector<float> values(count * chosen.size());
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const std::vector<float> &plane = pixels.samples[chosen[k]];
    // Channel k of pixel i lands at i * channels + k: with three channels, blue of pixel 5 goes to
    // index 17.
    for (std::size_t i = 0; i < count; ++i)
      values[i * chosen.size() + k] = plane[i];
  }
  return flat_image_from_f32(pixels.width, pixels.height, layout,
                             half ? SampleType::F16 : SampleType::F32, values);
}

// One chosen channel stored as anything but half makes the whole image F32, so no channel loses
// precision.
bool all_half(const ExrPartPixels &pixels, const std::vector<std::size_t> &channels) {
  return std::all_of(channels.begin(), channels.end(),
                     [&](std::size_t c) { return pixels.channels[c].sample == SampleType::F16; });
}

// Must run before read_exr_part_pixels, which takes no limits and sizes its buffers from the
// file's own data window.
CodecResult<ExrHeaders> headers_for_part(Bytes bytes, std::size_t part,
                                         const DecodeLimits &limits) {
  auto headers = read_exr_headers(bytes, limits);
  if (!headers)
    return headers;
  if (headers->deep)
    return fail(detail::exr_unsupported("this file has deep parts; the deep decoder composites "
                                        "those (mixing flat and deep parts is not supported)"));
  if (part >= headers->parts.size())
    return fail(detail::exr_malformed(
        fmt::format("part index {} is out of range ({} parts)", part, headers->parts.size())));
  return headers;
}

CodecResult<FlatImage> finished(CodecResult<FlatImage> image, const DecodeLimits &limits) {
  if (!image)
    return image;
  return finish_decoded_image(std::move(*image), 1, limits);
}

} // namespace

// Unlike channel_groups, this cuts at the last dot wherever it stands, so a name that ends with a
// dot gives an empty string.
std::string exr_channel_short_name(std::string_view channel) {
  const auto dot = channel.rfind('.');
  return std::string(dot == std::string_view::npos ? channel : channel.substr(dot + 1));
}

// The score is the number of channels a flat decode would use, from 1 to 4, or 0 if the part gives
// no image.
unsigned exr_part_score(const ExrPartInfo &part) {
  const auto chosen = image_channels(part.channels);
  return chosen ? static_cast<unsigned>(chosen->second.size()) : 0;
}

std::size_t pick_exr_part(const ExrHeaders &headers) {
  std::size_t best = 0;
  unsigned best_score = 0;
  // Only a higher score replaces the current best, so the earliest of equal parts wins. If no part
  // scores, the answer is index 0, and the decode then reports the reason.
  for (std::size_t i = 0; i < headers.parts.size(); ++i)
    if (const unsigned score = exr_part_score(headers.parts[i]); score > best_score) {
      best = i;
      best_score = score;
    }
  return best;
}

CodecResult<FlatImage> exr_part_to_image(const ExrPartPixels &pixels) {
  const auto best = image_channels(pixels.channels);
  if (!best)
    return fail(detail::exr_unsupported("no R/G/B or Y channels"));
  return interleave(pixels, best->first, best->second, all_half(pixels, best->second));
}

CodecResult<FlatImage> decode_exr_part(Bytes bytes, std::size_t part, const DecodeLimits &limits) {
  if (auto headers = headers_for_part(bytes, part, limits); !headers)
    return fail(headers.error());
  auto pixels = read_exr_part_pixels(bytes, part);
  if (!pixels)
    return fail(pixels.error());
  return finished(exr_part_to_image(*pixels), limits);
}

CodecResult<FlatImage> read_exr_layers(Bytes bytes, std::size_t part,
                                       const std::vector<std::string> &names,
                                       const DecodeLimits &limits) {
  if (auto headers = headers_for_part(bytes, part, limits); !headers)
    return fail(headers.error());
  auto pixels = read_exr_part_pixels(bytes, part);
  if (!pixels)
    return fail(pixels.error());
  const std::size_t count = std::size_t{pixels->width} * pixels->height;
  std::vector<std::size_t> selection;
  for (const std::string &name : names) {
    // Names are compared in full, prefix included, with the UTF-8 form of the channel names. One
    // unknown name fails the whole request.
    const auto it = std::find_if(pixels->channels.begin(), pixels->channels.end(),
                                 [&](const ExrChannelInfo &c) { return c.name == name; });
    if (it == pixels->channels.end())
      return fail(detail::exr_malformed(fmt::format("the part has no channel {}", name)));
    const auto index = static_cast<std::size_t>(it - pixels->channels.begin());
    if (pixels->samples[index].size() != count)
      return fail(count_mismatch());
    selection.push_back(index);
  }
  // Searches the named channels in the caller's order by their last name component. Prefixes are
  // ignored here, so "a.R", "b.G" and "c.B" together make an RGB image.
  const auto first_with = [&](std::string_view s) -> std::optional<std::size_t> {
    for (std::size_t c : selection)
      if (exr_channel_short_name(pixels->channels[c].name) == s)
        return c;
    return std::nullopt;
  };
  const auto r = first_with("R"), g = first_with("G"), b = first_with("B"), a = first_with("A"),
             y = first_with("Y");
  std::pair<ChannelLayout, std::vector<std::size_t>> chosen;
  if (r && g && b)
    chosen = a ? std::pair{ChannelLayout::Rgba, std::vector{*r, *g, *b, *a}}
               : std::pair{ChannelLayout::Rgb, std::vector{*r, *g, *b}};
  else if (y)
    chosen = a ? std::pair{ChannelLayout::GrayA, std::vector{*y, *a}}
               : std::pair{ChannelLayout::Gray, std::vector{*y}};
  else if (names.size() == 1)
    chosen = {ChannelLayout::Gray, selection};
  else
    return fail(detail::exr_unsupported("the named channels are no R/G/B or Y set"));
  // The half test covers all named channels, including those the chosen layout does not use.
  return finished(interleave(*pixels, chosen.first, chosen.second, all_half(*pixels, selection)),
                  limits);
}

} // namespace codecs
