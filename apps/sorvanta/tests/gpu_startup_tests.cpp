// The GPU start-up plan, its marker file, the adapter choice, the presentation settings and the
// relaunch arguments.

#include "app/crash_guard.hpp"
#include "base/contract.hpp"

#include "app/gpu_startup.hpp"
#include "app/presentation.hpp"
#include "app/relaunch.hpp"
#include "startup_test_support.hpp"
#include <thread>

#include <gtest/gtest.h>

namespace {

using app::GpuBackend;
namespace gs = app::gpu_startup;

// Runs the start-up decisions on tables of made-up inputs and the marker file and panic hook for
// real. The planning, adapter, presentation and relaunch tests compare results without opening a
// GPU. The marker test carries state from one simulated start to the next through a file in a
// fresh folder, so its steps depend on their order. The death tests run their statement in a child
// process and match what it prints to standard error. This helper builds the record a previous
// start would have left, with its last two fields empty.
gs::MarkerRecord previous_record(std::string backend, std::string adapter = "",
                                 std::string adapter_backend = "") {
  return {std::move(backend), std::move(adapter), std::move(adapter_backend), "", ""};
}

// Most cases set a lower-ranked input next to the one that must win. The first has the safe flag,
// the Cpu mode, a Vulkan setting and a "gl" variable together, and the reason names the flag
// alone.
TEST(GpuPlan, RulesInOrder) {
  struct Case {
    gs::PlanInputs inputs;
    std::string debug;
  };
  // The fallback goes one step down from what the last start really used: "vulkan" leads to Dx12,
  // and "auto" that had resolved to "dx12" leads to Cpu. With the setting on Auto that step is
  // remembered; with Dx12 set by hand it is not. An empty backend is reported as "auto". A record
  // of "env:gl" came from the variable, so it doesn't count against the Gl setting.
  const std::vector<Case> cases = {
      {{true, app::RenderingMode::Cpu, GpuBackend::Vulkan, "gl", std::nullopt},
       "Plan { backend: Cpu, env: None, reason: Some(\"--safe-gpu: CPU renderer for this "
       "launch\"), remember: false }"},
      {{false, app::RenderingMode::Cpu, GpuBackend::Vulkan, std::nullopt, std::nullopt},
       "Plan { backend: Cpu, env: None, reason: None, remember: false }"},
      {{false, app::RenderingMode::Auto, GpuBackend::Vulkan, " gl ", previous_record("vulkan")},
       "Plan { backend: Auto, env: Some(\"gl\"), reason: Some(\"SORVANTA_GPU_BACKEND=gl "
       "overrides the backend\"), remember: false }"},
      {{false, app::RenderingMode::Auto, GpuBackend::Metal, std::nullopt, std::nullopt},
       "Plan { backend: Auto, env: None, reason: None, remember: false }"},
      {{false, app::RenderingMode::Auto, GpuBackend::Auto, std::nullopt,
        previous_record("vulkan", "GPU X")},
       "Plan { backend: Dx12, env: None, reason: Some(\"the previous start didn't finish on "
       "vulkan (GPU X); using dx12\"), remember: true }"},
      {{false, app::RenderingMode::Auto, GpuBackend::Auto, std::nullopt,
        previous_record("auto", "Card", "dx12")},
       "Plan { backend: Cpu, env: None, reason: Some(\"the previous start didn't finish on dx12 "
       "(Card); using cpu\"), remember: true }"},
      {{false, app::RenderingMode::Auto, GpuBackend::Dx12, std::nullopt, previous_record("")},
       "Plan { backend: Dx12, env: None, reason: Some(\"the previous start didn't finish on "
       "auto; using dx12\"), remember: false }"},
      {{false, app::RenderingMode::Auto, GpuBackend::Gl, std::nullopt, previous_record("env:gl")},
       "Plan { backend: Gl, env: None, reason: None, remember: false }"}};
  // The debug text holds the four parts of a plan, so a case also fails when the backend is right
  // but the reason or the remember flag is not.
  for (const auto &c : cases)
    EXPECT_EQ(gs::plan_debug(gs::compute_plan(c.inputs)), c.debug);
}

// Blank text means there is no record, while text that isn't a JSON object still gives a record
// with an empty backend: something was left behind, so the plan must treat the last start as
// unfinished.
TEST(GpuMarker, ParsesWhatAPreviousStartLeft) {
  EXPECT_FALSE(gs::parse_marker(" \n\t "));
  EXPECT_EQ(gs::parse_marker("[1,2]"), previous_record(""));
  EXPECT_EQ(gs::parse_marker("not json"), previous_record(""));
  // A field of the wrong type is emptied without losing the others, so the number 7 becomes an
  // empty adapter. Long values are cut: 300 characters of driver text come back as 256.
  const auto record = gs::parse_marker(R"({"backend":"vulkan","adapter":7,"driver":")" +
                                       std::string(300, 'd') + "\"}");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->backend, "vulkan");
  EXPECT_EQ(record->adapter, "");
  EXPECT_EQ(record->driver.size(), 256u);
}

