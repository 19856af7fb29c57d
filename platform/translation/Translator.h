// The interface every built-in translator implements (namespace platform: the layer's own).
#pragma once

#include "platform/support/SupportDefs.h"

#include <memory>

class BPositionIO;

namespace platform {

class Translator {
public:
    virtual ~Translator() = default;
    virtual const char* Name() const = 0;
    virtual const char* OutputMIME() const = 0;
    // The format of the source when this translator reads it, or 0. `head` holds the first
    // bytes of the source (fewer when the source is short).
    virtual uint32 Identify(const uint8* head, size_t length) const = 0;
    virtual bool CanWrite(uint32 inType, uint32 outType) const = 0;
    virtual status_t Translate(BPositionIO* source, uint32 inType, BPositionIO* destination,
                               uint32 outType) = 0;
};

std::unique_ptr<Translator> MakeJpegTranslator();
std::unique_ptr<Translator> MakeTgaTranslator();
std::unique_ptr<Translator> MakePngTranslator();

} // namespace platform
