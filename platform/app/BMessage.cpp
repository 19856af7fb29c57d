/*
 * Keeps each value as a raw byte copy, or as an owned nested BMessage, in a list of named fields.
 * The typed adders go through AddData to AddValue, which decides whether a value joins an existing
 * field or starts a new one; AddMessage enters at AddValue directly. Lookups go through FindValue,
 * which checks name, type and index in that order. FindData and the C string form of FindString
 * lend pointers into the stored bytes, while the other finders fill the caller's own object.
 * ToString reads the same fields back as text.
 */
#include "platform/app/BMessage.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Printable codes show both ways: 0x41424344 gives 'ABCD' 0x41424344, while 5 gives just
// 0x00000005.
std::string code_text(uint32 code)
{
    // The highest byte comes first, so the text reads in the order a four-character code is
    // written. The fifth element ends the string for %s.
    char chars[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    bool printable = true;
    // One unprintable byte is enough to drop the quoted form. The cast matters because isprint is
    // undefined for negative char values.
    for (int i = 0; i < 4; i++)
        printable = printable && std::isprint(static_cast<unsigned char>(chars[i]));
    // The longest result is 17 characters: six for the quoted code, a space and ten for the hex.
    char buffer[32];
    if (printable)
        std::snprintf(buffer, sizeof(buffer), "'%s' 0x%08" PRIx32, chars, code);
    else
        std::snprintf(buffer, sizeof(buffer), "0x%08" PRIx32, code);
    return buffer;
}

// Takes an explicit length, so a NUL inside the text shows as \x00 instead of ending it. Bytes
// from 0x80 up pass unchanged, which keeps UTF-8 readable.
std::string quoted(const char* text, size_t length)
{
    std::string out = "\"";
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            // An escape is four characters and a NUL; a tab becomes \x09.
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A null result means the type has no name here. ToString relies on that twice: to print the
// numeric type code instead, and to fall back to a hex dump.
const char* type_name(type_code type)
{
    switch (type) {
    case B_INT8_TYPE:
        return "int8";
    case B_INT16_TYPE:
        return "int16";
    case B_INT32_TYPE:
        return "int32";
    case B_INT64_TYPE:
        return "int64";
    case B_BOOL_TYPE:
        return "bool";
    case B_FLOAT_TYPE:
        return "float";
    case B_DOUBLE_TYPE:
        return "double";
    case B_STRING_TYPE:
        return "string";
    case B_POINTER_TYPE:
        return "pointer";
    case B_POINT_TYPE:
        return "BPoint";
    case B_RECT_TYPE:
        return "BRect";
    case B_REF_TYPE:
        return "entry_ref";
    case B_MESSAGE_TYPE:
        return "BMessage";
    default:
        return nullptr;
    }
}

// Copies at most sizeof(T) bytes into a zeroed value. AddData accepts any size under any type, so
// a stored value may be shorter than T; the bytes it lacks then stay zero instead of being read
// past the end.
template <typename T> T read_as(const std::vector<uint8>& bytes)
{
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
    return value;
}

} // namespace

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 code) : what(code) {}

BMessage::BMessage(const BMessage& other) : what(0)
{
    *this = other;
}

// Rebuilds the fields one by one because Value holds a unique_ptr and cannot be copied by default.
// Copying a nested message comes back here through the copy constructor, so every level gets its
// own objects.
BMessage& BMessage::operator=(const BMessage& other)
{
    // Without this check, clearing fFields below would also empty the source.
    if (this == &other)
        return *this;
    what = other.what;
    fFields.clear();
    for (const Field& field : other.fFields) {
        Field copy{field.name, field.type, {}};
        for (const Value& value : field.values) {
            Value v;
            v.bytes = value.bytes;
            if (value.message)
                v.message = std::make_unique<BMessage>(*value.message);
            copy.values.push_back(std::move(v));
        }
        fFields.push_back(std::move(copy));
    }
    return *this;
}

BMessage::~BMessage() = default;