// Plays three starts on one folder: the first holds the marker, one beside it is refused, and a
// later one inherits the record once the first has let go.
TEST(GpuMarker, LifecycleAcrossStarts) {
  const auto folder = startup_test::fresh_folder("settings");
  auto first = gs::read_marker(folder);
  EXPECT_FALSE(first.previous) << "first start ever";
  ASSERT_TRUE(first.slot->marker);
  const gs::Plan plan{GpuBackend::Vulkan, std::nullopt, std::nullopt, false};
  // The result is an optional error text, so false means the write succeeded.
  EXPECT_FALSE(gs::write_marker(*first.slot->marker, gs::plan_record(plan)));
  // The adapter and driver are still empty because the marker is written before an adapter is
  // known; record_adapter fills them in later.
  EXPECT_EQ(
      startup_test::read_text(folder / "gpu-starting.json"),
      R"json({"adapter":"","adapterBackend":"","backend":"vulkan","driver":"","version":"0.10.0 (dev build)"})json");
  // A start that runs beside the first gets a slot without a marker, so it has nothing with which
  // to overwrite or delete the record in use.
  EXPECT_FALSE(gs::read_marker(folder).slot->marker) << "held by the running start";
  // The driver name and its version are joined with a space, and the marker's current record is
  // updated together with the file that the next start reads.
  gs::record_adapter(*first.slot, {"llvmpipe", "gl", "cpu", "Mesa", "4.5"});
  EXPECT_EQ(first.slot->marker->current.driver, "Mesa 4.5");
  // The start dies here: the next one finds the record.
  first.slot->marker->file.close();
  // Closing the handle gives up the hold but leaves the file on disk, which is the state a killed
  // process leaves. A start that ends well goes through close_marker instead.
  auto second = gs::read_marker(folder);
  ASSERT_TRUE(second.previous);
  EXPECT_EQ(second.previous->adapter, "llvmpipe");
  // The warning ends in a semicolon and a space, so it reads as the first half of a longer
  // message.
  EXPECT_EQ(gs::previous_start_warning(*second.previous, plan),
            "the previous start didn't finish (GPU backend vulkan, adapter \"llvmpipe\"); ");
  // Taking moves the marker out of the slot, which leaves a single owner to close it.
  auto marker = second.slot->take();
  ASSERT_TRUE(marker);
  EXPECT_FALSE(second.slot->take()) << "taken once";
  // Closing deletes the file, so the next start finds no record. A write after that must fail with
  // a text and not bring the file back.
  gs::close_marker(*marker);
  EXPECT_FALSE(std::filesystem::exists(folder / "gpu-starting.json"));
  EXPECT_EQ(gs::write_marker(*marker, {}), "marker closed");
}

TEST(CrashGuard, AdapterChoice) {
  using app::crash_guard::AdapterBackend;
  using app::crash_guard::AdapterFacts;
  using app::crash_guard::DeviceType;
  const AdapterFacts intel_vulkan{0x8086, AdapterBackend::Vulkan, DeviceType::IntegratedGpu, true};
  const AdapterFacts intel_dx12{0x8086, AdapterBackend::Dx12, DeviceType::IntegratedGpu, true};
  const AdapterFacts other_dx12{0x10de, AdapterBackend::Dx12, DeviceType::DiscreteGpu, true};
  const AdapterFacts other_vulkan{0x10de, AdapterBackend::Vulkan, DeviceType::DiscreteGpu, true};
  const AdapterFacts software{0, AdapterBackend::Dx12, DeviceType::Cpu, true};
  const AdapterFacts gl{0, AdapterBackend::Gl, DeviceType::Other, true};
  struct Case {
    std::vector<AdapterFacts> adapters;
    GpuBackend plan;
    // Index into the adapters of the case, not a rank.
    std::size_t chosen;
    bool note;
  };
  // On Auto, two Intel adapters give the Dx12 one at index 1 and a note, while the other vendor's
  // pair gives Vulkan at index 1 without one. On Cpu a software adapter is taken quietly; without
  // one the first adapter is used and a note says so. Between equal adapters the lower index wins.
  const std::vector<Case> cases = {{{gl}, GpuBackend::Auto, 0, false},
                                   {{intel_vulkan, intel_dx12}, GpuBackend::Auto, 1, true},
                                   {{other_dx12, other_vulkan}, GpuBackend::Auto, 1, false},
                                   {{software, other_dx12}, GpuBackend::Cpu, 0, false},
                                   {{other_dx12, gl}, GpuBackend::Cpu, 0, true},
                                   {{other_vulkan, other_vulkan}, GpuBackend::Auto, 0, false}};
  for (const auto &c : cases) {
    // Each case gets its own note, so text from an earlier case can't satisfy this one.
    app::crash_guard::AdapterNote note;
    const auto chosen = app::crash_guard::select_adapter(c.adapters, c.plan, note);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, c.chosen);
    EXPECT_EQ(note.note.has_value(), c.note);
  }
  app::crash_guard::AdapterNote note;
  // The copy differs from the usable adapter in can_present alone, so the error below is due to
  // that flag.
  AdapterFacts hidden = intel_vulkan;
  hidden.can_present = false;
  EXPECT_EQ(app::crash_guard::select_adapter({hidden}, GpuBackend::Auto, note).error(),
            "no graphics adapter found");
  EXPECT_TRUE(app::crash_guard::select_adapter({intel_dx12, hidden}, GpuBackend::Auto, note));
  EXPECT_TRUE(note.note) << "the Intel note counts adapters that cannot present";
}

