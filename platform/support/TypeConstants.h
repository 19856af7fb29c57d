// Four-character type codes used across the layer.
#pragma once

#include "platform/support/SupportDefs.h"

// Taking a reference to an array of five chars makes the compiler reject a literal that is not
// four characters plus its terminator.
constexpr type_code make_type_code(const char (&s)[5])
{
    // The first character lands in the top byte, so "BOOL" gives 0x424F4F4C. Each char passes
    // through uint8 first, because a negative char would be sign-extended and set the bits of the
    // characters above it.
    return (type_code(uint8(s[0])) << 24) | (type_code(uint8(s[1])) << 16) |
           (type_code(uint8(s[2])) << 8) | type_code(uint8(s[3]));
}

enum : type_code {
    B_ANY_TYPE = make_type_code("ANYT"),
    B_BOOL_TYPE = make_type_code("BOOL"),
    B_CHAR_TYPE = make_type_code("CHAR"),
    B_DOUBLE_TYPE = make_type_code("DBLE"),
    B_FLOAT_TYPE = make_type_code("FLOT"),
    B_INT8_TYPE = make_type_code("BYTE"),
    B_INT16_TYPE = make_type_code("SHRT"),
    B_INT32_TYPE = make_type_code("LONG"),
    B_INT64_TYPE = make_type_code("LLNG"),
    B_UINT32_TYPE = make_type_code("ULNG"),
    B_MIME_TYPE = make_type_code("MIME"),
    B_MIME_STRING_TYPE = make_type_code("MIMS"),
    B_POINTER_TYPE = make_type_code("PNTR"),
    B_POINT_TYPE = make_type_code("BPNT"),
    B_RECT_TYPE = make_type_code("RECT"),
    B_REF_TYPE = make_type_code("RREF"),
    B_RGB_COLOR_TYPE = make_type_code("RGBC"),
    B_STRING_TYPE = make_type_code("CSTR"),
    B_MESSAGE_TYPE = make_type_code("MSGG"),
    B_RAW_TYPE = make_type_code("RAWT"),
};
