// BMessage: a command code and named, typed fields, each holding one or more values.
//
// Fields keep the order they were added in. Values are copied in; a message copies deeply, so a
// posted copy shares nothing with the original.
#pragma once

#include "platform/app/EntryRef.h"
#include "platform/support/BRect.h"
#include "platform/support/BString.h"
#include "platform/support/TypeConstants.h"

#include <memory>
#include <string>
#include <vector>

// The declared copy operations and destructor suppress the implicit moves, so std::move on a
// BMessage still makes a deep copy. The public adders and finders are typed fronts for the few
// private helpers at the end, which hold the rules on names, types and indexes.
class BMessage {
public:
    BMessage();
    // Explicit, so that a plain number does not silently turn into a message.
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    ~BMessage();

    // Starts at 0 unless a code is given. It is independent of the fields: IsEmpty ignores it and
    // MakeEmpty keeps it.
    uint32 what;

    // Fails with B_BAD_VALUE for null data, a negative size or a null or empty name, and with
    // B_BAD_TYPE when the name already holds another type. A failed add leaves the message as it
    // was.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t size,
                     bool fixedSize = true, int32 numItems = 1);
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* size) const;
    // Same as the indexed form with index 0.
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* size) const;

    // Adding under a name that exists appends a value and does not replace the old one. To replace
    // it, call RemoveName first.
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const BString& value);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddPoint(const char* name, BPoint point);
    status_t AddRect(const char* name, BRect rect);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddMessage(const char* name, const BMessage* message);

    // The output is written only on success, so a caller may preset a default:
    // BAlert::MessageReceived sets which to -1 before its lookup. These finders write through the
    // pointer unchecked, so it must not be null.
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, int32 index, BString* value) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;

    // The first value of the field.
    status_t FindInt8(const char* name, int8* value) const { return FindInt8(name, 0, value); }
    status_t FindInt16(const char* name, int16* value) const { return FindInt16(name, 0, value); }
    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
    status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
    status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
    status_t FindDouble(const char* name, double* value) const { return FindDouble(name, 0, value); }
    status_t FindString(const char* name, const char** value) const
    {
        return FindString(name, 0, value);
    }
    status_t FindString(const char* name, BString* value) const { return FindString(name, 0, value); }
    status_t FindPointer(const char* name, void** pointer) const
    {
        return FindPointer(name, 0, pointer);
    }
    status_t FindPoint(const char* name, BPoint* point) const { return FindPoint(name, 0, point); }
    status_t FindRect(const char* name, BRect* rect) const { return FindRect(name, 0, rect); }
    status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
    status_t FindMessage(const char* name, BMessage* message) const
    {
        return FindMessage(name, 0, message);
    }

    // These are true only when the type matches as well; HasRef on a string field is false.
    bool HasRef(const char* name, int32 index = 0) const { return Has(name, B_REF_TYPE, index); }
    bool HasString(const char* name, int32 index = 0) const
    {
        return Has(name, B_STRING_TYPE, index);
    }
    bool HasInt32(const char* name, int32 index = 0) const { return Has(name, B_INT32_TYPE, index); }

    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    int32 CountNames(type_code type) const;
    status_t RemoveName(const char* name);
    status_t MakeEmpty();
    // Looks at fields only, so a message with just a code counts as empty.
    bool IsEmpty() const { return fFields.empty(); }

    // A readable dump of the code and every field, on standard output.
    void PrintToStream() const;
    // The same dump as text.
    std::string ToString() const;

private:
    // AddData fills bytes and leaves message null; AddMessage does the reverse. The unique_ptr
    // lets a message contain messages, and makes Value movable but not copyable, which is why
    // assignment copies it by hand.
    struct Value {
        std::vector<uint8> bytes;
        std::unique_ptr<BMessage> message; // for B_MESSAGE_TYPE
    };
    struct Field {
        std::string name;
        // Set when the field is created and not changed by later adds.
        type_code type;
        // Position here is the index the finders take, in order of adding.
        std::vector<Value> values;
    };

    bool Has(const char* name, type_code type, int32 index) const;
    const Field* FieldFor(const char* name) const;
    // Takes the value by value so that callers can move bytes or a nested message in without a
    // second copy.
    status_t AddValue(const char* name, type_code type, Value value);
    // The destination must have room for size bytes.
    status_t FindBytes(const char* name, type_code type, int32 index, void* out, size_t size) const;
    // The status pointer is required; it is written without a check.
    const Value* FindValue(const char* name, type_code type, int32 index, status_t* status) const;

    // A vector and not a map, which preserves the order of adding for ToString. Lookups scan it
    // from the front, so their cost grows with the number of fields.
    std::vector<Field> fFields;
};
