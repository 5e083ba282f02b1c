#pragma once
// Layer and document ids: one process-wide counter, starting at 1, shared by layers and
// documents, so no id is handed out twice while the process runs. Lock-free, any thread.

#include <cstdint>

namespace doc {

std::uint64_t next_id() noexcept;

// Makes sure later ids are above `largest` (used after reading a document that keeps its ids).
void raise_id_counter_past(std::uint64_t largest) noexcept;

} // namespace doc