// The three inputs are the low-latency flag, the mode text and the latency text. The summary marks
// a value as an override when it came from one of the texts.
TEST(Presentation, OverridesAndWarnings) {
  using app::presentation::resolve;
  EXPECT_EQ(resolve({}).summary, "autovsync, latency default");
  // The flag alone changes the mode and turns on frame pacing, but leaves the latency at its
  // default.
  const auto low = resolve({true, std::nullopt, std::nullopt});
  EXPECT_EQ(low.summary, "autonovsync, latency default");
  EXPECT_TRUE(low.pace_frames);
  // Both texts are trimmed, the mode ignores case, and a leading plus sign is accepted in the
  // number.
  EXPECT_EQ(resolve({false, " FIFO ", "+2"}).summary, "fifo (override), latency 2 (override)");
  EXPECT_EQ(resolve({false, "immediate", std::nullopt}).mode,
            app::presentation::PresentationMode::AutoNoVsync);
  // The values sit just outside 1 to 3, carry a sign or a fraction, or overflow 32 bits. The last
  // must be refused, not wrapped into range.
  for (const std::string bad : {"0", "4", "-1", "2.0", "99999999999"}) {
    const auto settings = resolve({false, std::nullopt, bad});
    EXPECT_FALSE(settings.latency) << bad;
    EXPECT_EQ(settings.warnings, std::vector<std::string>{"LUMIVANDRE_FRAME_LATENCY=" + bad +
                                                          " isn't 1, 2 or 3; ignored"});
  }
  // Blank texts count as unset, so they give no warning.
  EXPECT_TRUE(resolve({false, "  ", "  "}).warnings.empty());
  // The two checks are independent: a bad mode doesn't hide a bad latency, and the mode's warning
  // comes first with the value spelled as it was given.
  const auto both = resolve({false, "Turbo", "9"});
  ASSERT_EQ(both.warnings.size(), 2u);
  EXPECT_EQ(both.warnings[0],
            "LUMIVANDRE_PRESENT_MODE=Turbo isn't fifo, autovsync or novsync (immediate, mailbox); "
            "ignored");
}

// Arguments after the separator are file names, so a flag appended at the end would be opened as a
// file. Without a separator the end is the right place.
TEST(Relaunch, SafeGpuGoesBeforeTheSeparator) {
  EXPECT_EQ(app::relaunch_arguments({"a.png"}), (std::vector<std::string>{"a.png", "--safe-gpu"}));
  EXPECT_EQ(app::relaunch_arguments({"--new-instance", "--", "-x.png"}),
            (std::vector<std::string>{"--new-instance", "--safe-gpu", "--", "-x.png"}));
}

} // namespace

namespace {

// An exception that leaves a thread ends in std::terminate. The pattern needs the log line first
// and the runtime's own report after it, so the hook must log and then pass control on to the
// default handling.
TEST(CrashGuardDeathTest, EscapingWorkerFaultIsLoggedBeforeTheDefaultReport) {
  // The statement starts a thread, so the child runs the test program afresh instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        app::crash_guard::install_panic_hook();
        std::thread([] { throw std::runtime_error("boom"); }).join();
      },
      "ERROR \\[.\\] sorvanta::crash_guard: Lumivandre internal error: boom(.|\n)*terminate "
      "called");
}

// A contract failure doesn't throw, so it reaches the log by another way than an escaping
// exception. The same text must appear twice, first in the log line and then after "fatal:".
TEST(CrashGuardDeathTest, BrokenContractIsLoggedBeforeTheProgramStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        app::crash_guard::install_panic_hook();
        std::thread([] { base::contract_failure("tile index out of range"); }).join();
      },
      "ERROR \\[.\\] sorvanta::crash_guard: Lumivandre internal error: tile index out of "
      "range(.|\n)*fatal: tile index out of range");
}

} // namespace
