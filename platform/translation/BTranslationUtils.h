// BTranslationUtils: pictures from the application's resources, from files and from streams,
// turned into bitmaps by a translator roster (the default roster when none is given).
//
// Every GetBitmap returns a new bitmap that the caller owns and deletes, or null when the
// picture is missing or no translator can read it.
#pragma once

#include "platform/support/SupportDefs.h"

class BBitmap;
class BPositionIO;
class BTranslatorRoster;

class BTranslationUtils {
public:
    // The application's resource of this type and id, or of this type and name.
    static BBitmap* GetBitmap(type_code type, int32 id, BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(type_code type, const char* name,
                              BTranslatorRoster* roster = nullptr);
    // The file at `name` (a path, relative to the working folder when not absolute); when there
    // is no such file, the application's first resource of any type with that name.
    static BBitmap* GetBitmap(const char* name, BTranslatorRoster* roster = nullptr);
    // The file at `path` only.
    static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = nullptr);
    // The picture the stream holds, from its first byte.
    static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = nullptr);

private:
    static BBitmap* GetResourceBitmap(type_code type, const void* data, size_t size,
                                      BTranslatorRoster* roster);
    static BBitmap* Translate(BPositionIO* stream, uint32 hintType, BTranslatorRoster* roster);
};
