#pragma once
// Placing a file's contents into the active document as one new layer.
//
// place_file opens the bytes with the readers of File › Open, flattens what it opened into one
// image in the document's layer pixel format, sizes it ("scale" in percent, else "fit" shrinks a
// file larger than the canvas, never enlarging), centres it on "center" (default the canvas
// centre) and inserts it above the active layer as an embedded smart object, or as plain pixels
// when "smartObject" is false; with a link, always as a smart object that records the link
// instead of the bytes. A value of the wrong type counts as absent; "fit" and "smartObject"
// default to the General preferences. The new layer becomes the active one and the change is one
// history step, "Place Embedded" or "Place Linked". Every failure leaves the document unchanged.
//
// The result is {"layer": id, "scale": percent, "bounds": [left, top, right, bottom],
// "smartObject": bool}; bounds are the placed file's whole canvas after sizing, not rounded.

#include "engine/engine.hpp"

#include "doc/shared_bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace engine {

// `name` selects the reader, names the layer (without folder and last extension) and the
// embedded file, and is quoted in errors: "{name}: {reader's text}".
[[nodiscard]] EngineResult<nlohmann::json> place_file(Engine &engine, const std::string &name,
                                                      doc::SharedBytes bytes,
                                                      const std::optional<std::string> &link,
                                                      const nlohmann::json &params);

// The handlers of "file.placeEmbedded" and "file.placeLinked": read the file at "path" and place
// it (linked: recording the path made absolute); a missing, empty or non-text "path" is
// InvalidParams `missing "path"`, an unreadable file "{path}: {reason}".
[[nodiscard]] EngineResult<nlohmann::json> place_embedded(Engine &engine,
                                                          const nlohmann::json &params);
[[nodiscard]] EngineResult<nlohmann::json> place_linked(Engine &engine,
                                                        const nlohmann::json &params);

} // namespace engine
