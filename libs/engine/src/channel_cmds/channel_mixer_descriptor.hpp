#pragma once
// The action-file descriptor of a channel mixer step (class "ChnM"): a custom preset, one "ChMx"
// descriptor of percentages per output channel given as an array, and the monochrome flag.
// Values are written as given, without clamping; it cannot fail.

#include "psd/descriptor.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

psd::Descriptor channel_mixer_to_descriptor(const nlohmann::json &params);

} // namespace engine
