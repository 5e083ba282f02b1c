#pragma once
// The fills without a dialog. "edit.fillForeground", "edit.fillBackground" and their Preserve
// Transparency forms fill the target with an engine colour at full opacity through the handler
// of "edit.fill" (so its checks, messages, result and step "Fill" are theirs), except that on a
// type or shape layer they recolour the text (through "type.setStyle") or the shape's fill
// (through "shape.edit"). "edit.fillHistory" is "edit.fill" with the history contents. The
// commands they hand over to are found in the engine's catalogue; one that is missing or not
// built answers "Fill is unavailable", "type.setStyle is unavailable" or "shape.edit is
// unavailable".

#include "engine/command_spec.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace doc {
struct Document;
}

namespace engine {
struct Engine;
}

namespace engine::edit_cmds {

enum class VectorKind : std::uint8_t { Type, Shape };

struct VectorTarget {
  VectorKind kind = VectorKind::Type;
  std::uint64_t layer = 0;
};

// The type or shape layer a colour quick fill recolours instead of painting: none when "target"
// names a mask, the quick mask or a channel, when the layer mask is being edited, or when the
// layer ("layer", a non-negative id, else the active one) is neither.
std::optional<VectorTarget> quick_fill_vector_target(const Engine &engine,
                                                     const nlohmann::json &params);

// NoSuchLayer for an unknown id; "Could not complete your request because the layer "{}" is
// locked" under the pixels lock or the lock of everything, its groups' included.
[[nodiscard]] EngineResult<void> refuse_locked_layer(const doc::Document &document,
                                                     std::uint64_t layer);

[[nodiscard]] CheckResult check_quick_fill(const Engine &engine);
[[nodiscard]] CheckResult check_fill_history(const Engine &engine);

[[nodiscard]] EngineResult<nlohmann::json> fill_foreground(Engine &engine,
                                                           const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> fill_background(Engine &engine,
                                                           const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> fill_foreground_preserve(Engine &engine,
                                                                    const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> fill_background_preserve(Engine &engine,
                                                                    const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> fill_history(Engine &engine,
                                                        const nlohmann::json &params);

} // namespace engine::edit_cmds
