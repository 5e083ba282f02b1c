#pragma once
// A document's data sets: importing them from CSV text and applying one to a document.
//
// The document's `Variables` hold JSON records: "defs" [{"name", "layer": id, "type":
// "visibility"|"textReplacement"|"pixelReplacement", "method", "align", "clip"}] and data sets
// [{"name", "values": [{"variable", "kind": "visibility"|"text"|"pixels", "value"}]}].
//
// Importing reads the CSV's header row as variable names and every further row as one data
// set, appended after the document's own (no history step; the document counts as changed).
// The first column holds the set's name unless its header names a defined variable; a set
// without a name is called "Data Set {n}". A column's values take the kind of the variable it
// names (text when none is defined); visibility values are true or false in any letter case
// (an empty cell gives no value). The result is {"imported": number of sets}.
//
// Applying sets every defined, kind-matching value: a layer's visibility, or a pixel layer's
// pixels from an image file placed into the layer's painted box (fit, fill, as is or conform,
// at one of nine anchors, optionally clipped to the box), the file read by the caller's reader.
// Values without a definition, of another kind than
// their definition, or bound to a missing layer are skipped. Replacing a type layer's text
// needs type layout, which this build does not have: such a value fails instead of leaving the
// old rendering in place.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include "doc/shared_bytes.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace doc {
struct Document;
struct Variables;
} // namespace doc

namespace engine {

// "delimiter": the first character of a string, default ','; NoDocument without an active
// document; InvalidParams of "file.import.variableDataSets" for the CSV's faults.
[[nodiscard]] EngineResult<nlohmann::json>
import_data_sets_text(Engine &engine, std::string_view text, const nlohmann::json &params);

// Reads the image file of a pixels value, named by the path as the value writes it.
using ImageFileReader = std::function<EngineResult<doc::SharedBytes>(const std::string &path)>;

// A relative path against the folder of the thread's current document path (the document the
// running command works on; "the image {} is not opened: the path is relative and the document
// has not been saved" without one); "read `{}`: {}" when the file cannot be read.
ImageFileReader document_folder_reader();

// Stops at the first failing value; callers apply to a copy and drop it on failure.
[[nodiscard]] EngineResult<void> apply_data_set(doc::Document &document,
                                                const doc::Variables &variables,
                                                const nlohmann::json &data_set,
                                                const ImageFileReader &read_image);

} // namespace engine
