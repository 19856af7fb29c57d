// Where BNodeInfo's icons come from (namespace platform).
//
// The pictures of a node's icons belong to the tracker kit, which knows the icon theme and
// fills bitmaps; storage knows neither, and must not reach up for them. The tracker installs
// its lookups here instead, before main, and BNodeInfo asks through them. Without them (a
// program linked without the tracker kit) a node has no icon.
#pragma once

#include "platform/support/SupportDefs.h"

#include <sys/types.h>

class BBitmap;

namespace platform {

struct NodeIconLookups {
    // The icon the desktop shows for the node at `path` (its kind in `mode`, its file type
    // attribute in `mimeType`, empty when it has none), `size` pixels square.
    status_t (*desktopIcon)(const char* path, mode_t mode, const char* mimeType, int32 size,
                            BBitmap* bitmap) = nullptr;
    // The node's own icon, when the desktop keeps one for it; B_ENTRY_NOT_FOUND otherwise.
    status_t (*ownIcon)(const char* path, int32 size, BBitmap* bitmap) = nullptr;
};

void set_node_icon_lookups(const NodeIconLookups& lookups);
const NodeIconLookups& node_icon_lookups();

} // namespace platform
