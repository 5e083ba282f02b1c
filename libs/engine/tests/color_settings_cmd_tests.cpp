// "edit.colorSettings": which parameters it takes and refuses, "reset", its reply, the text
// blending gamma that follows it, and that it leaves the document history alone.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/color_policy.hpp"

#include "cms/builtin_profiles.hpp"
#include "compose/text_gamma.hpp"
#include "edit_cmds/monitor_status.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

struct ColourSettingsSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  ~ColourSettingsSession() { compose::set_text_blending_gamma(compose::kDefaultTextBlendingGamma); }
  // The reply's settings, without the display-profile status that EditColorSettingsMonitor
  // looks at.
  engine::EngineResult<json> run(const json &params) {
    auto reply = engine::execute_and_wait(engine, "edit.colorSettings", params);
    if (reply && reply->is_object())
      reply->erase("monitorStatus");
    return reply;
  }
  json current() const { return engine::prefs::color_settings_json(engine.color_settings); }
};

const json colour_defaults = json::parse(R"({
  "workingRgb": "srgb", "workingCmyk": "coated-cmyk", "workingGray": "dot-gain-20-compat",
  "policyRgb": "preserve", "policyCmyk": "preserve", "policyGray": "preserve",
  "askOnMismatch": true, "askOnPaste": true, "askOnMissing": false, "intent": "relative",
  "bpc": true, "dither": true, "blendTextGamma": 1.4500000476837158, "monitorProfile": "auto"})");

json with_members(json base, const json &changes) {
  for (const auto &[key, value] : changes.items())
    base[key] = value;
  return base;
}

TEST(EditColorSettings, ReplacesEachGivenMemberAndRepliesWithTheSettings) {
  const std::pair<const char *, const char *> cases[] = {
      {R"({})", R"({})"},
      {R"({"workingRgb": "display-p3", "intent": "perceptual"})",
       R"({"workingRgb": "display-p3", "intent": "perceptual"})"},
      {R"({"workingCmyk": "coated-cmyk", "workingGray": "gray-gamma-2.2"})",
       R"({"workingCmyk": "coated-cmyk", "workingGray": "gray-gamma-2.2"})"},
      {R"({"policyRgb": "convert", "policyCmyk": "off", "policyGray": "preserve"})",
       R"({"policyRgb": "convert", "policyCmyk": "off"})"},
      {R"({"askOnMismatch": false, "askOnPaste": false, "askOnMissing": true,
           "bpc": false, "dither": false})",
       R"({"askOnMismatch": false, "askOnPaste": false, "askOnMissing": true,
           "bpc": false, "dither": false})"},
      {R"({"blendTextGamma": 2})", R"({"blendTextGamma": 2.0})"},
      {R"({"blendTextGamma": 1.0})", R"({"blendTextGamma": 1.0})"},
      {R"({"blendTextGamma": 2.2})", R"({"blendTextGamma": 2.2000000476837158})"},
      {R"({"blendTextGamma": false})", R"({"blendTextGamma": 1.0})"},
      {R"({"monitorProfile": "rec2020", "unknownKey": [1, 2]})",
       R"({"monitorProfile": "rec2020"})"},
  };
  for (const auto &[params, changed] : cases) {
    ColourSettingsSession session;
    const json expected = with_members(colour_defaults, json::parse(changed));
    EXPECT_EQ(session.run(json::parse(params)), expected) << params;
    EXPECT_EQ(session.current(), expected) << params;
  }
}

