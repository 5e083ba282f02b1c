// Fuzzes the reader of script files (the scripts that script events and Browse run) over any
// bytes: it answers steps or an error, never crashes, and every step it gives has an id.

#include "engine/script_steps.hpp"

#include "cms/icc_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto steps = engine::parse_script_file(cms::decode_utf8_lossy({data, size}));
  if (steps)
    for (const engine::ActionStep &step : *steps)
      if (step.id.empty())
        std::abort();
  return 0;
}
