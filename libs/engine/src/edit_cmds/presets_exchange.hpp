#pragma once
// "edit.presets.exportImportPresets": the user's brush presets, custom shapes and tool presets
// to and from one self-contained exchange document {format "lumivandre-presets", version 1,
// brushes, customShapes, toolPresets}. Export returns the document (stored tips written inline,
// so it does not depend on the store); import reads one, given as JSON or as its text, checks it
// whole and only then merges it into the libraries, so a failed import changes nothing. Neither
// needs a document or touches one.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::edit_cmds {

[[nodiscard]] EngineResult<nlohmann::json> export_import_presets(Engine &engine,
                                                                 const nlohmann::json &params);

} // namespace engine::edit_cmds