TEST(EditColorSettings, RefusesABadMemberAndChangesNothing) {
  const std::pair<const char *, const char *> cases[] = {
      {R"({"workingCmyk": "/nonexistent/Press.ICC"})",
       "cannot read profile `/nonexistent/Press.ICC`: No such file or directory"},
      {R"({"workingRgb": "SRGB"})",
       "`workingRgb` must be one of srgb|display-p3|adobe-rgb-compat|prophoto-compat|linear-srgb|"
       "rec2020 or the path of an .icc file"},
      {R"({"workingRgb": ".icc"})",
       "`workingRgb` must be one of srgb|display-p3|adobe-rgb-compat|prophoto-compat|linear-srgb|"
       "rec2020 or the path of an .icc file"},
      {R"({"workingCmyk": "sgray"})",
       "`workingCmyk` must be one of coated-cmyk or the path of an .icc file"},
      {R"({"workingGray": 3})",
       "`workingGray` must be one of dot-gain-20-compat|sgray|gray-gamma-2.2 or the path of an "
       ".icc file"},
      {R"({"policyRgb": "Convert"})", "`policyRgb` must be one of preserve|convert|off"},
      {R"({"policyGray": {"off": null}})", "`policyGray` must be one of preserve|convert|off"},
      {R"({"askOnPaste": 1})", "`askOnPaste` must be a bool"},
      {R"({"dither": "true"})", "`dither` must be a bool"},
      {R"({"intent": "relative.icc"})",
       "`intent` must be one of relative|perceptual|saturation|absolute"},
      {R"({"blendTextGamma": 0.99})", "`blendTextGamma` must be 1.0..2.2 or a bool"},
      {R"({"blendTextGamma": 2.21})", "`blendTextGamma` must be 1.0..2.2 or a bool"},
      {R"({"blendTextGamma": "2"})", "`blendTextGamma` must be 1.0..2.2 or a bool"},
      {R"({"blendTextGamma": null})", "`blendTextGamma` must be 1.0..2.2 or a bool"},
      {R"({"monitorProfile": "linear-srgb"})",
       "`monitorProfile` must be one of auto|srgb|display-p3|adobe-rgb-compat|prophoto-compat|"
       "rec2020 or the path of an .icc file"},
      {R"({"reset": "yes"})", "`reset` must be a bool"},
      {R"({"monitorProfile": "/nonexistent/display.icc"})",
       "cannot read profile `/nonexistent/display.icc`: No such file or directory"},
      // A valid member before the bad one is not kept either.
      {R"({"reset": true, "workingRgb": "rec2020", "bpc": null})", "`bpc` must be a bool"},
  };
  for (const auto &[params, message] : cases) {
    ColourSettingsSession session;
    ASSERT_TRUE(session.run(json{{"intent", "saturation"}, {"blendTextGamma", 1.8}}));
    const json before = session.current();
    const auto revision = session.engine.preferences_revision;
    EXPECT_THAT(
        session.run(json::parse(params)),
        HasErrorText(fmt::format("invalid parameters for `edit.colorSettings`: {}", message)))
        << params;
    EXPECT_EQ(session.current(), before) << params;
    EXPECT_EQ(session.engine.preferences_revision, revision) << params;
    EXPECT_FLOAT_EQ(compose::text_blending_gamma(), 1.8f) << params;
  }
}

