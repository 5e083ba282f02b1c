#pragma once
// One open document of an engine: its current shared immutable state, the layer selection, the
// edit target and channel view, the history with its snapshots, and the bookkeeping a commit
// keeps (revision, changed region, coalescing key, colour-sampler points).
//
// A document is never edited in place: a change builds a new state and swaps it in, so history
// steps, jobs and renderings keep older states alive and read them from any thread.

#include "engine/channel_target.hpp"
#include "engine/history.hpp"

#include "geom/rect.hpp"
#include "paint/symmetry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// A pending floating selection; its record belongs to the code that settles it.
struct FloatingSelection;

struct LayerMaskView {
  std::uint64_t layer = 0;
  std::string mode; // "gray" or "overlay"
};

struct LayerMaskState {
  std::uint64_t layer = 0;
  std::uint8_t kind = 0;
};

struct ChangedRegion {
  bool known = false; // false: the whole document counts as changed
  geom::IntRect rect;
};

struct CanvasPoint {
  double x = 0;
  double y = 0;
};

// What Show Only This Layer restores: the layer it last showed alone and every layer's
// visibility before the first of a series (absent once restored).
struct ShowOnlyMemo {
  std::uint64_t layer = 0;
  std::optional<std::vector<std::pair<std::uint64_t, bool>>> saved_visibility;
};

struct DocumentEntry {
  DocState state;
  std::optional<std::uint64_t> active_layer;
  std::optional<std::uint64_t> anchor_layer; // one of selected_layers, or absent
  std::vector<std::uint64_t> selected_layers;
  std::vector<std::uint64_t> isolated_layers;
  ChannelTarget channel_target;
  std::vector<bool> hidden_color_channels; // true = hidden; missing = shown
  std::vector<bool> shown_alpha_channels;  // true = shown; missing = hidden
  std::optional<LayerMaskView> layer_mask_view;
  bool quick_mask_hidden = false;
  ShowOnlyMemo show_only;                       // view state, in no history step
  std::vector<std::uint64_t> collapsed_effects; // layers whose effects rows are closed
  std::optional<LayerMaskState> layer_mask_state;
  std::shared_ptr<const FloatingSelection> floating;
  std::uint64_t floating_revision = 0;
  std::optional<std::string> path;
  std::uint64_t revision = 1;
  std::uint64_t clean_revision = 1;
  ChangedRegion changed_region;
  std::optional<std::string> coalesce_key;
  History history;
  std::vector<HistorySnapshot> snapshots;
  std::uint64_t next_snapshot_id = 1;
  std::vector<CanvasPoint> canvas_points;               // colour samplers, at most 10
  std::optional<paint::SymmetrySetting> paint_symmetry; // view state, in no history step
  bool marker = false;
};

// An entry for a document: the topmost top-level layer active, anchored and alone selected (none
// without layers); a new history named "Open" with limit 50 and no budget; revision 1.
DocumentEntry new_document_entry(DocState document, std::optional<std::string> path);

// The selected ids in layer-tree order: selected_layers when it holds the active layer, else the
// active layer alone; empty without an active layer.
std::vector<std::uint64_t> selected_layer_ids(const DocumentEntry &entry);

// Keeps selected_layers and anchor_layer consistent with active_layer and the layer tree.
void sync_layer_selection(DocumentEntry &entry);

// After the state or the active layer changed: drops edit targets and views that no longer fit
// and shows the colour channels again when nothing else would be shown.
void revalidate_targets(DocumentEntry &entry);

// Makes the recorded selection the entry's as far as its layers still exist (after undo/redo).
void restore_selection(DocumentEntry &entry, const HistorySelection &selection);

HistorySelection entry_selection(const DocumentEntry &entry);

// Trims the entry's history to its budget, counting the snapshots' states.
void collect_entry_states(DocumentEntry &entry);

// The number of colour channels of a document's mode (3 RGB/Lab/indexed/multichannel, 4 CMYK,
// 1 otherwise).
std::uint32_t color_channel_count(const doc::Document &document);

} // namespace engine
