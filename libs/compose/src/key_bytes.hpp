#pragma once
// Byte encodings fed to the cache keys of rendered shapes and mask coverages. Every variable-length
// part carries its length, so equal byte strings mean equal inputs. Tiles enter by the identity of
// their shared buffer: tiles are never changed while shared.

#include "doc/path.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace compose::key_bytes {

template <class T> void put(std::string &out, const T &value) {
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

inline void put_text(std::string &out, const std::string &text) {
  put(out, static_cast<std::uint64_t>(text.size()));
  out += text;
}

inline void put_path(std::string &out, const doc::Path &path) {
  put(out, static_cast<std::uint64_t>(path.subpaths.size()));
  for (const doc::Subpath &s : path.subpaths) {
    put(out, static_cast<std::uint8_t>(s.closed));
    put(out, static_cast<std::uint8_t>(s.op));
    put(out, static_cast<std::uint64_t>(s.knots.size()));
    for (const doc::Knot &k : s.knots) {
      for (const geom::Point &p : {k.anchor, k.in_ctrl, k.out_ctrl}) {
        put(out, p.x);
        put(out, p.y);
      }
      put(out, static_cast<std::uint8_t>(k.smooth));
    }
  }
  put(out, static_cast<std::uint8_t>(path.fill_rule));
  put(out, static_cast<std::uint8_t>(path.inverted));
}

// Every stored tile in tile order: its column, row and buffer identity.
inline void put_tiles(std::string &out, const raster::Surface &surface) {
  for (const auto &[key, tile] : surface.tiles) {
    put(out, key.tx);
    put(out, key.ty);
    put(out, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tile.get())));
  }
}

} // namespace compose::key_bytes
