// Catalogue rows of measurement and analysis.

#include "image_cmds/image_rows.hpp"

#include "engine/availability.hpp"
#include "image_cmds/analysis_data_points.hpp"
#include "image_cmds/analysis_record.hpp"

namespace engine::image_cmds {
namespace {

// Positions run from 740 to 747 in array order. Select Data Points is the one row without a check:
// its handler works on the engine's measurement log and needs no open document. Record
// Measurements does require one, and its handler tests for it again. The key list in the Select
// Data Points signature is plain text; the keys really accepted come from data_point_keys, so a
// change there has to be copied here by hand. Count Tool and Analysis Info set no flags, and
// Straighten Layer names no menu, so those fields keep the defaults of CommandRow.
constexpr CommandRow rows[] = {
    {.position = 740,
     .id = "image.analysis.setMeasurementScale",
     .title = "Set Measurement Scale…",
     .menu = "Image>Analysis",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 741,
     .id = "image.analysis.selectDataPoints",
     .title = "Select Data Points…",
     .menu = "Image>Analysis",
     .signature =
         R"~({"selection":[keys]|{key:bool}?,"ruler":[keys]|{key:bool}?,"count":[keys]|{key:bool}?,"reset":bool=false} (keys: label,dateTime,document,source,scale,scaleUnits,scaleFactor,count,area,perimeter,circularity,height,width,grayMin,grayMax,grayMean,grayMedian,integratedDensity,histogram,length,angle))~",
     .handler = select_data_points,
     .flags = flag::changes_document},
    {.position = 742,
     .id = "image.analysis.recordMeasurements",
     .title = "Record Measurements",
     .menu = "Image>Analysis",
     .signature =
         R"~({"source":"auto|selection|ruler|count"="auto","dateTime":str?} → {source, rows})~",
     .check = check_document_open,
     .handler = record_measurements,
     .flags = flag::changes_document},
    {.position = 743,
     .id = "image.analysis.rulerTool",
     .title = "Ruler Tool",
     .menu = "Image>Analysis",
     .signature =
         R"~({"start":[x,y],"end":[x,y],"protractor":[x,y]|null?,"clear":bool=false} (no params: read) → X/Y/W/H/angle/L1/L2)~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 744,
     .id = "image.analysis.countTool",
     .title = "Count Tool",
     .menu = "Image>Analysis",
     .signature = "{} → count groups and markers (edit with count.*)",
     .check = check_document_open},
    {.position = 745,
     .id = "image.analysis.placeScaleMarker",
     .title = "Place Scale Marker…",
     .menu = "Image>Analysis",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 746,
     .id = "image.analysis.straightenLayer",
     .title = "Straighten Layer",
     .signature =
         R"~({"crop":bool=(active layer is the Background)} (rotates so the ruler line is level; crop = rotate the canvas and crop to the image))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 747,
     .id = "image.analysis.info",
     .title = "Analysis Info",
     .menu = "Image>Analysis",
     .signature = "{} → scale, ruler readout, count groups, note and log counts",
     .check = check_document_open},
};

} // namespace

// Hands out a view of the static table without copying, so the result can be kept for the life of
// the program. The array is local to this source file, which makes this function the way for other
// code to reach the rows.
std::span<const CommandRow> analysis_rows() noexcept { return rows; }

} // namespace engine::image_cmds
