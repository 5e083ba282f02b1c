/*
 * Turns a document into the content of a bundle: manifest bytes, compressed-entry sources, preview
 * files and statistics. Converting the document to its record registers tiles and blobs in a
 * `ContentStore`, and the manifest refers to them by hash; the store's maps then become the
 * entries. Tile hashes persist between saves in the caller's `SaveCache`. Entries hold shared
 * pointers to raw data, and `encode_entry` compresses one when asked. Nesting limits are tested on
 * the layer tree first and on the finished text last, and any failure returns an error instead of
 * partial content.
 */
#include "format/bundle_content.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "format/manifest_record.hpp"
#include "format/manifest_text.hpp"
#include "format/zstd_entry.hpp"
#include "store/document_to_record.hpp"
#include "store/tile_prehash.hpp"

#include <fmt/format.h>

namespace format {
namespace {

constexpr std::string_view kThumbName = "thumb.png";
constexpr std::string_view kCompositeName = "composite/preview.png";

void prune_dead_tiles(SaveCache &cache) {
  // The cache holds tiles weakly, so entries of freed tiles would otherwise pile up from save to
  // save.
  std::erase_if(cache.tile_hashes, [](const auto &item) { return item.second.tile.expired(); });
}

BundleError limit(std::string text) {
  return BundleError{BundleError::Kind::Limit, std::move(text), 0, 0};
}

// Appends the preview's PNG to the extra files and gives its name.
std::expected<std::optional<std::string>, BundleError>
add_preview(const std::optional<PreviewImage> &image, std::string_view name,
            BundleContent &content) {
  // A preview that was not supplied is a success with no name, which leaves the manifest field
  // unset and adds no file.
  if (!image)
    return std::optional<std::string>{};
  auto png = encode_preview_png(*image);
  if (!png)
    return std::unexpected(png.error());
  content.extra_files.emplace_back(std::string(name), std::move(*png));
  return std::optional<std::string>(std::string(name));
}

// The maps are keyed by content hash, so data used in several places yields one entry. Each entry
// fills the pointer matching its kind and leaves the other null.
void add_entries(const ContentStore &store, BundleContent &content) {
  for (const auto &[hash, tile] : store.tiles)
    content.entries.emplace(fmt::format("tiles/{}.zst", hash),
                            ContentEntry{ContentEntry::Kind::Tile, tile, nullptr});
  for (const auto &[hash, bytes] : store.blobs)
    content.entries.emplace(fmt::format("blobs/{}.zst", hash),
                            ContentEntry{ContentEntry::Kind::Blob, nullptr, bytes});
}

} // namespace

// `depth` counts the groups above `layer`, so a top-level group called with 0 is at level 1. A
// layer that is no group never exceeds the limit.
bool group_depth_exceeds(std::size_t depth, const doc::Layer &layer) noexcept {
  const auto *children = doc::children_of(layer);
  if (children == nullptr)
    return false;
  const std::size_t d = depth + 1;
  // An empty group one level past the limit is tolerated; it fails once it holds a child.
  // Returning here also bounds the recursion, however deep the tree goes.
  if (d > kMaxLayerDepth && !children->empty())
    return true;
  for (const doc::Layer &child : *children)
    if (group_depth_exceeds(d, child))
      return true;
  return false;
}

bool manifest_nested_too_deep(std::span<const std::uint8_t> text) noexcept {
  return manifest_nesting_depth({reinterpret_cast<const char *>(text.data()), text.size()}) >
         kManifestMaxDepth;
}

std::vector<std::uint8_t> encode_entry(const ContentEntry &entry) {
  return encode_zstd_entry(entry.data());
}

std::expected<std::vector<std::uint8_t>, BundleError>
encode_preview_png(const PreviewImage &image) {
  // Codec errors from both steps below become an `Unsupported` bundle error with a "preview: "
  // prefix.
  const auto fail = [](const codecs::CodecError &e) {
    return std::unexpected(
        BundleError{BundleError::Kind::Unsupported, fmt::format("preview: {}", e.display()), 0, 0});
  };
  auto flat = codecs::new_flat_image(image.width, image.height, codecs::ChannelLayout::Rgba,
                                     codecs::FlatSamples{codecs::SampleType::U8, image.pixels});
  if (!flat)
    return fail(flat.error());
  auto png = codecs::save_image(*flat, codecs::ImageFormat::Png, codecs::SaveOptions{});
  if (!png)
    return fail(png.error());
  return std::move(*png);
}

std::expected<BundleContent, BundleError>
build_bundle_content(SaveCache &cache, const doc::Document &document, const SaveOptions &options) {
  prune_dead_tiles(cache);
  // Tested before hashing and conversion, so a document that is too deep is refused before that
  // work is done.
  for (const doc::Layer &layer : document.layers)
    if (group_depth_exceeds(0, layer))
      return std::unexpected(
          limit(fmt::format("layer groups nested deeper than {}", kMaxLayerDepth)));
  prehash_tiles(cache, document);
  ContentStore store(cache);
  Manifest manifest;
  // Fills `store` as a side effect, so it must run before `add_entries` and the counts below.
  manifest.document = document_to_record(document, store);

  BundleContent content;
  auto thumbnail = add_preview(options.thumbnail, kThumbName, content);
  if (!thumbnail)
    return std::unexpected(thumbnail.error());
  auto composite = add_preview(options.composite, kCompositeName, content);
  if (!composite)
    return std::unexpected(composite.error());
  manifest.thumbnail = std::move(*thumbnail);
  manifest.composite = std::move(*composite);

  auto text = write_manifest_text(manifest);
  if (!text)
    return std::unexpected(text.error());
  content.manifest.assign(text->begin(), text->end());
  // The layer limit does not cover this, because free JSON kept in the records, such as style
  // attributes, adds nesting of its own. The text must therefore exist before it can be measured.
  if (manifest_nested_too_deep(content.manifest))
    return std::unexpected(
        limit(fmt::format("manifest JSON nested deeper than {} levels", kManifestMaxDepth)));

  add_entries(store, content);
  // These count distinct contents, not uses: two layers sharing an identical tile add one.
  content.stats.tiles = store.tiles.size();
  content.stats.blobs = store.blobs.size();
  content.stats.manifest_bytes = content.manifest.size();
  return content;
}

} // namespace format
