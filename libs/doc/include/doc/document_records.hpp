#pragma once
// The document-wide records a Document carries besides its layers: channels, selection,
// metadata, saved paths, clipping path, colour table, variables, timeline, file encoding, notes
// and global light. Most are carried through from files and edited by their own commands.

#include "doc/color.hpp"
#include "doc/json_value.hpp"
#include "doc/path.hpp"
#include "doc/shared_bytes.hpp"
#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace doc {

enum class ChannelIndicates : std::uint8_t { MaskedAreas, SelectedAreas };

inline constexpr std::array<std::string_view, 2> channel_indicates_names{"maskedAreas",
                                                                         "selectedAreas"};

// An alpha channel, or a spot-colour channel when `spot` holds its ink colour and value.
struct Channel {
  std::string name;
  raster::Surface surface; // grey
  std::optional<std::pair<Color, float>> spot;
  Color color; // display colour
  float opacity = 0.5f;
  ChannelIndicates indicates = ChannelIndicates::MaskedAreas;
};

// A grey coverage surface: 1 selected, 0 not.
struct Selection {
  raster::Surface surface;
  float density = 1;
  bool enabled = true;
};

struct PsdImageResource {
  std::uint16_t id = 0;
  std::string name;
  SharedBytes data;
  friend bool operator==(const PsdImageResource &, const PsdImageResource &) = default;
};

// A PSD global tagged block: signature and key are the four bytes in file order ("8BIM").
struct PsdGlobalBlock {
  std::array<std::uint8_t, 4> signature{};
  std::array<std::uint8_t, 4> key{};
  SharedBytes data;
  friend bool operator==(const PsdGlobalBlock &, const PsdGlobalBlock &) = default;
};

// Carried through from files: XMP packet, EXIF block, free text entries (key, value), PSD image
// resources and PSD global blocks.
struct DocumentMetadata {
  std::optional<std::string> xmp;
  SharedBytes exif;
  std::vector<std::pair<std::string, std::string>> text;
  std::vector<PsdImageResource> psd_image_resources;
  std::vector<PsdGlobalBlock> psd_global_blocks;
  friend bool operator==(const DocumentMetadata &, const DocumentMetadata &) = default;
};

struct GlobalLight {
  float angle = 120;
  float altitude = 30;
  friend bool operator==(const GlobalLight &, const GlobalLight &) = default;
};

struct NamedPath {
  std::string name;
  Path path;
  friend bool operator==(const NamedPath &, const NamedPath &) = default;
};

// Which saved path clips the image on export.
struct ClippingPath {
  std::string name;
  float flatness = 0;
  friend bool operator==(const ClippingPath &, const ClippingPath &) = default;
};

struct ColorTable {
  std::vector<std::array<std::uint8_t, 3>> colors;
  std::optional<std::uint8_t> transparent; // index of the transparent entry
  friend bool operator==(const ColorTable &, const ColorTable &) = default;
};

struct Variables {
  JsonValue defs = JsonValue::array();
  JsonValue data_sets = JsonValue::array();
  std::optional<std::uint64_t> active; // index of the active data set
  friend bool operator==(const Variables &, const Variables &) = default;
};

struct Timeline {
  float fps = 30;
  double duration = 0;
  double current = 0;
  double work_start = 0;
  double work_end = 0;
  friend bool operator==(const Timeline &, const Timeline &) = default;
};

// How the file was stored, kept for saving back.
struct FileEncoding {
  std::string format;
  JsonValue options = JsonValue::object();
  friend bool operator==(const FileEncoding &, const FileEncoding &) = default;
};

struct Note {
  geom::Point position;
  geom::Rect popup;
  Color color;
  std::string text;
  std::string author;
  std::string modified;
  bool open = false;
  friend bool operator==(const Note &, const Note &) = default;
};

} // namespace doc
