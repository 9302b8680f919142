#include "InfoReport.h"

#include <nlohmann/json.hpp>

namespace cli {

std::string textLine(const FileInfo& info) {
    return info.path + ": " + std::to_string(info.width) + "x" + std::to_string(info.height) +
           ", " + info.description + ", " + (info.hasMask ? "mask" : "no mask");
}

std::string jsonLine(const FileInfo& info) {
    const nlohmann::ordered_json object = {
        {"path", info.path},     {"width", info.width},
        {"height", info.height}, {"description", info.description},
        {"mask", info.hasMask},
    };
    // File names need not be valid UTF-8; such bytes become U+FFFD rather
    // than stopping the output.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace cli
