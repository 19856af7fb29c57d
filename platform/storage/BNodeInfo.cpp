// BNodeInfo reads and writes the file type itself; the pictures of icons come through the
// lookups the tracker kit installs (NodeIcons.h), since storage sits below the kits that know
// bitmaps and icon themes.
#include "platform/storage/BNodeInfo.h"

#include "platform/storage/BNode.h"
#include "platform/storage/NodeIcons.h"

#include <cstring>

namespace platform {
namespace {

NodeIconLookups gLookups;

} // namespace

void set_node_icon_lookups(const NodeIconLookups& lookups)
{
    gLookups = lookups;
}

const NodeIconLookups& node_icon_lookups()
{
    return gLookups;
}

} // namespace platform

namespace {

status_t own_icon(const char* path, icon_size which, BBitmap* icon)
{
    const platform::NodeIconLookups& lookups = platform::node_icon_lookups();
    return lookups.ownIcon ? lookups.ownIcon(path, int32(which), icon) : B_ENTRY_NOT_FOUND;
}

} // namespace

BNodeInfo::BNodeInfo(BNode* node)
{
    SetTo(node);
}

status_t BNodeInfo::SetTo(BNode* node)
{
    fNode = nullptr;
    if (!node)
        return fStatus = B_BAD_VALUE;
    if (node->InitCheck() != B_OK)
        return fStatus = node->InitCheck();
    fNode = node;
    return fStatus = B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
    if (fStatus != B_OK)
        return fStatus;
    ssize_t length = fNode->ReadAttr(B_MIME_TYPE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, type,
                                     size_t(B_MIME_TYPE_LENGTH - 1));
    if (length < 0)
        return status_t(length);
    type[length] = 0;
    // The attribute may carry its terminating NUL or not; either way the text ends there.
    return std::strlen(type) > 0 ? B_OK : B_ENTRY_NOT_FOUND;
}

status_t BNodeInfo::SetType(const char* type)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!type || !*type)
        return fNode->RemoveAttr(B_MIME_TYPE_ATTRIBUTE);
    size_t length = std::strlen(type);
    if (length >= size_t(B_MIME_TYPE_LENGTH))
        return B_BAD_VALUE;
    ssize_t written = fNode->WriteAttr(B_MIME_TYPE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, type, length);
    return written < 0 ? status_t(written) : B_OK;
}

status_t BNodeInfo::GetIcon(BBitmap* icon, icon_size which) const
{
    if (fStatus != B_OK)
        return fStatus;
    return own_icon(fNode->NodePath(), which, icon);
}

status_t BNodeInfo::GetTrackerIcon(BBitmap* icon, icon_size which) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (own_icon(fNode->NodePath(), which, icon) == B_OK)
        return B_OK;
    const platform::NodeIconLookups& lookups = platform::node_icon_lookups();
    if (!lookups.desktopIcon)
        return B_ENTRY_NOT_FOUND;
    // The stat the node was set with, taken a moment ago, tells its kind; a node set some
    // other way is looked at now.
    struct stat st = fNode->fSetStat;
    if (fNode->fFd >= 0 || st.st_mode == 0) {
        status_t status = fNode->GetStat(&st);
        if (status != B_OK)
            return status;
    }
    char type[B_MIME_TYPE_LENGTH];
    if (!S_ISREG(st.st_mode) || GetType(type) != B_OK)
        type[0] = 0;
    return lookups.desktopIcon(fNode->NodePath(), st.st_mode, type, int32(which), icon);
}
