/*
 * Opens a bundle, stored as a directory or a zip file, and builds a document from it. Both forms
 * become a BundleSource, and bundle_to_document then reads the manifest, checks the canvas,
 * decides whether stored ids are kept, prefetches tiles and converts the records. The conversion
 * steps share one OpenContext, which gives them the blob reader, the id decision and the layer ids
 * that references are translated through. The first error ends the work, and no partial document
 * is returned.
 */
#include "format/open_bundle.hpp"

#include "cms/profile.hpp"
#include "convert/tile_prefetch.hpp"
#include "doc/ids.hpp"
#include "format/comp_from_record.hpp"
#include "format/dir_bundle.hpp"
#include "format/layer_from_record.hpp"
#include "format/manifest_record.hpp"
#include "format/surface_from_record.hpp"
#include "format/whole_file.hpp"
#include "format/zip_reader.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace format {
namespace {

template <class T> using Result = std::expected<T, BundleError>;

// The furthest a stored id may lie ahead of this process's counter before the stored ids are given
// up.
constexpr std::uint64_t kMaxIdLead = 10'000'000;
constexpr std::uint32_t kMaxPatternSide = 30'000;
constexpr std::uint64_t kReadChunk = std::uint64_t{64} << 20;

BundleError corrupt(std::string text) {
  return BundleError{BundleError::Kind::Corrupt, std::move(text), 0, 0};
}
BundleError limit(std::string text) {
  return BundleError{BundleError::Kind::Limit, std::move(text), 0, 0};
}

// Runs before tiles are prefetched. An empty canvas is corrupt, while an oversized one is a limit
// error, so the caller can tell a broken bundle from one beyond its settings.
Result<void> check_canvas(const doc::DocumentSize &size, const OpenLimits &limits) {
  const std::uint32_t w = size.width, h = size.height;
  if (w == 0 || h == 0)
    return std::unexpected(corrupt(fmt::format("canvas size {}x{} is empty", w, h)));
  if (w > limits.max_canvas_side || h > limits.max_canvas_side)
    return std::unexpected(limit(
        fmt::format("canvas {}x{} exceeds {} pixels per side", w, h, limits.max_canvas_side)));
  // Widened before multiplying, since 65536 by 65536 would come out as 0 in 32 bits.
  if (std::uint64_t{w} * h > limits.max_canvas_pixels)
    return std::unexpected(
        limit(fmt::format("canvas {}x{} exceeds {} pixels", w, h, limits.max_canvas_pixels)));
  return {};
}

// Keeps the stored ids unless they lie too far ahead of this process's counter.
Result<bool> settle_ids(const DocM &document, bool keep_ids) {
  if (!keep_ids)
    return false;
  // Starts from the document's own id, and the scan then raises it to the highest id found in the
  // layer tree.
  std::uint64_t largest = document.id;
  if (auto scanned = scan_layer_tree(document.layers, 0, largest); !scanned)
    return std::unexpected(scanned.error());
  // With a counter value of 100, a largest id of 99 is kept as it is, 10000100 is kept and raises
  // the counter, and 10000101 gives false. The early return for smaller ids also keeps the
  // subtraction below from wrapping.
  const std::uint64_t next = doc::next_id();
  if (largest < next)
    return true;
  if (largest - next > kMaxIdLead)
    return false;
  // Without this, ids handed out later could repeat one that the opened document already uses.
  doc::raise_id_counter_past(largest);
  return true;
}

// Keeps the order of the records and stops at the first failure, dropping what was converted so
// far. T cannot be deduced from the arguments, so callers name both types.
template <class M, class T, class F>
Result<std::vector<T>> convert_all(const std::vector<M> &records, F &&convert) {
  std::vector<T> out;
  out.reserve(records.size());
  for (const M &record : records) {
    auto value = convert(record);
    if (!value)
      return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

Result<doc::DocumentMetadata> metadata_from_record(const MetadataM &record, OpenContext &context) {
  // document_metadata can return only text as its error. The callback therefore saves the reader's
  // BundleError here, so that its kind survives; a failure that leaves this empty, such as a bad
  // hex key, is reported as corrupt.
  std::optional<BundleError> failure;
  auto metadata = document_metadata(
      record, [&](std::string_view hash) -> std::expected<doc::SharedBytes, std::string> {
        auto bytes = context.reader.read_blob(hash);
        if (!bytes) {
          failure = bytes.error();
          return std::unexpected(bytes.error().display());
        }
        return std::move(*bytes);
      });
  if (!metadata)
    return std::unexpected(failure ? *failure : corrupt(metadata.error()));
  return std::move(*metadata);
}

Result<doc::Pattern> pattern_from_record(const PatternM &record, OpenContext &context) {
  if (record.width == 0 || record.height == 0)
    return std::unexpected(
        corrupt(fmt::format("pattern `{}` is {}×{} px", record.name, record.width, record.height)));
  // Either side may be exactly 30000; 30001 is a limit error even when the other side is tiny.
  if (record.width > kMaxPatternSide || record.height > kMaxPatternSide)
    return std::unexpected(
        limit(fmt::format("pattern `{}` is {}×{} px (max {} per side)", record.name, record.width,
                          record.height, kMaxPatternSide)));
  auto surface = surface_from_record(record.surface, context);
  if (!surface)
    return std::unexpected(surface.error());
  return doc::Pattern{record.id, record.name, record.width, record.height, std::move(*surface)};
}

// Points each slice at its layer's id in the opened document. When the context has no such layer,
// the reference is cleared and a slice of Layer origin becomes a user slice, so it does not claim
// a layer that is gone.
void translate_slices(doc::Slices &slices, const OpenContext &context) {
  for (doc::Slice &slice : slices.list) {
    if (!slice.layer)
      continue;
    if (const auto mapped = context.layer_id(*slice.layer)) {
      slice.layer = *mapped;
    } else {
      slice.layer.reset();
      if (slice.origin == doc::SliceOrigin::Layer)
        slice.origin = doc::SliceOrigin::User;
    }
  }
}

// Edits the JSON in place through references. Definitions that are not objects, or whose layer is
// not an unsigned number, stay as they were stored.
void translate_variables(doc::Variables &variables, const OpenContext &context) {
  auto &defs = variables.defs.json();
  if (!defs.is_array())
    return;
  for (auto &def : defs) {
    if (!def.is_object())
      continue;
    const auto layer = def.find("layer");
    if (layer != def.end() && layer->is_number_unsigned())
      *layer = translated_layer_ref(context, layer->get<std::uint64_t>());
  }
}

Result<std::shared_ptr<const cms::IccProfile>>
icc_from_record(const std::optional<std::string> &hash, OpenContext &context) {
  // A document without a profile is valid and gets a null pointer, not an error.
  if (!hash)
    return std::shared_ptr<const cms::IccProfile>{};
  auto bytes = context.reader.read_blob(*hash);
  if (!bytes)
    return std::unexpected(bytes.error());
  auto profile = cms::parse_profile(**bytes);
  if (!profile)
    return std::unexpected(corrupt(fmt::format("ICC profile: {}", profile.error().display())));
  // The source bytes stay attached to the parsed profile. They have to be set here, because the
  // shared object made from it is const.
  profile->icc_bytes = *bytes;
  return std::make_shared<const cms::IccProfile>(std::move(*profile));
}

// Steps 5 to 17 of the conversion: every record of the manifest, in the fixed order.
Result<doc::Document> convert_document(DocM &m, OpenContext &context) {
  // Many members of m are moved out along the way, so the caller must not use the record's
  // contents afterwards.
  doc::Document d;
  // Layers come first, since slices, and variables when ids change, are later translated through
  // the context's layer ids.
  auto layers = convert_all<LayerM, doc::Layer>(
      m.layers, [&](const LayerM &r) { return layer_tree_from_record(r, context, 0); });
  if (!layers)
    return std::unexpected(layers.error());
  d.layers = std::move(*layers);
  auto channels = convert_all<ChannelM, doc::Channel>(
      m.channels, [&](const ChannelM &r) { return channel_from_record(r, context); });
  if (!channels)
    return std::unexpected(channels.error());
  d.channels = std::move(*channels);
  if (m.quick_mask) {
    auto quick = channel_from_record(*m.quick_mask, context);
    if (!quick)
      return std::unexpected(quick.error());
    d.quick_mask = std::move(*quick);
  }
  auto metadata = metadata_from_record(m.metadata, context);
  if (!metadata)
    return std::unexpected(metadata.error());
  d.metadata = std::move(*metadata);
  for (const NamedPathM &path : m.paths) {
    if (path.psd_raw) // the model keeps no raw PSD data with a saved path; the blob is verified
      if (auto raw = context.reader.read_blob(*path.psd_raw); !raw)
        return std::unexpected(raw.error());
    d.paths.push_back(doc::NamedPath{path.name, path.path});
  }
  auto patterns = convert_all<PatternM, doc::Pattern>(
      m.patterns, [&](const PatternM &r) { return pattern_from_record(r, context); });
  if (!patterns)
    return std::unexpected(patterns.error());
  d.patterns = std::move(*patterns);
  auto comps = convert_all<LayerCompM, doc::LayerComp>(
      m.layer_comps, [&](const LayerCompM &r) { return layer_comp_from_record(r, context); });
  if (!comps)
    return std::unexpected(comps.error());
  d.layer_comps = std::move(*comps);
  if (m.last_document_state) {
    auto last = layer_comp_from_record(*m.last_document_state, context);
    if (!last)
      return std::unexpected(last.error());
    // Only the states are taken from the converted comp; its other fields are dropped.
    d.last_document_state.states = std::move(last->states);
  }
  d.slices = std::move(m.slices);
  translate_slices(d.slices, context);
  d.variables = std::move(m.variables);
  // Kept ids leave the variables' layer references valid. Slices are translated in both cases,
  // which also clears references to layers that the context does not know.
  if (!context.keep_ids)
    translate_variables(d.variables, context);
  // The document follows the same decision as its layers: its stored id, or a fresh one from the
  // counter.
  d.id = context.keep_ids ? m.id : doc::next_id();
  d.name = std::move(m.name);
  auto icc = icc_from_record(m.icc_profile, context);
  if (!icc)
    return std::unexpected(icc.error());
  d.icc_profile = std::move(*icc);
  d.guides = std::move(m.guides);
  if (m.selection) {
    auto selection = surface_from_record(*m.selection, context);
    if (!selection)
      return std::unexpected(selection.error());
    d.selection = doc::Selection{std::move(*selection)};
  }
  // The remaining fields hold no blob hashes to resolve here and are carried over without
  // conversion.
  d.size = m.size;
  d.resolution_dpi = m.resolution_dpi;
  d.mode = m.mode;
  d.depth = m.depth;
  d.ruler_origin = m.ruler_origin;
  d.global_light = m.global_light;
  d.work_path = std::move(m.work_path);
  d.clipping_path = std::move(m.clipping_path);
  d.quick_mask_unselected = m.quick_mask_unselected;
  d.color_table = std::move(m.color_table);
  d.duotone = std::move(m.duotone);
  d.last_applied_comp = m.last_applied_comp;
  d.timeline = std::move(m.timeline);
  d.file_encoding = std::move(m.file_encoding);
  d.measurement = std::move(m.measurement);
  d.notes = std::move(m.notes);
  d.text_styles = std::move(m.text_styles);
  return d;
}

} // namespace

// Raises largest to the highest layer or smart object contents id in the tree and never lowers it,
// so the caller must set a starting value. The depth limit applies only to lists that hold layers:
// an empty group at the deepest allowed level passes, although its child list lies one level
// beyond.
std::expected<void, BundleError> scan_layer_tree(const std::vector<LayerM> &layers,
                                                 std::size_t depth, std::uint64_t &largest) {
  if (depth > kMaxLayerDepth && !layers.empty())
    return std::unexpected(
        limit(fmt::format("layer groups nested deeper than {}", kMaxLayerDepth)));
  for (const LayerM &layer : layers) {
    largest = std::max(largest, layer.id);
    if (const auto *group = std::get_if<GroupContentM>(&layer.content)) {
      if (auto inner = scan_layer_tree(group->children, depth + 1, largest); !inner)
        return inner;
    } else if (const auto *smart = std::get_if<SmartContentM>(&layer.content)) {
      // A missing contents id counts as 0, which can never raise the maximum.
      largest = std::max(largest, smart->contents_id.value_or(0));
    }
  }
  return {};
}

Result<Manifest> read_manifest(const BundleSource &source, std::uint64_t max_bytes) {
  auto bytes = source.read_entry("manifest.json", max_bytes);
  if (!bytes)
    return std::unexpected(bytes.error());
  // The bytes are viewed as characters without a copy, so the buffer has to outlive this call.
  return read_manifest_text({reinterpret_cast<const char *>(bytes->data()), bytes->size()});
}

// The order matters: the canvas is checked before the blob reader is made, and the ids are settled
// before the context, which takes the decision when it is built.
Result<doc::Document> bundle_to_document(const BundleSource &source, const OpenLimits &limits) {
  auto manifest = read_manifest(source, limits.max_manifest_bytes);
  if (!manifest)
    return std::unexpected(manifest.error());
  DocM &m = manifest->document;
  if (auto canvas = check_canvas(m.size, limits); !canvas)
    return std::unexpected(canvas.error());
  ContentReader reader(source, limits);
  auto keep = settle_ids(m, limits.keep_ids);
  // Tests for a failed scan, not for the bool inside. An answer of false is a normal result and
  // goes on into the context.
  if (!keep)
    return std::unexpected(keep.error());
  OpenContext context(reader, *keep);
  prefetch_tiles(m, context);
  return convert_document(m, context);
}

Result<doc::Document> open_bundle(const std::filesystem::path &path, const OpenLimits &limits) {
  // A failing stat is not reported here. The path is then treated as a file, and if reading fails
  // too, that error is returned with kind Io.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return bundle_to_document(DirectorySource(path), limits);
  auto bytes = read_whole_file(path.string(), kReadChunk);
  if (!bytes)
    return std::unexpected(BundleError{BundleError::Kind::Io, bytes.error().text, 0, 0});
  // The zip reader exists only inside the lambda, so it is gone before the file bytes it was given
  // are released.
  Result<doc::Document> document = [&]() -> Result<doc::Document> {
    auto zip = zip_bundle_reader(*bytes);
    if (!zip)
      return std::unexpected(zip.error());
    return bundle_to_document(*zip, limits);
  }();
  return document;
}

} // namespace format
