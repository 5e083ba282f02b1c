#pragma once
// The manifest record of a bundle, `Manifest`, and its document record `DocM`: the document's
// `Document` field for field as the manifest holds it, with the layers as `LayerM`, every
// surface as a `SurfaceM`, the ICC profile and the metadata's byte data named by their blobs,
// and the last document state as a layer comp record. The bundle fills it from a document on
// saving and turns it back into one on opening (format/manifest_record.hpp reads, writes and
// checks it).

#include "doc/document.hpp"
#include "format/layer_comp_m.hpp"
#include "format/layer_m.hpp"
#include "format/metadata_record.hpp"
#include "format/named_path_m.hpp"
#include "format/pattern_m.hpp"
#include "format/surface_m.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace format {

struct DocM {
  std::uint64_t id = 0;
  std::string name;
  doc::DocumentSize size;
  float resolution_dpi = 72;
  color::ColorMode mode = color::ColorMode::Rgb;
  color::SampleFormat depth = color::SampleFormat::U8;
  std::optional<std::string> icc_profile; // blob name
  std::vector<LayerM> layers;             // bottom to top
  std::vector<ChannelM> channels;
  doc::Guides guides;
  std::pair<double, double> ruler_origin{0, 0};
  std::optional<SurfaceM> selection;
  MetadataM metadata;
  doc::GlobalLight global_light;
  std::vector<NamedPathM> paths;
  std::optional<doc::Path> work_path;
  std::optional<doc::ClippingPath> clipping_path;
  std::optional<ChannelM> quick_mask;
  bool quick_mask_unselected = false;
  std::vector<PatternM> patterns;
  std::optional<doc::ColorTable> color_table;
  std::optional<doc::Duotone> duotone;
  std::vector<LayerCompM> layer_comps;
  std::optional<std::uint32_t> last_applied_comp;
  std::optional<LayerCompM> last_document_state;
  doc::Variables variables;
  std::optional<doc::Timeline> timeline;
  std::optional<doc::FileEncoding> file_encoding;
  doc::Measurement measurement;
  std::vector<doc::Note> notes;
  doc::TextStyles text_styles = doc::default_text_styles();
  doc::Slices slices;
  friend bool operator==(const DocM &, const DocM &) = default;
};

inline constexpr std::string_view kManifestGenerator = "lumivandre-format 0.10.0";

struct Manifest {
  std::uint32_t format_version = 1;
  std::string generator{kManifestGenerator};
  DocM document;
  std::optional<std::string> thumbnail; // "thumb.png" when the bundle has one
  std::optional<std::string> composite; // "composite/preview.png" when the bundle has one
  friend bool operator==(const Manifest &, const Manifest &) = default;
};

} // namespace format
