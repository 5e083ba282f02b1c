#pragma once
// Image Size: resampling a whole document to a new pixel size and changing its resolution.
//
// resample_document replaces every pixel surface of a document (a private copy) by its
// resampling and scales what is positioned in document space with the pixels: vector masks,
// gradient directions, type transforms, shape outlines and live shapes, smart-object placements,
// artboards, paths, notes, slices and guides. Layer and filter masks, channels, the quick mask and
// the selection always resample bilinearly. Layer styles scale by the mean of the two factors. The
// ruler and the count marks keep their values; rendered shapes are resampled as pixels. Resampling
// to the current size changes nothing.

#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "pixel/pixel_format.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr std::uint8_t kResampleNone = 8;
inline constexpr std::uint8_t kResampleAutomatic = 10;

// The method byte of a name ("nearest" 0 ... "preserveDetails" 7, "none" 8, "automatic" 10),
// matched exactly; any other name is Bicubic (2).
std::uint8_t parse_resample_method(std::string_view name) noexcept;

// InvalidParams for `id` when the new size needs more than 8 GiB of samples.
[[nodiscard]] EngineResult<void>
check_resample_budget(std::string_view id, color::SampleFormat sample, color::ColorMode mode,
                      std::uint32_t width, std::uint32_t height, std::string_view suffix);

// `method` is 0..7, an interpolation of algo::resample_surface.
void resample_document(doc::Document &document, std::uint32_t width, std::uint32_t height,
                       std::uint8_t method);

} // namespace engine

namespace engine::image_cmds {

[[nodiscard]] EngineResult<nlohmann::json> image_size(Engine &engine, const nlohmann::json &params);

} // namespace engine::image_cmds
