// Catalogue rows of the "jobs." commands.

#include "jobs_cmds/jobs_rows.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"
#include "engine/job_commands.hpp"

namespace engine::jobs_cmds {
namespace {

// Each row ties a command id to the handler run for it. The array has static storage, so the span
// that jobs_rows() returns over it stays valid for the whole run.
constexpr CommandRow rows[] = {
    {.position = 888,
     .id = "jobs.list",
     .title = "List Background Jobs",
     .signature = "{}",
     .handler = run_jobs_list},
    {.position = 889,
     .id = "jobs.cancel",
     .title = "Cancel Background Job",
     .signature = R"~({"job":u64? (default: every running job)})~",
     .handler = run_jobs_cancel},
};

} // namespace

std::span<const CommandRow> jobs_rows() noexcept { return rows; }

} // namespace engine::jobs_cmds
