#pragma once
// What one PSD export shares between its steps: the export formats, the records made so far,
// the PSD layer ids given out and the warnings, in the order they arose.

#include "io/progress_token.hpp"

#include "doc/document.hpp"
#include "psd/psd_file.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace io {

struct PsdExportContext {
  const doc::Document *document = nullptr;
  std::vector<psd::LayerRecord> records;
  std::vector<std::string> warnings;
  std::map<std::uint64_t, std::uint32_t> psd_ids; // layer id -> PSD layer id
  std::set<std::uint32_t> used_ids;
  std::uint32_t id_counter = 0;
  std::size_t colour_channels = 3;
  geom::IntRect canvas;
  color::PixelFormat layer_format;
  color::PixelFormat mask_format;
  bool cmyk = false;
  bool psb = false;
  std::optional<std::uint64_t> background_layer;
};

// The layer walk's progress: finished layers of `total`, reported through the token.
struct ExportProgress {
  float finished = 0;
  float total = 1;
  const ProgressToken *token = nullptr;
};

} // namespace io
