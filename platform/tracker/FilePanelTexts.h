// FilePanelTexts: what a file panel says — its titles, buttons, the way up, the counts under
// its list and why a folder could not be read — so that a program can have its panels speak
// its own language. Our own; the defaults are English.
//
// In the counts "{n}" stands for the number; in `cannotRead` "{path}" and "{reason}" for the
// folder and why.
#pragma once

#include "platform/support/SupportDefs.h"

#include <functional>
#include <string>

namespace platform {

struct FilePanelTexts {
    std::string openTitle = "Open";
    std::string folderTitle = "Select a folder";
    std::string saveTitle = "Save";
    std::string up = "Up";
    std::string open = "Open";
    std::string save = "Save";
    std::string cancel = "Cancel";
    std::string name = "Name:";
    std::string oneFolder = "{n} folder";
    std::string folders = "{n} folders";
    std::string oneFile = "{n} file";
    std::string files = "{n} files";
    std::string noEntries = "No entries";
    std::string cannotRead = "Cannot read {path}: {reason}";
    // Why a folder could not be read; the system's text when not given.
    std::function<std::string(status_t)> reason;
};

// The text with every "{key}" replaced by `value`.
std::string fill_in(std::string text, const char* key, const std::string& value);

} // namespace platform
