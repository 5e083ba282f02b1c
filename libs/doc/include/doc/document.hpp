#pragma once
// The document record: one plain value owning its layer tree and every document-wide record.
// The engine publishes documents as immutable shared states; an edit copies the record (pixel
// tiles and shared blobs stay shared), changes the copy and publishes it.

#include "cms/profile.hpp"
#include "doc/document_records.hpp"
#include "doc/duotone.hpp"
#include "doc/guides.hpp"
#include "doc/layer.hpp"
#include "doc/layer_comp.hpp"
#include "doc/measurement.hpp"
#include "doc/path.hpp"
#include "doc/pattern.hpp"
#include "doc/slice.hpp"
#include "doc/text_styles.hpp"
#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace doc {

struct DocumentSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const DocumentSize &, const DocumentSize &) = default;
};

// The layer states captured when comps were last applied, which "last document state" restores.
struct LastDocumentState {
  std::vector<CompState> states;
  friend bool operator==(const LastDocumentState &, const LastDocumentState &) = default;
};

struct Document {
  std::uint64_t id = 0;
  std::string name; // normally the file name with its extension
  DocumentSize size;
  float resolution_dpi = 72;
  color::ColorMode mode = color::ColorMode::Rgb;
  color::SampleFormat depth = color::SampleFormat::U8;
  std::shared_ptr<const cms::IccProfile> icc_profile;
  std::vector<Layer> layers; // bottom to top
  std::vector<Channel> channels;
  Guides guides;
  std::pair<double, double> ruler_origin{0, 0};
  std::optional<Selection> selection;
  DocumentMetadata metadata;
  GlobalLight global_light;
  std::vector<NamedPath> paths;
  std::optional<Path> work_path;
  std::optional<ClippingPath> clipping_path;
  std::optional<Channel> quick_mask;
  bool quick_mask_unselected = false;
  std::vector<Pattern> patterns;
  std::optional<ColorTable> color_table;
  std::optional<Duotone> duotone;
  std::vector<LayerComp> layer_comps;
  std::optional<std::uint64_t> last_applied_comp;
  LastDocumentState last_document_state;
  Variables variables;
  std::optional<Timeline> timeline;
  std::optional<FileEncoding> file_encoding;
  Measurement measurement;
  std::vector<Note> notes;
  TextStyles text_styles = default_text_styles();
  Slices slices;
};

// A new, empty document with a fresh id: resolution 72, global light 120/30, default
// measurement scale and text styles, nothing else.
Document new_document(std::string name, std::uint32_t width, std::uint32_t height,
                      color::ColorMode mode, color::SampleFormat depth);

// The canvas {0, 0, width, height}, each side held at 2147483647.
geom::IntRect canvas_rect(const Document &document) noexcept;

} // namespace doc
