/*
 * Holds the parameter tables of the automation tools as constant data and looks them up by record
 * name. Each table row gives a field's name, type, presence and description; record() ties a table
 * to its name, and kRecords gathers those that find_record can reach. Records keep a span and
 * string views, not copies, so tables and texts need static storage. Some tables draw in others by
 * type: RunSteps uses the RunParams record, and PointerEvents the pointer event record, which
 * stands outside kRecords with its own accessor.
 */
#include "automation/mcp_records.hpp"

#include "mcp/record_catalogue.hpp"

#include <array>

namespace automation {
namespace {

using enum FieldType;
constexpr Presence kRequired = Presence::Required;
constexpr Presence kOptional = Presence::Optional;

// Unless `open` is true, the schema gets `additionalProperties: false`, so a misspelt argument
// doesn't match it. An empty description leaves that key out.
constexpr RecordSpec record(std::string_view name, std::span<const FieldSpec> fields,
                            std::string_view description = {}, bool open = false) {
  return RecordSpec{name, fields, description, open};
}

constexpr std::string_view kReadPath =
    "Path beneath the configured automation read root: relative (forward slashes) or absolute.";
constexpr std::string_view kWriteDir = "Directory beneath the configured automation write root: "
                                       "relative (forward slashes) or absolute.";
constexpr std::string_view kDocIndex =
    "Document index from `session_list` (default: the active document).";

constexpr std::array kOpen = {FieldSpec{"path", Text, kRequired, kReadPath}};

// Only `path` must be given; the other fields also take null, which is their schema default.
// `center` needs exactly two numbers: [640, 360.5] matches, [640] doesn't.
constexpr std::array kPlace = {
    FieldSpec{"path", Text, kRequired, kReadPath},
    FieldSpec{"index", Usize, kOptional, kDocIndex},
    FieldSpec{"scale", F64, kOptional,
              "Scale as a percentage; defaults to fitting a file larger than the canvas."},
    FieldSpec{"fit", Boolean, kOptional, "Place at a centred size instead of a scaled one."},
    FieldSpec{"center", F64Pair, kOptional, "Centre of the placed layer, in document pixels."},
};

// `visible_only` is Optional, not DefaultFalse, because a schema default of false would contradict
// the true stated in its text. The 0..12 range of `quality` is also in the text only.
constexpr std::array kExportLayers = {
    FieldSpec{"dir", Text, kRequired, kWriteDir},
    FieldSpec{"index", Usize, kOptional, kDocIndex},
    FieldSpec{"format", Text, kOptional, "Export format (default png)."},
    FieldSpec{"prefix", Text, kOptional, "Filename prefix (default: the document name)."},
    FieldSpec{"visible_only", Boolean, kOptional,
              "Export only the layers that are visible (default true)."},
    FieldSpec{"quality", F64, kOptional, "Encoder quality, 0..12, for the formats that take one."},
};

constexpr std::array kExportDataSets = {
    FieldSpec{"dir", Text, kRequired, kWriteDir},
    FieldSpec{"index", Usize, kOptional, kDocIndex},
    FieldSpec{"format", Text, kOptional, "Export format (default png)."},
    FieldSpec{"data_sets", TextList, kOptional,
              "Only these data sets, by name; default every one of them."},
    FieldSpec{"naming", Text, kOptional,
              "Filename template with `{name}`, `{index}` and `{document}` (default `{name}`)."},
};

constexpr std::array kImportDataSets = {
    FieldSpec{"path", Text, kRequired, kReadPath},
    FieldSpec{"index", Usize, kOptional, kDocIndex},
    FieldSpec{"delimiter", Text, kOptional, "Field delimiter (default `,`)."},
};

// With every field optional the schema has no `required` key, and {} matches. The choices for
// `mode`, `depth` and `background` live in the texts alone: a depth of 12 still passes the schema,
// whose only bound for U32 is a minimum of 0.
constexpr std::array kNew = {
    FieldSpec{"width", U32, kOptional, ""},
    FieldSpec{"height", U32, kOptional, ""},
    FieldSpec{"mode", Text, kOptional, "rgb | gray | cmyk | lab"},
    FieldSpec{"depth", U32, kOptional, "8 | 16 | 32"},
    FieldSpec{"background", Text, kOptional, "white | black | transparent | #rrggbb"},
    FieldSpec{"name", Text, kOptional, ""},
};

// `tiffLayers` has a schema default of false and stays a plain boolean, so null doesn't match it,
// unlike the Optional fields. The U8 fields get 0..255 from their type, wider than their texts
// say: a `quality` of 200 passes the schema.
constexpr std::array kSave = {
    FieldSpec{"path", Text, kOptional,
              "Target beneath the configured automation write root: relative (forward slashes) "
              "or absolute.\nThe extension selects the format. Omit to write back to the "
              "document's own file, which\nworks only for a PSD, PSB or .velmar file kept in its "
              "own format; any other save needs\n`path`, so a flattened or converted copy never "
              "replaces the opened file."},
    FieldSpec{"format", Text, kOptional,
              "Format override as an extension (velmar, psd, png, jpg, tif, webp, exr, …)."},
    FieldSpec{"quality", U8, kOptional,
              "JPEG or WebP quality 1..100. A WebP saved with a quality is lossy; without one it "
              "is lossless."},
    FieldSpec{"tiffLayers", Boolean, Presence::DefaultFalse,
              "TIFF: keep the layers (Photoshop layer data). Off by default: a flat TIFF."},
    FieldSpec{"tgaBits", U8, kOptional,
              "TGA: 24 or 32 bits per pixel. 32 writes the alpha channel (or else the "
              "transparency) as the\nalpha, 24 none. Unset: 32 with an alpha channel or "
              "transparency, else 24."},
    FieldSpec{"dpxBits", U8, kOptional,
              "DPX: 8, 10, 12 or 16 bits per sample. Unset: 8 for an 8-bit document, else 16."},
    FieldSpec{"index", Usize, kOptional, ""},
};

constexpr std::array kDocIndexFields = {FieldSpec{"index", Usize, kOptional, kDocIndex}};

constexpr std::array kPreview = {
    FieldSpec{"index", Usize, kOptional,
              "Headless mode only: document index (default: the active document).\nBridge "
              "previews capture the app window and reject `index`."},
    FieldSpec{"max_side", U32, kOptional,
              "Longest side of a headless preview (default 1024, maximum 2048).\nZero requests "
              "full size within that ceiling. Bridge mode returns the window screenshot."},
};

// `index` is required here, so neither null nor a missing value matches, while the optional
// `index` of the other tables allows both.
constexpr std::array kSelect = {FieldSpec{"index", Usize, kRequired, ""}};

constexpr std::array kList = {
    FieldSpec{"filter", Text, kOptional,
              "Only commands whose id, label or keywords contain this text (case-insensitive)."},
    FieldSpec{"enabled_only", Boolean, kOptional, "Only commands that can run right now."},
};

// Serves two schemas: its own record and, through run_params_record, each step of a batch, so a
// field added or made required here changes both. `params` is Any, so its schema has a description
// and a null default but no type, and any JSON value matches.
constexpr std::array kRun = {
    FieldSpec{"id", Text, kRequired,
              "Command id, e.g. `layer.new.layer`, `filter.blur.gaussianBlur`."},
    FieldSpec{"params", Any, kOptional,
              "Command parameters as a JSON object (see the `params` doc in `command_list`)."},
    FieldSpec{"wait", Boolean, kOptional,
              "Wait for a long command (filters, Content-Aware Fill, Vizuroduve, …) to finish "
              "(default\ntrue). With false it runs as a background job and the result is "
              "`{\"job\": id}`: poll it\nwith `jobs_list`, stop it with `jobs_cancel`."},
};

constexpr std::array kJobCancel = {
    FieldSpec{"job", U64, kOptional,
              "The job id from `command_run` / `jobs_list` (omit to cancel every running job)."},
};

// `steps` becomes an array of references to the RunParams definition, so each step needs an `id`
// and admits no keys beyond those of kRun. No minimum length is set, and an empty array matches.
constexpr std::array kBatch = {
    FieldSpec{"steps", RunSteps, kRequired,
              "Commands to run in order: `[{\"id\": \"layer.new.layer\", \"params\": {\"name\": "
              "\"Ink\"}}, …]`. A\nstep with `\"wait\": false` starts a long command as a "
              "background job (its result is\n`{\"job\": id}`, as in `command_run`); later steps "
              "that edit the same document fail until\nthe job ends."},
    FieldSpec{"stop_on_error", Boolean, kOptional,
              "Stop at the first failing step (default true)."},
};

constexpr std::array kScreenshot = {
    FieldSpec{"max_side", U32, kOptional,
              "Downscale the window screenshot to this longest side (maximum 2048).\nOmit or "
              "pass zero to keep the original size."},
};

// This record is closed but the events in it are open: an unknown key next to `events` doesn't
// match the schema, while one inside an event does.
constexpr std::array kPointer = {
    FieldSpec{"events", PointerEvents, kRequired,
              "Events in document coordinates: "
              "`[{\"kind\":\"down|move|up\",\"x\":..,\"y\":..,\"pressure\":..}]`."},
    FieldSpec{"modifiers", Any, kOptional,
              "Modifier keys, e.g. `{\"shift\":true}` (also `alt`, `command`, `ctrl`, `space`)."},
    FieldSpec{"button", Text, kOptional,
              "Mouse button: `left` (default), or `right` / `secondary`: with the Move tool "
              "or\n`{\"command\":true}` it opens the canvas layer menu, with a painting tool the "
              "Brush Preset\npicker."},
};

// `kind` is optional, so its schema is an `anyOf` of the PointerKind reference and null. Only `x`
// and `y` are required: {"x": 10, "y": 20} is a complete event.
constexpr std::array kPointerEvent = {
    FieldSpec{"kind", PointerKind, kOptional, "`down`, `move` (default) or `up`."},
    FieldSpec{"x", F64, kRequired, "Document x in pixels."},
    FieldSpec{"y", F64, kRequired, "Document y in pixels."},
    FieldSpec{"pressure", F64, kOptional, "Pen pressure 0..1 (default 1)."},
    FieldSpec{"tiltX", F64, kOptional, "A simulated pen's tilt, as a stylus reports it."},
    FieldSpec{"tiltY", F64, kOptional, ""},
    FieldSpec{"rotation", F64, kOptional, "A simulated pen's barrel rotation."},
};

// The accepted keys are listed only in this text: `fields` is Any, so the schema can't catch a
// misspelt key inside it, and a change to the keys means editing the text by hand. The `\n` breaks
// are part of the description; the splits between literals aren't.
constexpr std::array kUiSet = {
    FieldSpec{
        "fields", Any, kRequired,
        "Fields for the control method `ui.set`: tool, panels, dock, dockTabs, dockWidth, "
        "colorPanel\n({background: bool} picks which swatch the Color panel edits), "
        "maskTarget,\nvectorMaskTarget, selectionMode, zoom, center, rotation (view angle in "
        "degrees), fit, theme (pro, proMedium, studio,\nstudioLight, classic, solarizedDark, "
        "adwaita, adwaitaDark, breezeLight, breezeDark, softLight, softDark), brushSection, "
        "brushTab,\nbrushesView, brushPicker ([x, y] opens the Brush Preset picker there, null "
        "closes it),\nbrushPickerName, brushPickerStroke, brushPickerTip (the picker card's "
        "parts, at least one\non), brushPickerScale (the picker footer's card-scale slider, "
        "0.15 to 2, 1 the standard),\nbrushSize, gradientBlendMode\n(a blend mode name, for "
        "the Gradient tool), gradientClassic (bool), eyedropperSampleSize\n(\"point\" or 1, "
        "3, 5, 11, 31, 51, 101), eyedropperSample (current, currentAndBelow, "
        "all,\nallNoAdjustments, currentAndBelowNoAdjustments), eyedropperRing (bool), "
        "cropOverlay (thirds,\ngrid, diagonal, triangle, goldenRatio, goldenSpiral), "
        "cropOverlayShow (auto, always, never),\ncropOverlayOrientation (0..3), cropShield (an "
        "object patching show_cropped_area, enabled,\ncolor (\"matchCanvas\" or \"custom\"), "
        "custom_color ([r, g, b]), opacity (0..100),\nauto_adjust, classic_mode and "
        "auto_center_preview), cropFill (background or contentAware,\nthe Crop tool's Fill), "
        "shapeStroke (an object patching width, align, cap, join, miterLimit,\ndashes, "
        "dashOffset and opacity; null disables the stroke). Shape stroke fields use\n"
        "`shape.edit` names and units; colour comes from `tools.setColors`. camTransformOnDrop "
        "(bool,\nthe Content-Aware Move tool's Transform On Drop). tileGrid (bool, a developer "
        "overlay of the\nactive layer's storage tiles). layerFilter (an object patching by "
        "(\"kind\", \"name\" or\n\"mode\"), kinds (a list of layer kinds), name (matches part "
        "of the layer name) and mode (a\nblend mode name) for the Layers panel filter). "
        "strokeTrace (true, false, \"stderr\" or \"off\":\nthe stroke latency trace at "
        "runtime; a CSV file is set at launch with --stroke-trace, not\nover this channel). "
        "Other fields are an error."},
};

constexpr std::array kMenu = {FieldSpec{"id", Text, kRequired, "Menu item / command id."}};

// `params` has no text and the type Any, so its schema is just {"default": null}, which accepts
// every value.
constexpr std::array kControl = {
    FieldSpec{"method", Text, kRequired, "Any control-protocol method, e.g. `ui.dialog.open`."},
    FieldSpec{"params", Any, kOptional, ""},
};

// A table can be found by name only once it is listed here. Names must be unique, as find_record
// returns the first match, and RunParams and BatchParams must stay, since their accessors
// dereference the result without a check.
const std::array kRecords = {
    record("OpenParams", kOpen),
    record("PlaceParams", kPlace),
    record("ExportLayersParams", kExportLayers),
    record("ExportDataSetsParams", kExportDataSets),
    record("ImportDataSetsParams", kImportDataSets),
    record("NewParams", kNew),
    record("SaveParams", kSave),
    record("DocIndex", kDocIndexFields),
    record("PreviewParams", kPreview),
    record("SelectParams", kSelect),
    record("ListParams", kList),
    record("RunParams", kRun),
    record("JobCancelParams", kJobCancel),
    record("BatchParams", kBatch),
    record("ScreenshotParams", kScreenshot),
    record("PointerParams", kPointer,
           "Strict: an argument the tool doesn't forward is an error, not silently dropped."),
    record("UiSetParams", kUiSet),
    record("MenuParams", kMenu),
    record("ControlParams", kControl),
};

// Not in kRecords, so find_record("PointerEvent") gives nullptr. The final `true` makes the record
// open: its schema has no `additionalProperties` key. The name must equal the one in the reference
// that the PointerEvents type writes.
const RecordSpec kPointerEventRecord = record(
    "PointerEvent", kPointerEvent,
    "One `ui_pointer` event, for the tool schema only: events are forwarded to `ui.pointer` as "
    "JSON.",
    true);

} // namespace

// Names are compared exactly, case included. The result points into the static table, so a caller
// may keep it but doesn't own it; nullptr means there is no such record.
const RecordSpec *find_record(std::string_view name) {
  for (const auto &record : kRecords)
    if (record.name == name)
      return &record;
  return nullptr;
}

const RecordSpec &run_params_record() { return *find_record("RunParams"); }
const RecordSpec &batch_params_record() { return *find_record("BatchParams"); }
const RecordSpec &pointer_event_record() { return kPointerEventRecord; }

} // namespace automation
