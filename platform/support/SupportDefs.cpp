/*
 * Turns a status code into readable text: the layer's own codes are matched in a switch, and
 * negated errno values go to the C library.
 */
#include "platform/support/SupportDefs.h"

#include <cstring>

const char* strerror_status(status_t status)
{
    switch (status) {
    case B_OK:
        return "No error";
    case B_ERROR:
        return "General error";
    case B_NO_INIT:
        return "Object not initialised";
    case B_BAD_INDEX:
        return "Index out of range";
    case B_BAD_TYPE:
        return "Bad type";
    case B_NAME_NOT_FOUND:
        return "Name not found";
    case B_NO_TRANSLATOR:
        return "No translator for this type";
    case B_ILLEGAL_DATA:
    case B_BAD_DATA:
        return "Bad data";
    case B_MISMATCHED_VALUES:
        return "Mismatched values";
    case B_BAD_PORT_ID:
        return "The receiver is gone";
    default:
        break;
    }
    // B_ENTRY_NOT_FOUND is -ENOENT, so negating it gives strerror its errno back; positive or far
    // lower values get the fixed text.
    if (status < 0 && status > -4096)
        return std::strerror(-status);
    return "Unknown error";
}