TEST(EditColorSettings, ResetStartsFromTheDefaultsAndKeepsTheGivenMembers) {
  ColourSettingsSession session;
  ASSERT_TRUE(session.run(json::parse(
      R"({"workingRgb": "adobe-rgb-compat", "policyCmyk": "convert", "askOnMissing": true,
          "blendTextGamma": 2.0, "monitorProfile": "srgb"})")));
  // Without "reset" the earlier changes stay.
  EXPECT_EQ((*session.run(json{{"dither", false}}))["workingRgb"], "adobe-rgb-compat");
  EXPECT_EQ(session.run(json{{"reset", true}}), colour_defaults);
  EXPECT_FLOAT_EQ(compose::text_blending_gamma(), compose::kDefaultTextBlendingGamma);
  EXPECT_EQ(session.run(json{{"reset", true}, {"intent", "absolute"}}),
            with_members(colour_defaults, {{"intent", "absolute"}}));
  EXPECT_EQ(session.run(json{{"reset", false}}),
            with_members(colour_defaults, {{"intent", "absolute"}}));
}

TEST(EditColorSettings, SetsTheTextGammaAndCountsARevisionForTheEditor) {
  ColourSettingsSession session;
  const std::pair<json, float> cases[] = {
      {2.2, 2.2f}, {1.0, 1.0f}, {true, 1.45f}, {1.7, 1.7f}, {false, 1.0f}};
  for (const auto &[given, in_force] : cases) {
    const auto revision = session.engine.preferences_revision;
    ASSERT_TRUE(session.run(json{{"blendTextGamma", given}})) << given;
    EXPECT_FLOAT_EQ(compose::text_blending_gamma(), in_force) << given;
    EXPECT_FLOAT_EQ(session.engine.color_settings.blend_text_gamma, in_force) << given;
    EXPECT_GT(session.engine.preferences_revision, revision) << given;
  }
  // prefs.get sees what the command installed.
  EXPECT_EQ(engine::execute_and_wait(session.engine, "prefs.get",
                                     json{{"path", "colorSettings.blendTextGamma"}}),
            json(1.0));
}

TEST(EditColorSettings, LeavesTheDocumentHistoryAlone) {
  ColourSettingsSession session;
  engine::add_document(session.engine, engine_test::small_document(16, 16, 1));
  const auto &history = engine::active_entry(session.engine)->history;
  const auto undo_steps = history.undo.size();
  const auto redo_steps = history.redo.size();
  ASSERT_TRUE(session.run(json{{"workingRgb", "rec2020"}}));
  EXPECT_EQ(history.undo.size(), undo_steps);
  EXPECT_EQ(history.redo.size(), redo_steps);
  EXPECT_EQ(session.engine.color_settings.working_rgb, "rec2020");
}

TEST(EditColorSettings, RowKeepsItsTextsAndGainsAHandler) {
  const engine::CommandSpec *spec = engine::find_command("edit.colorSettings");
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->title, "Color Settings…");
  EXPECT_EQ(spec->shortcut, std::optional<std::string>("Cmd+Shift+K"));
  EXPECT_TRUE(spec->run);
  EXPECT_TRUE(spec->signature.starts_with(R"({"workingRgb":"srgb|display-p3|)"));
  EXPECT_TRUE(spec->signature.ends_with("source auto|manual|fallback, reason)"));
}

TEST(EditColorSettingsMonitor, ReportsTheHostsStatusOrTheSettingsOwnChoice) {
  const std::string srgb(cms::builtin_profile(cms::BuiltinProfile::Srgb)->description);
  struct Case {
    const char *monitor;
    const char *requested;
    const char *source;
    std::string profile;
    json reason;
  };
  const Case cases[] = {
      {"auto", "auto", "fallback", srgb, "this platform doesn't report display profiles"},
      {"display-p3", "display-p3", "manual", "Display P3", nullptr},
      {"srgb", "srgb", "manual", srgb, nullptr},
  };
  for (const Case &c : cases) {
    ColourSettingsSession session;
    const auto reply = engine::execute_and_wait(session.engine, "edit.colorSettings",
                                                json{{"monitorProfile", c.monitor}});
    ASSERT_TRUE(reply) << reply.error().display();
    const json &status = (*reply)["monitorStatus"];
    EXPECT_EQ(status["requested"], c.requested) << c.monitor;
    EXPECT_EQ(status["source"], c.source) << c.monitor;
    EXPECT_EQ(status["profile"], c.profile) << c.monitor;
    EXPECT_EQ(status["reason"], c.reason) << c.monitor;
    EXPECT_EQ(status["display"], nullptr);
    EXPECT_EQ(status["profileName"], nullptr);
    EXPECT_EQ(status["detection"], json({{"state", "unsupported"}}));
    EXPECT_EQ(status["fingerprint"].get<std::string>().size(), 16u);
  }
  // Settings that stopped resolving after they were checked (a file since removed) fall back.
  ColourSettingsSession stale;
  stale.engine.color_settings.monitor_profile = "sgray";
  const json gray = engine::edit_cmds::monitor_status_json(stale.engine);
  EXPECT_EQ(gray["source"], "fallback");
  EXPECT_EQ(gray["profile"], srgb);
  EXPECT_EQ(gray["reason"],
            fmt::format("`{}` is a Gray profile, not RGB",
                        cms::builtin_profile(cms::BuiltinProfile::SGray)->description));
  stale.engine.color_settings.monitor_profile = "/nonexistent/panel.icc";
  EXPECT_EQ(engine::edit_cmds::monitor_status_json(stale.engine)["reason"],
            "cannot read profile `/nonexistent/panel.icc`: No such file or directory");
  ColourSettingsSession hosted;
  const json reported = json::parse(R"({"requested": "auto", "source": "auto",
      "display": "Built-in", "profile": "Panel", "profileName": "Panel", "fingerprint":
      "0123456789abcdef", "detection": {"state": "found"}, "reason": null})");
  hosted.engine.monitor_status = doc::JsonValue(reported);
  const auto reply = engine::execute_and_wait(hosted.engine, "edit.colorSettings", json::object());
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["monitorStatus"], reported);
}

} // namespace
