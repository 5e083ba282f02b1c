#include "shortcut_sets/bindable_entries.hpp"

#include "engine/catalogue.hpp"
#include "engine/window_command_rows.hpp"

#include <algorithm>
#include <unordered_map>

namespace engine::shortcut_sets {
namespace {

using WindowRow = WindowCommandRow;

constexpr WindowRow window_rows[] = {
    {"ui.symmetryTransform", "Transform Symmetry", "", {}},
    {"tool.reset", "Reset Tool", "", {}},
    {"tool.resetAll", "Reset All Tools", "", {}},
    {"window.panel.group", "Change Panel Group", "", {}},
    {"window.panel.layout", "Change Panel Layout", "", {}},
    {"window.panel.move", "Move Panel", "", {}},
    {"window.panel.float", "Float Panel", "", {}},
    {"window.panel.dock", "Dock Panel", "", {}},
    {"window.panel.activate", "Activate Panel", "", {}},
    {"window.panel.close", "Close Panel", "", {}},
    {"file.open", "Open…", "File", "Cmd+O"},
    {"file.save", "Save", "File", "Cmd+S"},
    {"file.saveAs", "Save As…", "File", "Cmd+Shift+S"},
    {"file.exit", "Exit", "File", "Cmd+Q"},
    {"edit.freeTransform", "Free Transform", "Edit", "Cmd+T"},
    {"file.export.exportAs", "Export As…", "File>Export", "Cmd+Alt+Shift+W"},
    {"file.export.quickExportAsPng", "Quick Export as PNG", "File>Export", {}},
    {"edit.transform.scale", "Scale", "Edit>Transform", {}},
    {"edit.transform.rotate", "Rotate", "Edit>Transform", {}},
    {"edit.transform.skew", "Skew", "Edit>Transform", {}},
    {"edit.transform.distort", "Distort", "Edit>Transform", {}},
    {"edit.transform.perspective", "Perspective", "Edit>Transform", {}},
    {"select.selectAndMask", "Select and Mask…", "Select", "Cmd+Alt+R"},
    {"view.rulers", "Rulers", "View", "Cmd+R"},
    {"view.show.grid", "Grid", "View>Show", "Cmd+'"},
    {"view.show.guides", "Guides", "View>Show", "Cmd+;"},
    {"view.snap", "Snap", "View", "Cmd+Shift+;"},
    {"view.lockGuides", "Lock Guides", "View", "Cmd+Alt+;"},
    {"view.extras", "Extras", "View", "Cmd+H"},
    {"view.show.targetPath", "Target Path", "View>Show", "Cmd+Shift+H"},
    {"view.screenMode.cycle", "Cycle Screen Mode", "", "F"},
    {"view.darkenInterface", "Darken Interface", "", "Cmd+Shift+F1"},
    {"view.lightenInterface", "Lighten Interface", "", "Cmd+Shift+F2"},
    {"edit.freeTransformCopy", "Free Transform a Copy", "", "Cmd+Alt+T"},
    {"type.editText", "Edit Type", "", {}},
    {"view.zoomIn", "Zoom In", "View", "Cmd+="},
    {"view.zoomOut", "Zoom Out", "View", "Cmd+-"},
    {"view.fitOnScreen", "Fit on Screen", "View", "Cmd+0"},
    {"view.actualPixels", "100%", "View", "Cmd+1"},
    {"view.rotateView", "Rotate View", "", {}},
    {"view.resetView", "Reset View", "View", {}},
    {"window.newWindowForDocument", "New Window for Document", "Window>Arrange", {}},
    {"window.toggle.layers", "Layers", "Window", "F7"},
    {"window.toggle.history", "History", "Window", {}},
    {"window.toggle.properties", "Properties", "Window", {}},
    {"window.toggle.color", "Color", "Window", "F6"},
    {"window.toggle.brushSettings", "Brush Settings", "Window", "F5"},
    {"window.toggle.brushes", "Brushes", "Window", {}},
    {"window.toggle.navigator", "Navigator", "Window", {}},
    {"window.toggle.toolbar", "Tools", "Window", {}},
    {"window.togglePanels", "Show/Hide All Panels", "", "Tab"},
    {"window.toggle.dock", "Show/Hide Panels", "", "Shift+Tab"},
    {"window.toggle.options", "Options", "Window", {}},
    {"window.nextDocument", "Next Document", "", "Ctrl+Tab"},
    {"window.previousDocument", "Previous Document", "", "Ctrl+Shift+Tab"},
    {"window.theme.toggle", "Next Appearance Mode", "Window", {}},
    {"window.theme.pro", "Pro Theme", "Window>Theme", {}},
    {"window.theme.proMedium", "Pro Medium Gray Theme", "Window>Theme", {}},
    {"window.theme.proLightGray", "Pro Light Gray Theme", "Window>Theme", {}},
    {"window.theme.proLight", "Pro Light Theme", "Window>Theme", {}},
    {"window.theme.studio", "Studio Theme", "Window>Theme", {}},
    {"window.theme.studioLight", "Studio Light Theme", "Window>Theme", {}},
    {"window.theme.classic", "Classic Theme", "Window>Theme", {}},
    {"window.theme.solarizedDark", "Solarized Dark Theme", "Window>Theme", {}},
    {"window.theme.adwaita", "Adwaita Light Theme", "Window>Theme", {}},
    {"window.theme.adwaitaDark", "Adwaita Dark Theme", "Window>Theme", {}},
    {"window.theme.breezeLight", "Breeze Light Theme", "Window>Theme", {}},
    {"window.theme.breezeDark", "Breeze Dark Theme", "Window>Theme", {}},
    {"window.theme.softLight", "Soft Light Theme", "Window>Theme", {}},
    {"window.theme.softDark", "Soft Dark Theme", "Window>Theme", {}},
    {"window.theme.system", "Sync with system", "Window>Theme", {}},
    {"edit.search", "Search…", "Edit", "Cmd+F"},
    {"help.systemInfo", "System Info…", "Help", {}},
    {"help.about", "About Sorvanta", "Help", {}},
};

constexpr ToolRow tool_table[] = {
    {"tools.select.move", "Move Tool", "V"},
    {"tools.select.artboard", "Artboard Tool", "V"},
    {"tools.select.rectMarquee", "Rectangular Marquee Tool", "M"},
    {"tools.select.ellipseMarquee", "Elliptical Marquee Tool", "M"},
    {"tools.select.singleRowMarquee", "Single Row Marquee Tool", {}},
    {"tools.select.singleColumnMarquee", "Single Column Marquee Tool", {}},
    {"tools.select.lasso", "Lasso Tool", "L"},
    {"tools.select.polygonLasso", "Polygonal Lasso Tool", "L"},
    {"tools.select.magneticLasso", "Magnetic Lasso Tool", "L"},
    {"tools.select.magicWand", "Magic Wand Tool", "W"},
    {"tools.select.crop", "Crop Tool", "C"},
    {"tools.select.perspectiveCrop", "Perspective Crop Tool", "C"},
    {"tools.select.eyedropper", "Eyedropper Tool", "I"},
    {"tools.select.colorSampler", "Color Sampler Tool", "I"},
    {"tools.select.ruler", "Ruler Tool", "I"},
    {"tools.select.note", "Note Tool", "I"},
    {"tools.select.count", "Count Tool", "I"},
    {"tools.select.brush", "Brush Tool", "B"},
    {"tools.select.pencil", "Pencil Tool", "B"},
    {"tools.select.mixerBrush", "Mixer Brush Tool", "B"},
    {"tools.select.colorReplacement", "Color Replacement Tool", "B"},
    {"tools.select.eraser", "Eraser Tool", "E"},
    {"tools.select.backgroundEraser", "Background Eraser Tool", "E"},
    {"tools.select.magicEraser", "Magic Eraser Tool", "E"},
    {"tools.select.gradient", "Gradient Tool", "G"},
    {"tools.select.paintBucket", "Paint Bucket Tool", "G"},
    {"tools.select.type", "Horizontal Type Tool", "T"},
    {"tools.select.verticalType", "Vertical Type Tool", "T"},
    {"tools.select.horizontalTypeMask", "Horizontal Type Mask Tool", "T"},
    {"tools.select.verticalTypeMask", "Vertical Type Mask Tool", "T"},
    {"tools.select.hand", "Hand Tool", "H"},
    {"tools.select.rotateView", "Rotate View Tool", "R"},
    {"tools.select.zoom", "Zoom Tool", "Z"},
    {"tools.select.remove", "Remove Tool", "J"},
    {"tools.select.spotHealing", "Spot Healing Brush Tool", "J"},
    {"tools.select.healing", "Healing Brush Tool", "J"},
    {"tools.select.patch", "Patch Tool", "J"},
    {"tools.select.contentAwareMove", "Content-Aware Move Tool", "J"},
    {"tools.select.redEye", "Red Eye Tool", "J"},
    {"tools.select.cloneStamp", "Clone Stamp Tool", "S"},
    {"tools.select.patternStamp", "Pattern Stamp Tool", "S"},
    {"tools.select.historyBrush", "History Brush Tool", "Y"},
    {"tools.select.blur", "Blur Tool", {}},
    {"tools.select.sharpen", "Sharpen Tool", {}},
    {"tools.select.smudge", "Smudge Tool", {}},
    {"tools.select.dodge", "Dodge Tool", "O"},
    {"tools.select.burn", "Burn Tool", "O"},
    {"tools.select.sponge", "Sponge Tool", "O"},
    {"tools.select.quickSelection", "Quick Selection Tool", "W"},
    {"tools.select.objectSelection", "Object Selection Tool", "W"},
    {"tools.select.pen", "Pen Tool", "P"},
    {"tools.select.freeformPen", "Freeform Pen Tool", "P"},
    {"tools.select.curvaturePen", "Curvature Pen Tool", "P"},
    {"tools.select.addAnchorPoint", "Add Anchor Point Tool", "P"},
    {"tools.select.deleteAnchorPoint", "Delete Anchor Point Tool", "P"},
    {"tools.select.convertPoint", "Convert Point Tool", "P"},
    {"tools.select.pathSelection", "Path Selection Tool", "A"},
    {"tools.select.directSelection", "Direct Selection Tool", "A"},
    {"tools.select.rectangle", "Rectangle Tool", "U"},
    {"tools.select.ellipseShape", "Ellipse Tool", "U"},
    {"tools.select.triangle", "Triangle Tool", "U"},
    {"tools.select.polygon", "Polygon Tool", "U"},
    {"tools.select.line", "Line Tool", "U"},
    {"tools.select.customShape", "Custom Shape Tool", "U"},
    {"tools.select.slice", "Slice Tool", "C"},
    {"tools.select.sliceSelect", "Slice Select Tool", "C"},
    {"tools.select.frame", "Frame Tool", "K"},
};
constexpr WindowRow temporary_rows[] = {
    {"tools.temporary.hand", "Hand Tool (hold)", "Tools>Temporary", "Space"},
    {"tools.temporary.zoomIn", "Zoom In (hold, drag to scrub)", "Tools>Temporary", "Cmd+Space"},
    {"tools.temporary.zoomOut", "Zoom Out (hold)", "Tools>Temporary", "Alt+Space"},
    {"tools.temporary.erase", "Erase with Brush or Pencil (hold)", "Tools>Temporary", "`"},
};

std::vector<std::string_view> split_menu(std::string_view menu) {
  std::vector<std::string_view> out;
  while (!menu.empty()) {
    const std::size_t cut = menu.find('>');
    out.push_back(menu.substr(0, cut));
    if (cut == std::string_view::npos)
      break;
    menu.remove_prefix(cut + 1);
  }
  return out;
}

std::vector<BindableEntry> build_entries() {
  std::vector<BindableEntry> entries;
  for (const CommandSpec &spec : all_commands()) {
    BindableEntry entry{spec.id, spec.title, {}, std::nullopt, EntryKind::Command};
    entry.menu_path.assign(spec.menu_path.begin(), spec.menu_path.end());
    if (spec.shortcut)
      entry.default_shortcut = *spec.shortcut;
    entries.push_back(std::move(entry));
  }
  for (const WindowRow &row : window_rows)
    entries.push_back(
        {row.id, row.label, split_menu(row.menu), row.shortcut, EntryKind::WindowCommand});
  for (const ToolRow &row : tool_table)
    entries.push_back({row.id, row.label, {"Tools"}, row.key, EntryKind::Tool});
  for (const WindowRow &row : temporary_rows)
    entries.push_back(
        {row.id, row.label, split_menu(row.menu), row.shortcut, EntryKind::TemporaryTool});
  return entries;
}

} // namespace

const std::vector<BindableEntry> &bindable_entries() {
  static const std::vector<BindableEntry> entries = build_entries();
  return entries;
}

const BindableEntry *find_bindable_entry(std::string_view id) {
  static const std::unordered_map<std::string_view, const BindableEntry *> index = [] {
    std::unordered_map<std::string_view, const BindableEntry *> map;
    for (const BindableEntry &entry : bindable_entries())
      map.emplace(entry.id, &entry); // the first of a repeated id wins
    return map;
  }();
  const auto found = index.find(id);
  return found == index.end() ? nullptr : found->second;
}

bool is_tool_id(std::string_view id) {
  return std::any_of(std::begin(tool_table), std::end(tool_table),
                     [&](const ToolRow &row) { return row.id == id; });
}

} // namespace engine::shortcut_sets

namespace engine {

std::span<const WindowCommandRow> window_command_rows() noexcept {
  return shortcut_sets::window_rows;
}
std::span<const ToolRow> tool_rows() noexcept { return shortcut_sets::tool_table; }

} // namespace engine
