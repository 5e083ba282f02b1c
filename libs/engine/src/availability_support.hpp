#pragma once
// Pieces every availability check uses: the refusal value, the active document and the layer
// kind tests with the article-and-kind words that reasons name layers by.

#include "engine/command_spec.hpp"

#include <string>
#include <string_view>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {

struct Engine;

namespace availability_support {

[[nodiscard]] std::unexpected<std::string> refuse(std::string reason);

// The current state of the active document, or null.
const doc::Document *active_document(const Engine &engine) noexcept;

bool is_pixel(const doc::Layer &layer) noexcept;
bool is_smart(const doc::Layer &layer) noexcept;
bool is_type(const doc::Layer &layer) noexcept;
bool is_group(const doc::Layer &layer) noexcept;

// "a Pixel", "an Adjustment", ... for reasons that name the layer's kind.
std::string kind_words(const doc::Layer &layer);

// True when some layer at any depth of the document passes the test.
bool any_layer(const doc::Document &document, bool (*test)(const doc::Layer &));

// Passes with an open document whose state passes `test`, else refuses with "no document open"
// or `reason`.
[[nodiscard]] CheckResult with_document(const Engine &engine, bool (*test)(const doc::Document &),
                                        std::string_view reason);

} // namespace availability_support
} // namespace engine
