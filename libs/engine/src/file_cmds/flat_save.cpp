#include "file_cmds/flat_save.hpp"

#include "engine/flat_layout.hpp"
#include "engine/flat_opacity.hpp"
#include "engine/save_options_params.hpp"
#include "layer_cmds/structure_support.hpp"

#include "cms/profile_writer.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"
#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine::file_cmds {

namespace {

// A TGA holds alpha at 32 bits only: 24 drops it, and without a choice an opaque image has none.
void choose_tga_alpha(codecs::FlatImage &image, std::optional<std::uint8_t> tga_bits) {
  if (!codecs::has_alpha(image.layout))
    return;
  const bool keep = tga_bits ? *tga_bits == 32 : !engine::fully_opaque(image);
  if (!keep)
    image =
        codecs::convert_flat_image(image, codecs::without_alpha(image.layout), image.sample_type);
}

} // namespace

EngineResult<std::vector<std::uint8_t>> encode_flat_document(const doc::Document &document,
                                                             std::string_view format_or_path,
                                                             const FlatSaveOptions &options) {
  const std::uint8_t code = codecs::format_from_path(format_or_path);
  if (code == codecs::kUnknownFormat)
    return std::unexpected(EngineError::message(fmt::format(
        "cannot save `{}`: its extension names no format this build writes", format_or_path)));
  const geom::IntRect canvas = doc::canvas_rect(document);
  const color::PixelFormat format = layer_cmds::layer_pixel_format(document);
  const raster::Surface flat = compose::flatten_to_surface(document, canvas, format);
  auto image = codecs::new_flat_image(
      document.size.width, document.size.height, flat_channel_layout(format.mode),
      {flat_sample_type(format.sample), raster::read_rect_bytes(flat, canvas)});
  if (!image)
    return std::unexpected(EngineError::message(image.error().display()));
  if (document.icc_profile)
    image->icc = *cms::profile_icc_bytes(*document.icc_profile);
  const auto file_format = static_cast<codecs::ImageFormat>(code);
  if (file_format == codecs::ImageFormat::Tga)
    choose_tga_alpha(*image, options.tga_bits);
  auto bytes = codecs::save_image(*image, file_format, options.codec);
  if (!bytes)
    return std::unexpected(EngineError::message(bytes.error().display()));
  return std::move(*bytes);
}

std::uint8_t encoder_quality(double quality_0_to_12) {
  const double q = std::clamp(quality_0_to_12, 0.0, 12.0);
  return static_cast<std::uint8_t>(std::lround(q / 12 * 99 + 1));
}

EngineResult<FlatSaveOptions> flat_save_options(const nlohmann::json &params,
                                                std::string_view command_id) {
  auto parsed = parse_save_options(params, command_id);
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  FlatSaveOptions options;
  if (parsed->quality) {
    options.codec.jpeg_quality = options.codec.webp_quality = encoder_quality(*parsed->quality);
    options.codec.webp_lossless = false;
  }
  if (parsed->dpx_bits)
    options.codec.dpx_bits = dpx_codec_bits(*parsed->dpx_bits);
  options.tga_bits = parsed->tga_bits;
  return options;
}

} // namespace engine::file_cmds