// Searches in order of adding; the first match is the only one, since AddValue keeps names unique.
// The pointer leads into fFields and must not be kept across a call that adds or removes fields.
const BMessage::Field* BMessage::FieldFor(const char* name) const
{
    if (!name)
        return nullptr;
    for (const Field& field : fFields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

// Keeps three rules: a name is never empty, it occurs in one field only, and all values of a field
// share one type. Adding int32 1 and then 2 under "n" gives one field with indexes 0 and 1; adding
// a string under "n" after that returns B_BAD_TYPE and changes nothing.
status_t BMessage::AddValue(const char* name, type_code type, Value value)
{
    if (!name || !*name)
        return B_BAD_VALUE;
    for (Field& field : fFields) {
        if (field.name == name) {
            if (field.type != type)
                return B_BAD_TYPE;
            field.values.push_back(std::move(value));
            return B_OK;
        }
    }
    // A field is created together with its first value, so a field without values does not arise.
    Field field{name, type, {}};
    field.values.push_back(std::move(value));
    fFields.push_back(std::move(field));
    return B_OK;
}

// Sets *status on every path, so callers can return it as it is. The result points into the
// message and is null exactly when the status is not B_OK.
const BMessage::Value* BMessage::FindValue(const char* name, type_code type, int32 index,
                                           status_t* status) const
{
    const Field* field = FieldFor(name);
    if (!field) {
        *status = B_NAME_NOT_FOUND;
        return nullptr;
    }
    // B_ANY_TYPE matches a field of whatever type; other types must be equal, with no conversion
    // between, say, int32 and int64.
    if (type != B_ANY_TYPE && field->type != type) {
        *status = B_BAD_TYPE;
        return nullptr;
    }
    // With two values stored, indexes 0 and 1 are valid and 2 gives B_BAD_INDEX.
    if (index < 0 || size_t(index) >= field->values.size()) {
        *status = B_BAD_INDEX;
        return nullptr;
    }
    *status = B_OK;
    return &field->values[size_t(index)];
}

// The status is dropped: a missing name, another type and an index out of range all count as not
// having it.
bool BMessage::Has(const char* name, type_code type, int32 index) const
{
    status_t status;
    return FindValue(name, type, index, &status) != nullptr;
}

// The last two parameters are unnamed and have no effect; each value carries its own size. A size
// of zero is accepted as long as data is not null.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t size,
                           bool, int32)
{
    if (!data || size < 0)
        return B_BAD_VALUE;
    Value value;
    const uint8* bytes = static_cast<const uint8*>(data);
    value.bytes.assign(bytes, bytes + size);
    return AddValue(name, type, std::move(value));
}

// Lends a pointer to the stored bytes, which the caller must not free. For a value added by
// AddMessage the size is 0, because its content is not held as bytes.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* size) const
{
    status_t status;
    const Value* value = FindValue(name, type, index, &status);
    if (!value)
        return status;
    // Either output may be null when the caller wants only the other.
    if (data)
        *data = value->bytes.data();
    if (size)
        *size = ssize_t(value->bytes.size());
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* size) const
{
    return FindData(name, type, 0, data, size);
}

// Copies a value out only when its stored size is exactly the size asked for; on failure out is
// left as it was.
status_t BMessage::FindBytes(const char* name, type_code type, int32 index, void* out,
                             size_t size) const
{
    status_t status;
    const Value* value = FindValue(name, type, index, &status);
    if (!value)
        return status;
    // Two bytes stored under B_INT32_TYPE, for example, are refused here, as copying four would
    // read past them.
    if (value->bytes.size() != size)
        return B_BAD_DATA;
    std::memcpy(out, value->bytes.data(), size);
    return B_OK;
}

// Each use defines one adder and one finder that move the value as raw memory, so it suits only
// types that can be copied with memcpy. Both halves use the same type and code, which makes the
// size check in FindBytes hold for values added this way.
#define MESSAGE_PLAIN_TYPE(Name, Type, Code)                                                       \
    status_t BMessage::Add##Name(const char* name, Type value)                                      \
    {                                                                                              \
        return AddData(name, Code, &value, sizeof(value));                                         \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const                 \
    {                                                                                              \
        return FindBytes(name, Code, index, value, sizeof(*value));                                \
    }

MESSAGE_PLAIN_TYPE(Int8, int8, B_INT8_TYPE)
MESSAGE_PLAIN_TYPE(Int16, int16, B_INT16_TYPE)
MESSAGE_PLAIN_TYPE(Int32, int32, B_INT32_TYPE)
MESSAGE_PLAIN_TYPE(Int64, int64, B_INT64_TYPE)
MESSAGE_PLAIN_TYPE(Bool, bool, B_BOOL_TYPE)
MESSAGE_PLAIN_TYPE(Float, float, B_FLOAT_TYPE)
MESSAGE_PLAIN_TYPE(Double, double, B_DOUBLE_TYPE)
MESSAGE_PLAIN_TYPE(Point, BPoint, B_POINT_TYPE)
MESSAGE_PLAIN_TYPE(Rect, BRect, B_RECT_TYPE)

#undef MESSAGE_PLAIN_TYPE

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    // Stores the address itself, hence &pointer. The message neither owns nor keeps alive what it
    // points to.
    return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    return FindBytes(name, B_POINTER_TYPE, index, pointer, sizeof(*pointer));
}

// The terminating NUL is stored too, so "abc" takes 4 bytes and an empty string 1. FindString
// needs it to hand the bytes out as a C string.
status_t BMessage::AddString(const char* name, const char* value)
{
    if (!value)
        return B_BAD_VALUE;
    return AddData(name, B_STRING_TYPE, value, ssize_t(std::strlen(value) + 1));
}

// The length is measured again by strlen, so the stored text ends at the first NUL.
status_t BMessage::AddString(const char* name, const BString& value)
{
    return AddString(name, value.String());
}

// The text still belongs to the message: it is gone once the field is removed or the message is
// emptied, assigned to or destroyed.
status_t BMessage::FindString(const char* name, int32 index, const char** value) const
{
    status_t status;
    const Value* found = FindValue(name, B_STRING_TYPE, index, &status);
    if (!found)
        return status;
    *value = reinterpret_cast<const char*>(found->bytes.data());
    return B_OK;
}

// Calls SetTo only on success, so a default already in the BString survives a failed lookup.
status_t BMessage::FindString(const char* name, int32 index, BString* value) const
{
    const char* text = nullptr;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        value->SetTo(text);
    return status;
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    // Stored with its terminating NUL, so FindData hands out a usable C string.
    return AddData(name, B_REF_TYPE, ref->path.c_str(), ssize_t(ref->path.size() + 1));
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    status_t status;
    const Value* found = FindValue(name, B_REF_TYPE, index, &status);
    if (!found)
        return status;
    // Reads up to the NUL that AddRef stored after the path.
    ref->path.assign(reinterpret_cast<const char*>(found->bytes.data()));
    return B_OK;
}

// The caller keeps its message. The copy is complete before AddValue runs, so a message can even
// be added to itself, and holds its state from before the call.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    if (!message)
        return B_BAD_VALUE;
    Value value;
    value.message = std::make_unique<BMessage>(*message);
    return AddValue(name, B_MESSAGE_TYPE, std::move(value));
}

