/*
 * Remembers which input produced each output name of a batch run, ignoring ASCII case, so that
 * check can refuse a name that record has already entered.
 */
#include "engine/batch_output_names.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

namespace engine {

std::optional<std::string> BatchOutputNames::check(std::string_view output) const {
  const auto found = written_.find(base::ascii_lowered(output));
  if (found == written_.end())
    return std::nullopt;
  return fmt::format(
      "not written: {} already holds the result of {} from this run (same output name)", output,
      found->second);
}

void BatchOutputNames::record(std::string_view output, std::string_view input) {
  // Recording a name again replaces its earlier input.
  written_.insert_or_assign(base::ascii_lowered(output), std::string(input));
}

} // namespace engine
