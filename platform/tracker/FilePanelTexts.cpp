#include "platform/tracker/FilePanelTexts.h"

namespace platform {

std::string fill_in(std::string text, const char* key, const std::string& value)
{
    std::string marker = std::string("{") + key + "}";
    // From the end of each value put in, so a value that holds a marker is left as it is.
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

} // namespace platform
