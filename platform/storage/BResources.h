// BResources: the resources of the application, found by type and id or by type and name.
//
// On Linux the resources are not a block appended to the program file: the build turns every
// resource into a constant array compiled into the executable, and a generated source registers
// each one with platform::register_resource before main runs. SetToApplication therefore never
// touches the file system, and the data handed out stays valid for the life of the process.
#pragma once

#include "platform/support/SupportDefs.h"

class BResources {
public:
    BResources() = default;

    // Opens the running program's resources. A program built without any is still a program:
    // the call succeeds and every look-up finds nothing.
    status_t SetToApplication();
    status_t InitCheck() const { return fStatus; }

    // The bytes of a resource, or null when there is none. `outSize` (may be null) gets the
    // byte count. The data is read-only and is never freed.
    const void* LoadResource(type_code type, int32 id, size_t* outSize) const;
    const void* LoadResource(type_code type, const char* name, size_t* outSize) const;

    bool HasResource(type_code type, int32 id) const;
    bool HasResource(type_code type, const char* name) const;

    // The index-th resource, in the order they were registered; false past the last. Any of the
    // out parameters may be null.
    bool GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
                         size_t* size) const;
    // The first resource of any type with this name.
    bool GetResourceInfo(const char* name, type_code* type, int32* id, size_t* size) const;

private:
    status_t fStatus = B_NO_INIT;
};

namespace platform {

// Adds one resource to the application's table; called by the build's generated source during
// static initialisation. Neither `name` nor `data` is copied: both must live as long as the
// process. The first resource registered under a type and id wins.
void register_resource(type_code type, int32 id, const char* name, const void* data, size_t size);

} // namespace platform
