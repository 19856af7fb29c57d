// The desktop's icons for files (namespace platform: reached through BNodeInfo, which asks
// for them through the lookups this file installs in storage).
//
// The icon the file manager shows comes from the node's content type: the file-type attribute
// when set, else the shared MIME database's guess from the name (GIO), "inode/directory" for a
// folder. The picture comes from the icon theme (Adwaita, then hicolor) at the wanted size, and
// from generic pictures of our own when no theme is installed. Pictures are decoded once per
// content type and size.
#pragma once

#include "platform/support/SupportDefs.h"

#include <sys/types.h>

class BBitmap;

namespace platform {

// Fills a 16 x 16 or 32 x 32 bitmap with the icon the desktop shows for the node at `path`.
status_t GetDesktopIcon(const char* path, mode_t mode, const char* mimeType, int32 size,
                        BBitmap* bitmap);

// Fills the bitmap with the node's own icon, when the desktop keeps one for it (GIO's
// "metadata::custom-icon"); B_ENTRY_NOT_FOUND otherwise, leaving the bitmap alone.
status_t GetOwnIcon(const char* path, int32 size, BBitmap* bitmap);

// The icon theme folders searched, first match wins; tests point this elsewhere. Null brings
// back the desktop's own folders.
void SetIconThemeRoots(const char* const* roots);

} // namespace platform
