// Cutting a line of text to a width, for the file panel's path, status line and names.
#pragma once

#include "platform/interface/BFont.h"

#include <string>

namespace platform {

// The text, cut with an ellipsis so that it fits `width`: at its end, or at its start when
// `keepEnd` (a path, whose last folders matter most). A cut never splits a UTF-8 character.
std::string fit_text(const BFont& font, const std::string& text, float width, bool keepEnd);

} // namespace platform