// Replaces both the code and the fields of the target with a deep copy; nothing is merged.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    status_t status;
    const Value* found = FindValue(name, B_MESSAGE_TYPE, index, &status);
    if (!found)
        return status;
    *message = *found->message;
    return B_OK;
}

// Either output may be null. On success the count is at least 1.
status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
    const Field* field = FieldFor(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (type)
        *type = field->type;
    if (count)
        *count = int32(field->values.size());
    return B_OK;
}

// Counts fields, not values: one name holding three int32 values adds 1.
int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    for (const Field& field : fFields) {
        if (type == B_ANY_TYPE || field.type == type)
            count++;
    }
    return count;
}

// Removes the field with all its values. Returning right after the erase matters, since erasing
// invalidates the iterator; stopping there is enough because names are unique.
status_t BMessage::RemoveName(const char* name)
{
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (name && it->name == name) {
            fFields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

// Clears the fields but leaves the code in place.
status_t BMessage::MakeEmpty()
{
    fFields.clear();
    return B_OK;
}

// Writes one entry per value. Code 5 with int32 7 under "n" gives a line BMessage(0x00000005) {,
// then n (int32) = 7 (0x7) indented by four spaces, then a closing brace and a newline.
std::string BMessage::ToString() const
{
    std::string out = "BMessage(" + code_text(what) + ") {\n";
    for (const Field& field : fFields) {
        for (size_t i = 0; i < field.values.size(); i++) {
            const Value& value = field.values[i];
            const std::vector<uint8>& b = value.bytes;
            std::string label = "    " + field.name;
            // Only fields with several values show indexes, as in n[0] and n[1].
            if (field.values.size() > 1)
                label += "[" + std::to_string(i) + "]";
            const char* name = type_name(field.type);
            // The string from code_text lives until the end of this statement, long enough for its
            // c_str() to be appended.
            label += std::string(" (") + (name ? name : code_text(field.type).c_str()) + ") = ";
            char buffer[160];
            switch (field.type) {
            case B_INT8_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%d", read_as<int8>(b));
                break;
            case B_INT16_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%d", read_as<int16>(b));
                break;
            case B_INT32_TYPE: {
                int32 v = read_as<int32>(b);
                // The hex form shows the same bits unsigned: -1 prints as -1 (0xffffffff).
                std::snprintf(buffer, sizeof(buffer), "%" PRId32 " (0x%" PRIx32 ")", v, uint32(v));
                break;
            }
            case B_INT64_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%" PRId64, read_as<int64>(b));
                break;
            case B_BOOL_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%s", read_as<bool>(b) ? "true" : "false");
                break;
            case B_FLOAT_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%g", double(read_as<float>(b)));
                break;
            case B_DOUBLE_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%g", read_as<double>(b));
                break;
            case B_POINTER_TYPE:
                std::snprintf(buffer, sizeof(buffer), "%p", read_as<void*>(b));
                break;
            case B_POINT_TYPE: {
                BPoint p = read_as<BPoint>(b);
                std::snprintf(buffer, sizeof(buffer), "(%g, %g)", double(p.x), double(p.y));
                break;
            }
            case B_RECT_TYPE: {
                BRect r = read_as<BRect>(b);
                std::snprintf(buffer, sizeof(buffer), "(%g, %g, %g, %g)", double(r.left),
                              double(r.top), double(r.right), double(r.bottom));
                break;
            }
            // Strings, refs, nested messages and types without a name get their text below; the
            // buffer is only made a valid empty string.
            default:
                buffer[0] = 0;
                break;
            }
            std::string text = buffer;
            if (field.type == B_STRING_TYPE || field.type == B_REF_TYPE) {
                // Leaves out the stored NUL. The empty check keeps size() - 1 from wrapping round
                // to a huge length.
                text = quoted(reinterpret_cast<const char*>(b.data()), b.empty() ? 0 : b.size() - 1);
            } else if (field.type == B_MESSAGE_TYPE && value.message) {
                // Nested messages are indented one step further.
                std::string inner = value.message->ToString();
                // Drops the newline after the inner closing brace, as the end of this entry adds
                // one.
                inner.pop_back();
                // Indents every line but the first, which follows the label. Each level does this
                // for the text below it, so fields two levels down end up behind twelve spaces.
                for (size_t at = inner.find('\n'); at != std::string::npos;
                     at = inner.find('\n', at + 1))
                    inner.insert(at + 1, "    ");
                text = inner;
            } else if (!type_name(field.type)) {
                // Shows the full size but at most 32 bytes: 40 bytes give 32 hex pairs and then
                // dots, while exactly 32 give no dots.
                text = std::to_string(b.size()) + " bytes:";
                for (size_t k = 0; k < b.size() && k < 32; k++) {
                    std::snprintf(buffer, sizeof(buffer), " %02x", b[k]);
                    text += buffer;
                }
                if (b.size() > 32)
                    text += " ...";
            }
            out += label + text + "\n";
        }
    }
    return out + "}\n";
}

// Writes by length and not as a format string, so percent signs in the fields print as they are.
void BMessage::PrintToStream() const
{
    std::string text = ToString();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
