#pragma once
// The error of a failed read, passed on as the caller's own failure.

#include "psd/cursor.hpp"

namespace psd {

template <class T> std::unexpected<PsdError> fail(PsdResult<T> &result) {
  return std::unexpected(std::move(result.error()));
}

} // namespace psd
