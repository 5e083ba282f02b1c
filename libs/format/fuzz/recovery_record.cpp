// Fuzzes the reader of crash-recovery records (files of the recovery folder that a crash may
// have left half written): every input is either refused or gives a record, which the key
// sanitiser and the record writer then take without fault.

#include "format/recovery_records.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  (void)format::sanitize_recovery_key(text);
  if (auto record = format::parse_recovery_record(text)) {
    (void)format::sanitize_recovery_key(record->key);
    (void)format::recovery_record_text(*record);
  }
  return 0;
}
