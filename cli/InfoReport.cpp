/*
 * Renders file facts, conversion reports and failures as single lines, in plain text or JSON. For
 * JSON, object() lays out the fields of a FileInfo, a conversion report then edits that object,
 * and line() serialises the result, as it does for failures. The ordered JSON type keeps keys in
 * insertion order, so the order written here is the order printed.
 */
#include "InfoReport.h"

#include <nlohmann/json.hpp>

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

Json object(const FileInfo& info) {
    return {
        {"path", info.path},
        {"width", info.width},
        {"height", info.height},
        {"description", info.description},
        {"mask_plane", info.hasMask},
        {"mask", info.hasMask},  // the old name of mask_plane, kept for scripts
        {"store_type", info.storeType},
        {"palette_depth", info.paletteDepth},
        {"color_count", info.colorCount},
        {"has_team_color", info.hasTeamColor},
    };
}

Json nameOrNull(const std::string& name) { return name.empty() ? Json(nullptr) : Json(name); }

// File names need not be valid UTF-8; such bytes become U+FFFD rather than
// stopping the output.
std::string line(const Json& json) {
    // Indent -1 gives compact output, and newlines inside strings are escaped, so each record
    // stays on one line.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string textLine(const FileInfo& info) {
    return info.path + ": " + std::to_string(info.width) + "x" + std::to_string(info.height) +
           ", " + info.description + ", " + (info.hasTeamColor ? "team colour" : "no team colour");
}

std::string jsonLine(const FileInfo& info) { return line(object(info)); }

std::string jsonLine(const ConversionReport& report) {
    Json json = object(report.rle);
    // The key exists already, so this replaces its value and path stays first.
    json["path"] = report.input;
    json["output"] = report.output;
    // A non-empty pngLayout marks a decode report; encodeFile leaves it empty.
    if (!report.pngLayout.empty()) {
        json["mask_output"] = nameOrNull(report.maskOutput);
        json["png"] = report.pngLayout;
    } else {
        json.erase("description");  // the file's own text comes from reading it
        json.erase("mask_plane");
        json.erase("mask");
        json["mask_input"] = nameOrNull(report.maskInput);
        json["palette"] = nameOrNull(report.palette);
        json["type_from"] = report.typeFrom;
    }
    return line(json);
}

std::string failureJsonLine(const std::string& path, const std::string& message) {
    return line(Json{{"path", path}, {"error", message}});
}

}  // namespace cli
