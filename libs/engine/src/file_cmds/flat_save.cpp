#include "file_cmds/flat_save.hpp"

#include "engine/flat_layout.hpp"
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

EngineResult<std::vector<std::uint8_t>> encode_flat_document(const doc::Document &document,
                                                             std::string_view format_or_path,
                                                             const codecs::SaveOptions &options) {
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
  auto bytes = codecs::save_image(*image, static_cast<codecs::ImageFormat>(code), options);
  if (!bytes)
    return std::unexpected(EngineError::message(bytes.error().display()));
  return std::move(*bytes);
}

std::uint8_t encoder_quality(double quality_0_to_12) {
  const double q = std::clamp(quality_0_to_12, 0.0, 12.0);
  return static_cast<std::uint8_t>(std::lround(q / 12 * 99 + 1));
}

EngineResult<codecs::SaveOptions> flat_save_options(const nlohmann::json &params,
                                                    std::string_view command_id) {
  auto parsed = parse_save_options(params, command_id);
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  codecs::SaveOptions options;
  if (parsed->quality) {
    options.jpeg_quality = options.webp_quality = encoder_quality(*parsed->quality);
    options.webp_lossless = false;
  }
  if (parsed->dpx_bits)
    options.dpx_bits = dpx_codec_bits(*parsed->dpx_bits);
  return options;
}

} // namespace engine::file_cmds
