#pragma once
// The vocabulary the channel commands share: what a `channel` parameter names, the alpha-channel
// and document parameters, default channel names, and channels read and written as planes
// (width x height floats in row order, 0 black or unselected, 1 white or selected).
//
// Parameter readers answer InvalidParams for the command id they are given; the plane helpers
// cannot fail.

#include "engine/channel_target.hpp"
#include "engine/engine_error.hpp"

#include "doc/document_records.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

struct Engine;
struct DocumentEntry;

struct ChannelRef {
  enum class Kind : std::uint8_t {
    Composite,
    Color,
    Alpha,
    QuickMask,
    Selection,
    Transparency,
    LayerMask,
    VectorMask
  };
  Kind kind = Kind::Composite;
  std::uint64_t index = 0; // Color and Alpha only; an alpha index is not range-checked here
};

// Keywords first, then the composite and colour names (ASCII case-insensitive), then alpha
// names (exact); a non-negative integer is an alpha index, {"color": i} or {"alpha": i} too.
std::optional<ChannelRef> parse_channel_ref(const nlohmann::json &value,
                                            const doc::Document &document);

// The "channel" parameter of a command that works on one existing alpha or spot channel.
[[nodiscard]] EngineResult<std::size_t> param_alpha_channel_index(const nlohmann::json &params,
                                                                  const doc::Document &document,
                                                                  std::string_view command);

// A document index from "document" (fractions rounded half away from zero), else the active one.
[[nodiscard]] EngineResult<std::size_t> param_document_index(const Engine &engine,
                                                             const nlohmann::json &params);

// "masked"/"maskedAreas" and "selected"/"selectedAreas"; anything else gives nothing.
std::optional<doc::ChannelIndicates> parse_indicates(const nlohmann::json &value);

// The base, a space and the smallest number from 1 that no channel is named exactly.
std::string next_channel_name(const doc::Document &document, std::string_view base);

// The first channel of every pixel of the rectangle; empty for an empty rectangle.
std::vector<float> read_plane(const raster::Surface &surface, const geom::IntRect &rect);

// A one-channel surface with an all-zero default pixel holding the values clamped to 0..1.
raster::Surface plane_to_surface(const color::PixelFormat &format, const geom::IntRect &rect,
                                 std::span<const float> values);

// Grayscale without alpha in the document's sample format: the format of every channel.
color::PixelFormat channel_format(const doc::Document &document) noexcept;

// The defaults of a new alpha channel: red overlay at half opacity, marking masked areas.
doc::Channel new_alpha_channel(std::string name, raster::Surface surface);

// The text without white space (ASCII and Unicode spaces) at either end.
std::string trim_space(std::string_view text);

// A view-only change of the entry: the canvas redraws, the document stays as modified as it was.
void note_view_change(DocumentEntry &entry);

// Targets the channel in the active entry and shows what the target implies; exchanges the
// foreground/background pair with the layer-mask pair when the mask target comes or goes.
void set_channel_target(Engine &engine, ChannelTarget target);

} // namespace engine
