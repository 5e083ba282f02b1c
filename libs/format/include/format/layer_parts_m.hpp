#pragma once
// The manifest mirrors of a layer's mask, video data and fill cache: the same values as the
// document's `Mask`, `LayerVideo` and fill cache, with each surface as a `SurfaceM` and the
// video source as its manifest variant ("Blank", or a file named by its path).

#include "doc/fill.hpp"
#include "format/surface_m.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace format {

struct MaskM {
  SurfaceM surface;
  bool enabled = true;
  bool linked = true;
  float density = 1;
  float feather = 0;
  friend bool operator==(const MaskM &, const MaskM &) = default;
};

struct VideoBlank {
  friend bool operator==(const VideoBlank &, const VideoBlank &) = default;
};

struct VideoFile {
  std::string path;
  friend bool operator==(const VideoFile &, const VideoFile &) = default;
};

using VideoSource = std::variant<VideoBlank, VideoFile>;

struct VideoDataM {
  std::vector<SurfaceM> frames;
  std::optional<std::vector<SurfaceM>> original_frames;
  VideoSource source;
  float fps = 0;
  bool show_altered = false;
  friend bool operator==(const VideoDataM &, const VideoDataM &) = default;
};

// The cached rendering of a fill layer and the fill it was rendered from.
struct FillCacheM {
  doc::Fill fill;
  SurfaceM surface;
  friend bool operator==(const FillCacheM &, const FillCacheM &) = default;
};

} // namespace format
