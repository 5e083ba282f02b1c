// Pending dialogs' forms also arrive from the control protocol's dialog requests: every body,
// the width rules and the button row must take any JSON object without failing.

#include "editor_ui/dialog_forms.hpp"
#include "doc/document.hpp"
#include "editor_ui/crop_preset_confirm.hpp"
#include "editor_ui/dialog_buttons.hpp"
#include "editor_ui/dialog_host.hpp"
#include "editor_ui/fonts.hpp"
#include "editor_ui/load_stack_confirm.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

// One ImGui context for the whole run, its font atlas built once.
void ensure_context() {
  static const bool ready = [] {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 1.0f / 60;
    (void)ui::ui_fonts(*io.Fonts);
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return true;
  }();
  (void)ready;
}

void draw(ui::DialogKind kind, const nlohmann::json &form) {
  nlohmann::json work = form;
  ui::DialogEnvironment env;
  // The form's own "presets" stands in for the tool preset library the crop rule reads.
  const nlohmann::json presets = form.value("presets", nlohmann::json());
  env.confirm_allowed = [&presets](const nlohmann::json &f) {
    return ui::can_confirm_load_stack(f) && ui::crop_preset_dialog_can_confirm(presets, f);
  };
  env.active_document = std::make_shared<const doc::Document>(
      doc::new_document("fuzz", 8, 8, color::ColorMode::Rgb, color::SampleFormat::U8));
  ImGui::NewFrame();
  ImGui::Begin("##fuzz-dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
  ui::DialogBodyContext ctx;
  ctx.kind = kind;
  ctx.form = &form;
  ctx.work_form = &work;
  ctx.title = "Dialog";
  ctx.env = &env;
  ctx.enter_allowed = true;
  ctx.tab_step = 1;
  (void)ui::dialog_body(ctx);
  ImGui::End();
  ImGui::Render();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const nlohmann::json form =
      nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (!form.is_object())
    return 0;
  (void)ui::select_form_body(form);
  (void)ui::dialog_width({}, form, form);
  (void)ui::dialog_button_plan(ui::DialogKind::Form, form, {});
  ensure_context();
  draw(ui::DialogKind::Form, form);
  draw(ui::DialogKind::Message, form);
  return 0;
}
