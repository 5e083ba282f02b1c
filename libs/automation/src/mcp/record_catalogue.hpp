#pragma once
// The sub-record that only describes the events of `ui_pointer` in its schema.

#include "automation/mcp_records.hpp"

namespace automation {

const RecordSpec &pointer_event_record();

} // namespace automation
