/*
 * Builds a PSD or PSB file structure in memory from a document. The container type is settled
 * first, then layer ids, layer records, the merged image with its extra channels, and last the
 * resources and global blocks that describe them. A shared export context carries formats, ids,
 * records and warnings from step to step, so the steps depend on their order. Cancellation is
 * checked after the layer records and again after the merged image, and running out of memory
 * becomes an ordinary error.
 */
#include "io/psd_write.hpp"

#include "psd_export_context.hpp"
#include "psd_export_resources.hpp"
#include "psd_layer_records.hpp"
#include "psd_merged_planes.hpp"
#include "psd_size_estimate.hpp"

#include "io/psd_channel_planes.hpp"

#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"
#include "compose/render_context_state.hpp"
#include "compose/render_driver.hpp"
#include "doc/layer_tree.hpp"
#include "pixel/sample_encoding.hpp"
#include "psd/psd_compression.hpp"
#include "psd/psd_hdr_mode_data.hpp"
#include "psd/psd_layer_info.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <new>

namespace io {
namespace {

// Applies to width and height separately. A side of exactly 30000 still fits a PSD.
constexpr std::uint32_t kPsdSideLimit = 30000;
// Counts colour, transparency and extra channels together.
constexpr std::size_t kMaxMergedChannels = 56;

// PSD has no colour table or duotone data here: documents are written in the mode the
// compositor works them in (Bitmap and Duotone as Grayscale, Indexed and Multichannel as RGB).
color::ColorMode export_mode(color::ColorMode mode) { return compose::pattern_mode_for(mode); }

// Expects a mode that has already been through export_mode, so the default branch stands for RGB.
psd::PsdColorMode container_mode(color::ColorMode mode) {
  using Kind = psd::PsdColorMode::Kind;
  switch (mode) {
  case color::ColorMode::Grayscale:
    return psd::PsdColorMode::of(Kind::Grayscale);
  case color::ColorMode::Cmyk:
    return psd::PsdColorMode::of(Kind::Cmyk);
  case color::ColorMode::Lab:
    return psd::PsdColorMode::of(Kind::Lab);
  default:
    return psd::PsdColorMode::of(Kind::Rgb);
  }
}

std::uint16_t depth_bits(color::SampleFormat sample) {
  return static_cast<std::uint16_t>(color::sample_bytes(sample) * 8);
}

// Every pixel of the rectangle at full alpha, read a band of rows at a time.
bool surface_fully_opaque(const raster::Surface &surface, const geom::IntRect &rect) {
  const color::PixelFormat &format = surface.format;
  if (!format.alpha)
    return true;
  // Reading in bands keeps at most 64 rows in memory, and the first pixel that isn't opaque ends
  // the scan early.
  constexpr std::int32_t kBandRows = 64;
  const std::size_t pixel = format.bytes_per_pixel();
  // Byte offset of the alpha sample within a pixel. For 16-bit RGBA it is 6, and the loop then
  // moves on by 8 bytes per pixel.
  const std::size_t offset = format.alpha_index() * format.bytes_per_sample();
  for (std::int32_t y = rect.y0; y < rect.y1; y += kBandRows) {
    const geom::IntRect band{rect.x0, y, rect.x1, std::min(rect.y1, y + kBandRows)};
    const std::vector<std::uint8_t> bytes = raster::read_rect_bytes(surface, band);
    for (std::size_t at = offset; at < bytes.size(); at += pixel)
      if (color::sample_to_f32(std::span(bytes).subspan(at, format.bytes_per_sample()),
                               format.sample, 0) < 1.0F)
        return false;
  }
  return true;
}

// Holds only for an unmasked, unclipped raster layer with normal blending, full opacity, and both
// transparency and position locked, whose content covers the canvas exactly. The cheap property
// tests come first, then the bounds, and the scan of every pixel runs only when all else has
// passed.
bool is_background(const doc::Document &document, const doc::Layer &layer) {
  const auto *raster = std::get_if<doc::RasterContent>(&layer.content);
  if (!raster || !layer.locks.transparency || !layer.locks.position || layer.clipped ||
      layer.mask || layer.vector_mask || layer.opacity < 1 || layer.fill_opacity < 1 ||
      layer.blend != doc::BlendMode::Normal || document.size.width == 0 ||
      document.size.height == 0)
    return false;
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (raster::content_bounds(raster->surface) != canvas)
    return false;
  return surface_fully_opaque(raster->surface, canvas);
}

// Kept PSD ids first (the first layer in document order wins a clash), then the smallest free.
void assign_psd_ids(PsdExportContext &context, const std::vector<const doc::Layer *> &layers) {
  // Zero counts as no id. The insertion fails for an id already taken, which leaves the later
  // layer for the second pass.
  for (const doc::Layer *layer : layers)
    if (layer->psd_id && *layer->psd_id != 0 && context.used_ids.insert(*layer->psd_id).second)
      context.psd_ids[layer->id] = *layer->psd_id;
  // Runs after all kept ids are known, so a fresh id can't take one that a later layer brings
  // along. Layers with ids 5, none and 5 end up with 5, 1 and 2.
  std::uint32_t next = 1;
  for (const doc::Layer *layer : layers) {
    if (context.psd_ids.contains(layer->id))
      continue;
    while (context.used_ids.contains(next))
      ++next;
    context.used_ids.insert(next);
    context.psd_ids[layer->id] = next;
  }
  // The set is ordered, so its last element is the highest id in use, and any id above this
  // counter is free.
  context.id_counter = context.used_ids.empty() ? 0 : *context.used_ids.rbegin();
}

// The planes are ordered as colour, then transparency if present, then extra channels. `channels`
// must match the number of planes at every step, because it also gives the index of the next one.
struct Merged {
  std::vector<std::uint8_t> planes; // C planes back to back
  std::size_t channels = 0;
  bool transparency = false;
  // False when the planes are a white placeholder rather than a rendering. The image resources are
  // told so.
  bool real = true;
  std::vector<std::string> extra_names;
  // Zero-based index of the quick mask's plane among all merged planes, empty when it wasn't
  // written.
  std::optional<std::uint16_t> quick_mask_channel;
  // Borrowed from the document in the same order as `extra_names`, so the document must outlive
  // this struct.
  std::vector<const doc::Channel *> extras;
};

// Produces colour planes only, without transparency, so the caller's channel count stays at the
// colour channels.
std::vector<std::uint8_t> white_placeholder(const PsdExportContext &context,
                                            const doc::Document &document) {
  // Room for four colour values and alpha, the widest layer format used here.
  std::array<float, 5> white{1, 1, 1, 1, 1};
  // The conversion of white may need the document's CMYK transform, which is installed for this
  // thread only while the callback runs.
  color::with_thread_cmyk_transform(compose::document_color_context(document), [&] {
    color::rgb_to_pixel_values_into(context.layer_format, {1, 1, 1, 1}, white.data());
  });
  const std::size_t pixels = std::size_t{document.size.width} * document.size.height;
  std::vector<std::uint8_t> out;
  const color::SampleFormat sample = context.layer_format.sample;
  for (std::size_t i = 0; i < context.colour_channels; ++i) {
    // CMYK samples are stored inverted, so an ink value of 0 is written as 1.
    float v = context.cmyk ? 1 - white[i] : white[i];
    // Moves 16-bit Lab a and b from the document's neutral to the file's: 128/255, or 32896 as a
    // 16-bit sample, becomes 32768.
    if (context.layer_format.mode == color::ColorMode::Lab && sample == color::SampleFormat::U16 &&
        (i == 1 || i == 2))
      v *= 256.0F / 257.0F;
    // The plane is uniform, so one sample is encoded and its bytes are repeated for each pixel.
    std::vector<std::uint8_t> one;
    push_psd_sample(v, sample, one);
    const std::size_t start = out.size();
    out.resize(start + pixels * one.size());
    for (std::size_t at = start; at < out.size(); at += one.size())
      std::copy(one.begin(), one.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

void append_extra_channels(PsdExportContext &context, const doc::Document &document,
                           Merged &merged) {
  // What the colour and transparency planes leave free. RGB with transparency uses 4, so 52 extra
  // channels fit.
  const std::size_t room = kMaxMergedChannels - merged.channels;
  std::vector<const doc::Channel *> extras;
  for (const doc::Channel &channel : document.channels)
    extras.push_back(&channel);
  if (extras.size() > room) {
    extras.resize(room);
    context.warnings.push_back(
        fmt::format("only {} alpha channels fit in PSD; the rest were dropped", room));
  }
  // Comes after the alpha channels have been cut to fit, so they take precedence and the quick
  // mask gets a place only if one is left.
  if (document.quick_mask) {
    if (extras.size() < room)
      extras.push_back(&*document.quick_mask);
    else
      context.warnings.push_back(
          "Quick Mask was dropped because the PSD channel limit was reached");
  }
  // Extra channels are never inverted, even in a CMYK file where the colour planes are.
  const bool no_invert[1] = {false};
  for (const doc::Channel *channel : extras) {
    // Recognised by address, as the list holds plain pointers. The index is taken before the count
    // goes up: RGB with transparency and two alpha channels puts the quick mask at 6.
    if (document.quick_mask && channel == &*document.quick_mask)
      merged.quick_mask_channel = static_cast<std::uint16_t>(merged.channels);
    const raster::Surface &surface =
        channel->surface.format == context.mask_format
            ? channel->surface
            : raster::convert_pixel_format(channel->surface, context.mask_format);
    const std::vector<std::uint8_t> bytes = raster::read_rect_bytes(surface, context.canvas);
    auto planes = surface_to_planes_parallel(bytes, 1, context.mask_format.sample, no_invert);
    merged.planes.insert(merged.planes.end(), planes[0].begin(), planes[0].end());
    merged.extra_names.push_back(channel->name);
    merged.extras.push_back(channel);
    ++merged.channels;
  }
}

Merged merged_image(PsdExportContext &context, const doc::Document &document,
                    const PsdWriteOptions &options, const ProgressToken &progress,
                    std::size_t layer_count) {
  Merged merged;
  merged.channels = context.colour_channels;
  // The placeholder is allowed only when layer records exist. Without them the merged image is the
  // file's only picture, so it is rendered whatever the option says.
  if (!options.maximize_compatibility && !context.records.empty()) {
    merged.planes = white_placeholder(context, document);
    merged.real = false;
  } else {
    // The layer walk has used layer_count of layer_count + 2 progress steps. With 8 layers it ends
    // at 0.8, and rendering covers 0.8 to 0.96.
    const float s = static_cast<float>(layer_count) / static_cast<float>(layer_count + 2);
    MergedPlanes planes =
        render_merged_planes(document, context.layer_format, context.cmyk, options.white_matte,
                             progress.sub_range(s, s + 0.8F * (1 - s)));
    // When the matted rendering reports partial alpha but asks for no alpha plane, the image is
    // rendered again without the matte. That pass keeps the cancel check but reports no progress,
    // so the bar doesn't jump back.
    if (!planes.needs_alpha && options.white_matte && planes.partial_alpha)
      planes = render_merged_planes(document, context.layer_format, context.cmyk, false,
                                    ProgressToken{progress.cancel, {}});
    merged.transparency = planes.needs_alpha;
    const std::size_t plane_bytes = std::size_t{document.size.width} * document.size.height *
                                    context.layer_format.bytes_per_sample();
    // Cuts the data to the colour planes when transparency isn't written. A leftover plane would
    // shift each extra channel appended after it.
    if (!merged.transparency)
      planes.data.resize(context.colour_channels * plane_bytes);
    merged.planes = std::move(planes.data);
    merged.channels += merged.transparency ? 1 : 0;
  }
  // Has to come last, since the extra channels are numbered from the planes already present.
  append_extra_channels(context, document, merged);
  return merged;
}

// The layout is built from the merged channel count, so all extra channels must have been appended
// before this call.
psd::MergedImageData encode_merged(const PsdExportContext &context, const doc::Document &document,
                                   const PsdWriteOptions &options, const Merged &merged) {
  const color::SampleFormat sample = context.layer_format.sample;
  // 32-bit float data ignores the chosen compression and uses code 0, which is raw.
  const std::uint16_t code = sample == color::SampleFormat::F32 ? 0 : options.merged_compression;
  const psd::ChannelLayout layout{merged.channels, document.size.width, document.size.height,
                                  depth_bits(sample), context.psb};
  // Tries the requested compression first and falls back to raw. If both attempts fail, the planes
  // are returned as they stand, marked raw.
  for (const std::uint16_t attempt : {code, std::uint16_t{0}}) {
    const psd::Compression compression = psd::Compression::from_code(attempt);
    if (auto data = psd::packbits_encode_parallel(compression, merged.planes, layout))
      return {compression, std::move(*data)};
  }
  return {psd::Compression::of(psd::Compression::Kind::Raw), merged.planes};
}

// Takes the records out of the context, leaving it without any, and needs the header depth and
// global blocks to be set already. With no records the file gets no layer info.
void place_layer_info(psd::PsdFile &file, PsdExportContext &context, bool merged_alpha) {
  if (context.records.empty())
    return;
  psd::LayerInfo info{std::move(context.records), std::nullopt, merged_alpha};
  // At 8 bits the layer info stays in its usual section, padded to a multiple of 4. If padding
  // fails, it is left unset.
  if (file.header.depth == 8) {
    if (auto padded = psd::pad_layer_info(info, file.header.is_psb, 4); !padded)
      info.padding.reset();
  } else {
    // Deeper files keep their layers in an Lr16 or Lr32 block among the global blocks. It goes
    // right after the last Mt16, Mt32 or Mtrn block, or first if there is none: with Mt16 second
    // of three blocks, the position is 2.
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < file.global_blocks.size(); ++i) {
      const psd::FourCC &key = file.global_blocks[i].key;
      if (key == psd::fourcc("Mt16") || key == psd::fourcc("Mt32") || key == psd::fourcc("Mtrn"))
        position = i + 1;
    }
    file.layer_info_block = psd::LayerInfoBlock{
        position, psd::fourcc("8BIM"),
        file.header.depth == 16 ? psd::fourcc("Lr16") : psd::fourcc("Lr32"), std::nullopt};
  }
  file.layer_info = std::move(info);
}

bool decide_psb(const doc::Document &document, const PsdWriteOptions &options,
                std::vector<std::string> &warnings) {
  const bool big = document.size.width > kPsdSideLimit || document.size.height > kPsdSideLimit;
  // The estimate walks the whole document, so it is made only when the side lengths and options
  // haven't settled the answer.
  const bool estimated = !big && !options.large_format && options.automatic_large_format &&
                         exceeds_psd_size_estimate(document);
  // No warning is added when the caller asked for the large format, since the result is then what
  // was requested.
  if (big && !options.large_format)
    warnings.push_back("document exceeds 30000 px; written as PSB");
  else if (estimated)
    warnings.push_back("estimated encoded size exceeds 2 GB; written as PSB");
  return big || estimated || options.large_format;
}

std::expected<PsdWriteResult, IoError> build_psd(const doc::Document &document,
                                                 const PsdWriteOptions &options,
                                                 const ProgressToken &progress) {
  const color::ColorMode mode = export_mode(document.mode);
  PsdExportContext context;
  context.document = &document;
  context.psb = decide_psb(document, options, context.warnings);
  // Layers are exported with alpha whatever the document, while masks and extra channels use one
  // grey channel at the same depth.
  context.layer_format = {mode, document.depth, true};
  context.mask_format = {color::ColorMode::Grayscale, document.depth, false};
  context.colour_channels = color::channel_count(mode);
  context.canvas = doc::canvas_rect(document);
  context.cmyk = mode == color::ColorMode::Cmyk;
  // Only the first layer in the list, the bottom one, can become the background.
  if (!document.layers.empty() && is_background(document, document.layers.front()))
    context.background_layer = document.layers.front().id;
  std::vector<const doc::Layer *> flattened;
  for (const doc::FlatEntry &entry : doc::flatten_layers(document))
    flattened.push_back(entry.layer);
  // Ids must be settled for the whole tree before any record is exported.
  assign_psd_ids(context, flattened);
  if (mode != document.mode)
    context.warnings.push_back(fmt::format("{} document written as {}",
                                           color::name_of(document.mode), color::name_of(mode)));

  // Two steps beyond the layers are kept for the merged image and the finish. merged_image divides
  // by the same total, so the two must change together.
  ExportProgress walk{0, static_cast<float>(flattened.size() + 2), &progress};
  color::with_thread_cmyk_transform(context.cmyk ? compose::document_color_context(document)
                                                 : nullptr,
                                    [&] { export_layer_records(context, document.layers, walk); });
  // Stops here so that a cancelled export doesn't go on to render the merged image.
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());

  const Merged merged = merged_image(context, document, options, progress, flattened.size());
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());

  psd::PsdFile file;
  file.header.is_psb = context.psb;
  // Counts transparency and extra channels as well as colour: RGB with transparency and two alpha
  // channels gives 6. The 56-channel cap keeps it within 16 bits.
  file.header.channels = static_cast<std::uint16_t>(merged.channels);
  file.header.width = document.size.width;
  file.header.height = document.size.height;
  file.header.depth = depth_bits(document.depth);
  file.header.color_mode = container_mode(mode);
  if (document.depth == color::SampleFormat::F32)
    file.color_mode_data = psd::hdr_color_mode_data();
  file.merged_image = encode_merged(context, document, options, merged);
  ResourceFacts facts;
  // Names follow the plane order after the colour channels, so transparency has to be listed
  // before the extra channels.
  if (merged.transparency)
    facts.channel_names.push_back("Transparency");
  facts.channel_names.insert(facts.channel_names.end(), merged.extra_names.begin(),
                             merged.extra_names.end());
  facts.has_real_merged_data = merged.real;
  facts.quick_mask_channel = merged.quick_mask_channel;
  facts.extra_channels = merged.extras;
  facts.transparency = merged.transparency;
  file.image_resources = export_image_resources(document, facts);
  file.global_blocks = export_global_blocks(document);
  // Read before place_layer_info, which moves the records away and would make this false.
  const bool has_records = !context.records.empty();
  place_layer_info(file, context, merged.transparency);
  // Global blocks come after the global mask info in the file, so an empty one is written whenever
  // records or blocks exist.
  if (has_records || !file.global_blocks.empty())
    file.global_mask_info = psd::Bytes{};
  progress.report(1.0F);
  return PsdWriteResult{std::move(file), std::move(context.warnings)};
}

} // namespace

std::expected<PsdWriteResult, IoError> write_psd(const doc::Document &document,
                                                 const PsdWriteOptions &options,
                                                 const ProgressToken &progress) {
  // Large canvases can exhaust memory at almost any step, so the whole build is covered. Other
  // exceptions pass through to the caller.
  try {
    return build_psd(document, options, progress);
  } catch (const std::bad_alloc &) {
    return std::unexpected(
        IoError{IoError::Kind::Psd,
                fmt::format("not enough memory for a {} x {} PSD file; nothing was saved",
                            document.size.width, document.size.height)});
  }
}

} // namespace io
