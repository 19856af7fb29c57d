/*
 * Serves resources from one process-wide table that register_resource fills. A BResources object
 * holds only a status, so all objects see the same table once SetToApplication has been called;
 * before that, look-ups find nothing. Searches run through the table in registration order and the
 * first match wins.
 */
#include "platform/storage/BResources.h"

#include <cstring>
#include <vector>

namespace platform {
namespace {

struct Resource {
    type_code type;
    int32 id;
    const char* name;
    const void* data;
    size_t size;
};

// Built on first use, so registrations from static initialisers in any translation unit find it
// ready whatever order the linker put them in. It is only added to before main and only read
// after, so look-ups need no lock.
std::vector<Resource>& table()
{
    static std::vector<Resource> resources;
    return resources;
}

// The result points into the vector, and a later registration may move its elements, so it must
// not be kept across one.
const Resource* find(type_code type, int32 id)
{
    for (const Resource& r : table())
        if (r.type == type && r.id == id)
            return &r;
    return nullptr;
}

const Resource* find(type_code type, const char* name)
{
    if (!name)
        return nullptr;
    // A resource may be registered without a name; it is then reachable by id or index only.
    for (const Resource& r : table())
        if (r.type == type && r.name && std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

const void* data_of(const Resource* r, size_t* outSize)
{
    // A miss sets the size to 0, so a caller never reads a stale count beside a null pointer.
    if (outSize)
        *outSize = r ? r->size : 0;
    return r ? r->data : nullptr;
}

} // namespace

void register_resource(type_code type, int32 id, const char* name, const void* data, size_t size)
{
    // A repeated type and id is dropped silently. Names are not checked, so two ids of one type
    // may share a name, and a search by name returns the earlier one.
    if (!find(type, id))
        table().push_back(Resource{type, id, name, data, size});
}

} // namespace platform

using platform::data_of;
using platform::find;

status_t BResources::SetToApplication()
{
    fStatus = B_OK;
    return fStatus;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize) const
{
    // An object that was not opened takes the same path as a missing resource: null and size 0.
    return data_of(fStatus == B_OK ? find(type, id) : nullptr, outSize);
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize) const
{
    return data_of(fStatus == B_OK ? find(type, name) : nullptr, outSize);
}

bool BResources::HasResource(type_code type, int32 id) const
{
    return fStatus == B_OK && find(type, id);
}

bool BResources::HasResource(type_code type, const char* name) const
{
    return fStatus == B_OK && find(type, name);
}

bool BResources::GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
                                 size_t* size) const
{
    const auto& resources = platform::table();
    // On false the out parameters are left untouched, so callers must test the result before
    // reading them.
    if (fStatus != B_OK || index < 0 || size_t(index) >= resources.size())
        return false;
    const auto& r = resources[size_t(index)];
    if (type)
        *type = r.type;
    if (id)
        *id = r.id;
    // This may hand back null, for a resource registered without a name.
    if (name)
        *name = r.name;
    if (size)
        *size = r.size;
    return true;
}

bool BResources::GetResourceInfo(const char* name, type_code* type, int32* id, size_t* size) const
{
    if (fStatus != B_OK || !name)
        return false;
    // The type is not compared: if two types use the same name, the one registered first is
    // reported.
    for (const auto& r : platform::table()) {
        if (r.name && std::strcmp(r.name, name) == 0) {
            if (type)
                *type = r.type;
            if (id)
                *id = r.id;
            if (size)
                *size = r.size;
            return true;
        }
    }
    return false;
}
