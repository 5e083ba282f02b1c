#pragma once
// The constant rows of the command catalogue and the availability checks they name. Rows hold
// program texts only; catalogue_build.cpp turns them into CommandSpec entries once per process.

#include <span>
#include <string_view>

namespace engine {

enum class Availability {
  Always,
  DocumentOpen,
  HasDocument,
  HasActiveLayer,
  ActiveLayer,
  PixelLayer,
  PixelTarget,
  PaintableLayer,
  FillTarget,
  ContentAwareFill,
  ActiveLayerPixels,
  Clipboard,
  UserSlices,
  BrushSource,
  HasComps,
  CompsToExport,
  CompApplied,
  SelectionToRestore,
  BackgroundLayer,
  PasteInto,
  LayerMask,
  CopiedStyle,
  GroupLayer,
  HasNotes,
  HasPaths,
  SlicesUnlocked,
  LayerBasedSlice,
  HasSelection,
  DocumentHasLayers,
  LayersSelected,
  LayerSelected,
  TwoOrMoreSelected,
  TwoPixelLayersSelected,
  DistributeLayers,
  LinkLayers,
  LayersLinked,
  StampDown,
  FrameFromLayers,
  ArtboardSelected,
  ArtboardFromGroup,
  ArtboardFromLayers,
  ApplyLayerMask,
  MaskFromSelection,
  MaskOverlay,
  CanMakeBackground,
  LayerEffects,
  AnyLayerEffects,
  AnyLayerGroups,
  VisibleAdjustmentLayers,
  WarpLayer,
  FilterableLayer,
  FloatDocument,
  TypeLayer,
  TypeTargets,
  StyleTarget,
  TypeLayersInDocument,
  ConvertToPointText,
  ConvertToParagraphText,
  ReleaseTypeFromPath,
  SmartObject,
  SmartObjectWarp,
  SmartObjectWarpBox,
  SmartFilters,
  AlphaChannels,
  SpotChannels,
  SplitChannels,
  Timeline,
  RevertAvailable,
};

struct CatalogueRow {
  std::string_view id;
  std::string_view title;
  std::string_view menu;      // menu names joined by '>'; empty: in no menu
  std::string_view signature; // empty: composed from shared pieces at build time
  Availability check;
  std::string_view shortcut; // empty: none
  bool changes_document;
};

namespace catalogue_rows {
// Positions 1-51, then everything between the adjustment kinds and the anchor-editing entries,
// then everything after those.
std::span<const CatalogueRow> head() noexcept;
std::span<const CatalogueRow> middle() noexcept;
std::span<const CatalogueRow> tail() noexcept;
} // namespace catalogue_rows

} // namespace engine
