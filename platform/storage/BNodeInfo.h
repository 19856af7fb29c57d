// BNodeInfo: a node's file type and icons.
//
// The file type is the extended attribute "user.mime_type" (the freedesktop convention). A
// node's own icon is the one the desktop keeps for it (GIO's custom-icon metadata); the icon the
// file manager shows falls back to the icon theme's picture for the node's content type.
#pragma once

#include "platform/storage/Mime.h"
#include "platform/support/SupportDefs.h"

class BBitmap;
class BNode;

class BNodeInfo {
public:
    BNodeInfo() = default;
    explicit BNodeInfo(BNode* node);

    status_t SetTo(BNode* node);
    status_t InitCheck() const { return fStatus; }

    // `type` must hold B_MIME_TYPE_LENGTH bytes.
    status_t GetType(char* type) const;
    status_t SetType(const char* type);

    // Both fill a 16 x 16 or 32 x 32 bitmap (B_CMAP8, B_RGB32 or B_RGBA32) of the given size.
    status_t GetIcon(BBitmap* icon, icon_size which = B_LARGE_ICON) const;
    status_t GetTrackerIcon(BBitmap* icon, icon_size which = B_LARGE_ICON) const;

private:
    BNode* fNode = nullptr;
    status_t fStatus = B_NO_INIT;
};
