#pragma once
// The output names one batch run has written, so that two inputs that map to one output name
// (a.png and a.PNG, or a.png and a.jpg saved as PNG) never overwrite each other's result. Keys
// are the output path texts in lower case; the value is the input that produced the output.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class BatchOutputNames {
public:
  // None, or "not written: {} already holds the result of {} from this run (same output name)".
  [[nodiscard]] std::optional<std::string> check(std::string_view output) const;
  // Registers the pair, replacing an earlier entry of the same key.
  void record(std::string_view output, std::string_view input);

private:
  std::map<std::string, std::string, std::less<>> written_;
};

} // namespace engine
