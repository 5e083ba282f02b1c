/*
 * Finds a member's type by its exact key, without trying aliases; a key not found is a contract
 * failure.
 */
#include "section_reader.hpp"

#include "base/contract.hpp"

namespace app {

const settings::Type &member_type(const settings::Type &record, std::string_view key) {
  for (const settings::Field &field : record.fields)
    if (field.key == key)
      return *field.type;
  base::contract_failure("member_type: the record has no such key");
}

} // namespace app
