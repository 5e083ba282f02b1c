#pragma once
// Writing, reading and checking the whole manifest record.
//
// `validate_manifest` is the number check of the whole record: it walks the manifest's keys and,
// within "document", the document record's keys in the writer's order, and names the first NaN
// or infinite float by its path (document.layers[0].content.children[2].opacity).
//
// `write_manifest_text` refuses a layer tree with a group nested more than 100 levels deep that
// has children ("limit exceeded: layer groups nested deeper than 100"), then runs the check (a
// failure is the bundle's non-finite save error) and only then produces the pretty-printed text:
// two spaces per level, keys in record order, 32-bit floats in their shortest form.
//
// `manifest_from_tree` reads a parsed manifest: it takes "document"."layers" out of the tree,
// reads the rest with the record readers and then the layers one record at a time, children
// before their group (`take_layers`); it consumes what it takes and returns the first reader
// error unchanged. `read_manifest_text` is the whole open of a manifest's text: nesting limit,
// parse, format version, `manifest_from_tree` (its error as "manifest JSON: {}") and the check
// (its failure as "corrupt .velmar bundle: `{}` is out of range").

#include "format/bundle_error.hpp"
#include "format/manifest_m.hpp"
#include "format/number_check.hpp"
#include "format/read_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace format {

[[nodiscard]] CheckResult validate_manifest(const Manifest &manifest);

[[nodiscard]] std::expected<std::string, BundleError> write_manifest_text(const Manifest &manifest);

[[nodiscard]] std::expected<Manifest, ReadError> manifest_from_tree(nlohmann::json &root);

[[nodiscard]] std::expected<Manifest, BundleError> read_manifest_text(std::string_view text);

} // namespace format
