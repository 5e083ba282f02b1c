#pragma once
// The pieces of a native (.velmar) save that every saver shares: the document named after its
// target and the thumbnail and preview renderings the bundle stores.

#include "doc/document.hpp"
#include "format/bundle_content.hpp"

#include <cstdint>
#include <string_view>

namespace io {

inline constexpr std::uint32_t kBundleThumbnailSide = 256;
inline constexpr std::uint32_t kBundlePreviewSide = 1024;

// A copy of the document named after the path's last component (split at '/' and '\'),
// extension included; an empty last component leaves the name.
[[nodiscard]] doc::Document document_named_for_path(const doc::Document &document,
                                                    std::string_view path);

// The document rendered as 8-bit RGBA fitting `side` pixels on its longer side.
[[nodiscard]] format::PreviewImage bundle_preview(const doc::Document &document,
                                                  std::uint32_t side);

} // namespace io
