/*
 * Turns a manifest into JSON text and back, with the record descriptions of the manifest, the
 * document and its size. Writing checks nesting depth, then the values, and only then encodes.
 * Reading parses the text to a tree, checks the format version, builds the manifest and checks its
 * values. The layers take a path of their own: they are lifted out of the tree, read by
 * take_layers and put back into the finished document.
 */
#include "format/manifest_record.hpp"

#include "codec/json_text.hpp"
#include "format/manifest_text.hpp"
#include "records/document_level_specs.hpp"
#include "records/document_path_specs.hpp"
#include "records/guide_specs.hpp"
#include "records/layer_comp_specs.hpp"
#include "records/layer_specs.hpp"
#include "records/measurement_specs.hpp"
#include "records/metadata_codec.hpp"
#include "records/note_specs.hpp"
#include "records/slice_specs.hpp"
#include "records/surface_specs.hpp"
#include "records/timeline_specs.hpp"
#include "records/variable_specs.hpp"

#include <fmt/format.h>

namespace format::codec {

template <> struct Spec<doc::DocumentSize> {
  using S = doc::DocumentSize;
  static constexpr auto value =
      record<S>("Size", req("width", &S::width), req("height", &S::height));
};

namespace {

// Leaves the key out when the encoder would write an empty object, so a file encoding without
// usable members is not saved as {}.
bool omit_file_encoding(const std::optional<doc::FileEncoding> &e) {
  return !file_encoding_has_members(e);
}
bool omit_slices(const doc::Slices &s) { return !slices_written(s); }

// Keys in the writer's order, which is also the number check's.
constexpr auto docm_fields = record<DocM>(
    "DocM", req("id", &DocM::id), req("name", &DocM::name), req("size", &DocM::size),
    req("resolution_dpi", &DocM::resolution_dpi), req("mode", &DocM::mode),
    req("depth", &DocM::depth), opt("icc_profile", &DocM::icc_profile),
    req("layers", &DocM::layers), req("channels", &DocM::channels), req("guides", &DocM::guides),
    opt("ruler_origin", &DocM::ruler_origin), opt("selection", &DocM::selection),
    req("metadata", &DocM::metadata), req("global_light", &DocM::global_light),
    opt("paths", &DocM::paths), opt("work_path", &DocM::work_path),
    opt("clipping_path", &DocM::clipping_path), opt("quick_mask", &DocM::quick_mask),
    opt("quick_mask_unselected", &DocM::quick_mask_unselected, omit_false),
    opt("patterns", &DocM::patterns), opt("color_table", &DocM::color_table),
    opt("duotone", &DocM::duotone), opt("layer_comps", &DocM::layer_comps),
    opt("last_applied_comp", &DocM::last_applied_comp),
    opt("last_document_state", &DocM::last_document_state), opt("variables", &DocM::variables),
    opt("timeline", &DocM::timeline),
    opt("file_encoding", &DocM::file_encoding, omit_file_encoding),
    opt("measurement", &DocM::measurement), opt("notes", &DocM::notes),
    opt("text_styles", &DocM::text_styles), opt("slices", &DocM::slices, omit_slices));

} // namespace

// Refers to the one list above instead of copying it, so the order there governs the generic codec
// too.
template <> struct Spec<DocM> { static constexpr auto &value = docm_fields; };

template <> struct Spec<Manifest> {
  using M = Manifest;
  static constexpr auto value =
      record<M>("Manifest", req("format_version", &M::format_version),
                req("generator", &M::generator), req("document", &M::document),
                opt("thumbnail", &M::thumbnail), opt("composite", &M::composite));
};

} // namespace format::codec

namespace format {

namespace {

using nlohmann::json;

// Moves the document's layer array out of the tree, leaving an empty array; anything else under
// "layers" stays for the document reader to judge.
json take_layer_values(json &root) {
  // Each early return hands back an empty list and leaves the tree as it was.
  if (!root.is_object())
    return json::array();
  const auto document = root.find("document");
  if (document == root.end() || !document->is_object())
    return json::array();
  const auto layers = document->find("layers");
  if (layers == document->end() || !layers->is_array())
    return json::array();
  // The empty array left behind keeps the required "layers" key in place for the document reader.
  return std::exchange(*layers, json::array());
}

} // namespace

CheckResult validate_manifest(const Manifest &manifest) {
  CheckPath path;
  return codec::check(manifest, path);
}

// Returns the text only if both checks pass; on an error nothing has been encoded yet.
std::expected<std::string, BundleError> write_manifest_text(const Manifest &manifest) {
  // Comes before the encoding, which recurses through the groups. Only groups with children count
  // towards the depth: kMaxLayerDepth of them may be nested, one more is refused, and an empty
  // group at the bottom adds nothing.
  if (layer_depth_exceeded(manifest.document.layers))
    return std::unexpected(
        BundleError{BundleError::Kind::Limit,
                    fmt::format("layer groups nested deeper than {}", kMaxLayerDepth), 0, 0});
  if (auto checked = validate_manifest(manifest); !checked)
    return std::unexpected(save_check_error(checked.error()));
  std::string text;
  codec::append_json_text(text, codec::encode(manifest));
  return text;
}

// Changes root, since the layer array is moved out of it; callers should not use the tree as a
// full manifest afterwards.
std::expected<Manifest, ReadError> manifest_from_tree(json &root) {
  json layer_values = take_layer_values(root);
  // Runs with the layers taken out, so an error elsewhere in the manifest is reported before one
  // inside a layer.
  auto manifest = codec::read_value<Manifest>(root);
  if (!manifest)
    return manifest;
  auto layers = take_layers(layer_values);
  if (!layers)
    return std::unexpected(std::move(layers.error()));
  manifest->document.layers = std::move(*layers);
  return manifest;
}

std::expected<Manifest, BundleError> read_manifest_text(std::string_view text) {
  auto tree = parse_manifest_text(text);
  if (!tree)
    return std::unexpected(std::move(tree.error()));
  // Comes before the record is read, so a version that is refused gives a version error and not a
  // complaint about some field. The value itself is not needed here.
  if (auto version = manifest_format_version(*tree); !version)
    return std::unexpected(std::move(version.error()));
  auto manifest = manifest_from_tree(*tree);
  if (!manifest)
    return std::unexpected(manifest_json_error(manifest.error()));
  // Applies the same checks as writing, but reports a failure through open_check_error, where the
  // writer uses save_check_error.
  if (auto checked = validate_manifest(*manifest); !checked)
    return std::unexpected(open_check_error(checked.error()));
  // The local result carries another error type than the function returns, so the manifest itself
  // is moved out.
  return std::move(*manifest);
}

} // namespace format
