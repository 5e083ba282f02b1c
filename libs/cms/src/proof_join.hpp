#pragma once
// Two stage lists joined through a device: the first leg's device values are clipped to 0..1
// before the second leg reads them (proofing and gamut round trips).

#include "cms/pipeline.hpp"

#include <utility>
#include <vector>

namespace cms {

inline std::vector<Stage> join_with_clamp(std::vector<Stage> first, std::vector<Stage> second) {
  first.emplace_back(stage::Clamp{});
  for (Stage &s : second)
    first.push_back(std::move(s));
  return first;
}

} // namespace cms
