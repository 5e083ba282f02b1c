// The device health record: which event wins, the texts the compositor and the window show,
// and that a failed device is never touched again.
#include "gpu/compositor.hpp"
#include "gpu/device_health.hpp"

#include "fake_backend.hpp"

#include <gtest/gtest.h>

namespace {

using gpu::DeviceEvent;
using gpu::DeviceEventKind;
using gpu::DeviceLossReason;

// The tests feed device events into a health record, either through a fake back end that the
// record was attached to or straight through `record`, and then read back which failure stands. A
// loss outranks an error, and among events of equal rank the first one stays. Once a failure
// stands, polling is refused and the compositor that was given the record returns its text as an
// error before it starts on the GPU. Errors raised while a compositor is being built take another
// path: they come back from the build and leave the record empty.
TEST(DeviceHealth, FreshRecordHasNoFailure) {
  gpu_test::FakeBackend backend;
  auto health = gpu::new_device_health(backend);
  EXPECT_EQ(health->failure(), std::nullopt);
  EXPECT_TRUE(health->poll(backend, gpu::PollMode::WaitAll));
  EXPECT_EQ(backend.polls, 1);
}

TEST(DeviceHealth, LossWithoutMessageNamesItsReason) {
  for (auto [reason, text] : {std::pair{DeviceLossReason::Unknown, "lost by the driver"},
                              std::pair{DeviceLossReason::Destroyed, "device destroyed"}}) {
    // Every case needs its own back end and record, because the loss from the first case would
    // stand and hide the second.
    gpu_test::FakeBackend backend;
    auto health = gpu::new_device_health(backend);
    backend.lose(reason, "");
    EXPECT_EQ(health->failure(), (DeviceEvent{DeviceEventKind::Lost, text}));
  }
}

// The kind is worked out from the message text without regard to case: "LOST" and "Destroyed" make
// a loss, while "Out of Memory" stays an error. The message itself is kept as it came.
TEST(DeviceHealth, UncapturedErrorsAreErrorsUnlessTheyMentionLoss) {
  struct Case {
    const char *text;
    DeviceEventKind kind;
  };
  for (const Case &c : {Case{"Out of Memory", DeviceEventKind::Error},
                        Case{"Parent device is LOST", DeviceEventKind::Lost},
                        Case{"buffer was Destroyed", DeviceEventKind::Lost},
                        Case{"validation failed", DeviceEventKind::Error}}) {
    gpu_test::FakeBackend backend;
    auto health = gpu::new_device_health(backend);
    backend.report_error(c.text);
    ASSERT_TRUE(health->failure()) << c.text;
    EXPECT_EQ(health->failure()->kind, c.kind) << c.text;
    EXPECT_EQ(health->failure()->message, c.text);
    EXPECT_EQ(health->uncaptured_errors(), 1u);
  }
}

TEST(DeviceHealth, FirstLineSummaryTrimsAndCuts) {
  const std::string long_line(250, 'x');
  // Blank lines at the start are skipped, and the first line with text is cut from 250 to 200
  // characters, with an ellipsis added after the cut.
  EXPECT_EQ(gpu::first_line_summary("\n  \r\n" + long_line + "\nrest"),
            std::string(200, 'x') + "\u2026");
  // The bytes C2 A0 are a no-break space in UTF-8, which has to be trimmed like ordinary white
  // space without splitting the two-byte character.
  EXPECT_EQ(gpu::first_line_summary("  \t\n\xC2\xA0 error here \r\nsecond"), "error here");
  EXPECT_EQ(gpu::first_line_summary(" \n\t\n"), "");
  // Exactly 200 characters is still within the limit, so no ellipsis is added.
  EXPECT_EQ(gpu::first_line_summary(std::string(200, 'y')), std::string(200, 'y'));
}

TEST(DeviceHealth, LossReplacesAnErrorButNothingReplacesALoss) {
  gpu::DeviceHealth error_then_loss;
  error_then_loss.record({DeviceEventKind::Error, "first"});
  error_then_loss.record({DeviceEventKind::Lost, "gone"});
  // The later loss takes over both kind and message; nothing of the earlier error remains.
  EXPECT_EQ(error_then_loss.failure(), (DeviceEvent{DeviceEventKind::Lost, "gone"}));

  gpu::DeviceHealth loss_then_error;
  loss_then_error.record({DeviceEventKind::Lost, "gone"});
  loss_then_error.record({DeviceEventKind::Error, "later"});
  loss_then_error.record({DeviceEventKind::Lost, "again"});
  // Neither an error nor a second loss displaces the first loss, so the reason shown is the one
  // that came first.
  EXPECT_EQ(loss_then_error.failure(), (DeviceEvent{DeviceEventKind::Lost, "gone"}));

  gpu::DeviceHealth two_errors;
  two_errors.record({DeviceEventKind::Error, "first"});
  two_errors.record({DeviceEventKind::Error, "second"});
  EXPECT_EQ(two_errors.failure(), (DeviceEvent{DeviceEventKind::Error, "first"}));
}

TEST(DeviceHealth, FailedRecordNeverPollsTheDevice) {
  gpu_test::FakeBackend backend;
  auto health = gpu::new_device_health(backend);
  // An error is enough to stop polling; it does not take a loss. `poll` reports false and `check`
  // returns quietly, and the count of 0 shows that neither reached the back end.
  health->record({DeviceEventKind::Error, "x"});
  EXPECT_FALSE(health->poll(backend, gpu::PollMode::WaitAll));
  health->check(backend);
  EXPECT_EQ(backend.polls, 0);
}

TEST(DeviceHealth, DeviceErrorInAPollIsALoss) {
  gpu_test::FakeBackend backend;
  auto health = gpu::new_device_health(backend);
  // A timeout does not count as a failure: the poll still reports true and the record stays open,
  // which is why the following `check` can poll again and find the device error.
  backend.poll_outcome = gpu::PollOutcome::Timeout;
  EXPECT_TRUE(health->poll(backend, gpu::PollMode::WaitAll));
  backend.poll_outcome = gpu::PollOutcome::DeviceError;
  health->check(backend);
  EXPECT_EQ(health->failure(),
            (DeviceEvent{DeviceEventKind::Lost, "the device stopped responding"}));
}

TEST(DeviceHealth, EventTexts) {
  EXPECT_EQ(gpu::event_text({DeviceEventKind::Error, "boom"}), "GPU error: boom");
  // Without a message the colon is dropped too, so the text does not end in a dangling separator.
  EXPECT_EQ(gpu::event_text({DeviceEventKind::Lost, ""}), "GPU device lost");
  EXPECT_EQ(gpu::event_text({DeviceEventKind::Lost, "reset"}), "GPU device lost: reset");
}

TEST(CompositorConstruction, ErrorsRaisedWhileBuildingFailTheBuild) {
  gpu_test::FakeBackend backend;
  auto health = gpu::new_device_health(backend);
  // Makes the fake back end reject the pipeline of this kernel, with a validation error that the
  // build has to catch and return.
  backend.fail_pipeline = "fs_blend";
  auto built = gpu::build_compositor(backend, gpu::TextureFormat::Rgba32F);
  ASSERT_FALSE(built);
  EXPECT_EQ(
      built.error().text,
      "couldn't build the compositor's pipelines: Validation Error: kernel fs_blend rejected");
  EXPECT_EQ(health->failure(), std::nullopt); // captured, not an uncaptured device error
  backend.fail_pipeline.clear();
  // The failed build leaves nothing behind that would block another attempt on the same back end.
  EXPECT_TRUE(gpu::build_compositor(backend, gpu::TextureFormat::Rgba32F));

  // An error raised by an effect-map pipeline only leaves layer effects to the CPU.
  backend.fail_pipeline = "fs_mglow";
  auto without_maps = gpu::build_compositor(backend, gpu::TextureFormat::Rgba32F);
  ASSERT_TRUE(without_maps) << without_maps.error().text;
  // The build succeeds with the effect maps switched off, so callers have to ask for this flag
  // before they count on them.
  EXPECT_FALSE((*without_maps)->effect_maps_available());
  EXPECT_EQ(health->failure(), std::nullopt);
}

TEST(CompositorConstruction, AccumulatorFormat) {
  gpu::DeviceLimits limits;
  EXPECT_EQ(gpu::choose_accumulator_format(limits), gpu::TextureFormat::Rgba32F);
  // Without 32-bit float render targets the accumulator falls back to half floats.
  limits.rgba32f_target = false;
  EXPECT_EQ(gpu::choose_accumulator_format(limits), gpu::TextureFormat::Rgba16F);
}

TEST(DeviceHealth, ComposeOnALostDeviceFailsBeforeAnyGpuWork) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  auto health = gpu::new_device_health(backend);
  (*compositor)->set_health(health);
  backend.lose(DeviceLossReason::Unknown, "simulated (ui.gpu.simulateLoss)");
  // Counted after the compositor was created, so textures made at construction do not blur the
  // comparison; a difference afterwards could come only from `compose`.
  const int created = backend.textures_created;
  const doc::Document d =
      doc::new_document("lost", 64, 64, color::ColorMode::Rgb, color::SampleFormat::U8);
  auto stats = (*compositor)->compose(d, {0, 0, 64, 64}, [](auto &, auto, auto &) {});
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().text, "GPU device lost: simulated (ui.gpu.simulateLoss)");
  EXPECT_EQ(backend.textures_created, created);
  EXPECT_EQ(backend.work, 0);
}

} // namespace
