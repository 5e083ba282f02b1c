// Fuzzes the reader of script files (the scripts that script events and Browse run) over any
// bytes: it answers steps or an error and never crashes. A line of a command list names its
// command before any white space, so such an id is never empty and holds no space.

#include "engine/script_steps.hpp"

#include "cms/icc_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text = cms::decode_utf8_lossy({data, size});
  const auto steps = engine::parse_script_file(text);
  if (!steps || text.find_first_of("{[") != std::string::npos)
    return 0;
  for (const engine::ActionStep &step : *steps)
    if (step.id.empty() || step.id.find(' ') != std::string::npos)
      std::abort();
  return 0;
}
