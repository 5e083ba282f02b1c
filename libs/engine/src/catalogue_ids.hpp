#pragma once
// The command ids the engine's own code names: commands whose handling on the command road is
// their own (a flag of the row covers everything shared by several commands). Each names a
// catalogue entry; the catalogue tests check that every one exists.

#include <array>
#include <string_view>

namespace engine::command_ids {

inline constexpr std::string_view file_new = "file.new";
inline constexpr std::string_view select_drop = "select.drop";
inline constexpr std::string_view layer_select = "layer.select";
inline constexpr std::string_view layer_from_background = "layer.new.layerFromBackground";
inline constexpr std::string_view layer_comp_apply = "layerComp.apply";
inline constexpr std::string_view tools_set_brush = "tools.setBrush";
inline constexpr std::string_view last_filter = "filter.lastFilter";

inline constexpr std::array all{
    file_new,         select_drop,     layer_select, layer_from_background,
    layer_comp_apply, tools_set_brush, last_filter};

} // namespace engine::command_ids
