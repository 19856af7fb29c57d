/*
 * Finds a picture's bytes in a resource, a file or a caller's stream and passes them to the
 * private Translate. There the roster writes the picture into an empty BBitmapStream, from which
 * the finished bitmap is detached. Resources also pass their type along as a hint, while files and
 * streams pass 0 and are judged by their bytes alone.
 */
#include "platform/translation/BTranslationUtils.h"

#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BResources.h"
#include "platform/support/BMemoryIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

BBitmap* BTranslationUtils::GetBitmap(type_code type, int32 id, BTranslatorRoster* roster)
{
    BResources resources;
    if (resources.SetToApplication() != B_OK)
        return nullptr;
    size_t size = 0;
    // The result needs no check here, since GetResourceBitmap answers null data with a null
    // bitmap.
    const void* data = resources.LoadResource(type, id, &size);
    return GetResourceBitmap(type, data, size, roster);
}

BBitmap* BTranslationUtils::GetBitmap(type_code type, const char* name, BTranslatorRoster* roster)
{
    BResources resources;
    if (!name || resources.SetToApplication() != B_OK)
        return nullptr;
    size_t size = 0;
    const void* data = resources.LoadResource(type, name, &size);
    return GetResourceBitmap(type, data, size, roster);
}

BBitmap* BTranslationUtils::GetBitmap(const char* name, BTranslatorRoster* roster)
{
    if (!name)
        return nullptr;
    BFile file(name, B_READ_ONLY);
    // Once the file opens, its result is final: a file that no translator can read gives null, and
    // the resources are not tried.
    if (file.InitCheck() == B_OK)
        return Translate(&file, 0, roster);
    BResources resources;
    type_code type;
    if (resources.SetToApplication() != B_OK ||
        !resources.GetResourceInfo(name, &type, nullptr, nullptr))
        return nullptr;
    // The lookup above supplies only the type; this overload opens the resources again, loads the
    // data and uses the type as the hint.
    return GetBitmap(type, name, roster);
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster)
{
    if (!path)
        return nullptr;
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return nullptr;
    return Translate(&file, 0, roster);
}

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
    return stream ? Translate(stream, 0, roster) : nullptr;
}

BBitmap* BTranslationUtils::GetResourceBitmap(type_code type, const void* data, size_t size,
                                              BTranslatorRoster* roster)
{
    if (!data)
        return nullptr;
    BMemoryIO stream(data, size);
    // The resource's type names its format, which helps where the bytes alone do not tell.
    return Translate(&stream, type, roster);
}

BBitmap* BTranslationUtils::Translate(BPositionIO* stream, uint32 hintType,
                                      BTranslatorRoster* roster)
{
    if (!roster)
        roster = BTranslatorRoster::Default();
    // It has to start without a bitmap, because a stream that wraps one refuses the translator's
    // writes.
    BBitmapStream bitmapStream;
    if (roster->Translate(stream, nullptr, nullptr, &bitmapStream, B_TRANSLATOR_BITMAP, hintType) !=
        B_OK)
        return nullptr;
    BBitmap* bitmap = nullptr;
    if (bitmapStream.DetachBitmap(&bitmap) != B_OK)
        return nullptr;
    // After DetachBitmap the bitmap belongs to this function, so an unusable one must be deleted
    // before returning null.
    if (bitmap->InitCheck() != B_OK) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}
