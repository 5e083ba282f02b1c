#pragma once
// Small engine services that particular command families share: content-derived pattern ids,
// moving an entry within a preset list, the errors of layer-name lookups, the integer pixel
// coordinates of "document.pixel", and the per-file step of batch lens correction.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace doc {
struct Pattern;
}
namespace raster {
struct Surface;
}

namespace engine {

// A pattern record whose id is derived from its name, size, pixels and pixel format (the same
// pattern made twice gets the same id): 8-4-4-4-12 lower-case hexadecimal digits.
doc::Pattern new_pattern(std::string name, raster::Surface surface, std::uint32_t width,
                         std::uint32_t height);

// Moves the item at `index` to `target` (held to the end of the shortened list); an index past
// the end changes nothing.
template <class T>
void move_list_item(std::vector<T> &list, std::size_t index, std::size_t target) {
  if (index >= list.size())
    return;
  T item = std::move(list[index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  const std::size_t position = target < list.size() ? target : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
}

// Message "no layer named "{name}"; " followed by the document's layer-list hint.
EngineError no_layer_named_error(const doc::Document &document, std::string_view name);

// One file of batch lens correction: flatten a document of two or more top-level layers, then
// run the filter with the given parameters; stops at the first error.
[[nodiscard]] EngineResult<nlohmann::json> lens_correction_step(Engine &engine,
                                                                const nlohmann::json &params);

} // namespace engine
