#pragma once
// Opening a `.velmar` bundle, a ZIP file or a directory, into a document, under fixed limits.
//
// `read_manifest` reads "manifest.json" within `max_bytes` and opens its text (nesting limit,
// parse, format version, records, value check). `bundle_to_document` then checks the canvas
// ("canvas size {}x{} is empty", "canvas {}x{} exceeds {} pixels per side", "canvas {}x{}
// exceeds {} pixels") before any tile is read, decides whether the stored ids are kept (they are
// unless they lie more than ten million ahead of the ids this process has given out; kept ids
// raise the process-wide counter past them), and converts every record: tiles and blobs are
// verified against their hashes and counted against the open's expansion budget, patterns are
// checked for size, and comps, slices and variables follow their layers' new ids. The first
// error ends the open and nothing of it is kept; no file is ever written.
//
// `open_bundle` opens a directory through `DirectorySource` and anything else as a ZIP file read
// whole; a file that cannot be read is "I/O: {}".

#include "doc/document.hpp"
#include "format/bundle_source.hpp"
#include "format/layer_m.hpp"
#include "format/manifest_m.hpp"
#include "format/open_context.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>

namespace format {

[[nodiscard]] std::expected<Manifest, BundleError> read_manifest(const BundleSource &source,
                                                                 std::uint64_t max_bytes);

[[nodiscard]] std::expected<doc::Document, BundleError>
bundle_to_document(const BundleSource &source, const OpenLimits &limits = {});

[[nodiscard]] std::expected<doc::Document, BundleError>
open_bundle(const std::filesystem::path &path, const OpenLimits &limits = {});

// Raises `largest` to the largest id among the records (layer ids and smart-object contents ids,
// through every group); a non-empty list at depth 101 or more is "layer groups nested deeper
// than 100".
[[nodiscard]] std::expected<void, BundleError>
scan_layer_tree(const std::vector<LayerM> &layers, std::size_t depth, std::uint64_t &largest);

} // namespace format
