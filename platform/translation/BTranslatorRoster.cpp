/*
 * Holds translators in the order they were added and gives the work to the first one that suits.
 * Identify shows each the first bytes of the source and records its choice in a translator_info;
 * Translate takes such a record from the caller or asks Identify for one, then runs the chosen
 * translator from the start of the source. Order of adding therefore decides which translator wins
 * when several could do the job.
 */
#include "platform/translation/BTranslatorRoster.h"

#include "platform/support/BDataIO.h"
#include "platform/translation/Translator.h"

#include <cstdio>
#include <cstring>

BTranslatorRoster::BTranslatorRoster() = default;
BTranslatorRoster::~BTranslatorRoster() = default;

BTranslatorRoster* BTranslatorRoster::Default()
{
    // Built on the first call, which C++ makes safe when several threads arrive together, and not
    // deleted here, so it stays usable while other static objects are destroyed.
    static BTranslatorRoster* roster = [] {
        auto* r = new BTranslatorRoster;
        r->AddTranslator(platform::MakeJpegTranslator());
        r->AddTranslator(platform::MakeTgaTranslator());
        r->AddTranslator(platform::MakePngTranslator());
        return r;
    }();
    return roster;
}

void BTranslatorRoster::AddTranslator(std::unique_ptr<platform::Translator> translator)
{
    fTranslators.push_back(std::move(translator));
}

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage*, translator_info* info,
                                     uint32 hintType, const char*, uint32 wantType)
{
    if (!source || !info)
        return B_BAD_VALUE;
    // A source shorter than this is fine, as the translators are told how many bytes were really
    // read.
    uint8 head[64];
    ssize_t length = source->ReadAt(0, head, sizeof(head));
    if (length < 0)
        return status_t(length);
    for (size_t i = 0; i < fTranslators.size(); i++) {
        const auto& t = fTranslators[i];
        uint32 type = t->Identify(head, size_t(length));
        // The hint counts only when this translator does not recognise the bytes and can write
        // from the hinted type. With no wanted type, it is asked whether it can write the hinted
        // type to itself.
        if (type == 0 && hintType != 0 && t->CanWrite(hintType, wantType ? wantType : hintType))
            type = hintType;
        // Recognising the format is not enough: a translator that cannot produce the wanted type
        // is passed over for a later one.
        if (type == 0 || (wantType != 0 && !t->CanWrite(type, wantType)))
            continue;
        std::memset(info, 0, sizeof(*info));
        info->type = type;
        // Numbers start at 1, so the zeroed record names no translator; Translate subtracts the 1
        // again.
        info->translator = int32(i + 1);
        info->quality = 0.5f;
        info->capability = 0.5f;
        std::snprintf(info->name, sizeof(info->name), "%s", t->Name());
        std::snprintf(info->MIME, sizeof(info->MIME), "%s", t->OutputMIME());
        return B_OK;
    }
    return B_NO_TRANSLATOR;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info,
                                      BMessage* ioExtension, BPositionIO* destination,
                                      uint32 wantOutType, uint32 hintType, const char* hintMIME)
{
    if (!source || !destination)
        return B_BAD_VALUE;
    // Declared outside the block because `info` may point to it until the end of the function.
    translator_info found;
    if (!info) {
        status_t status =
            Identify(source, ioExtension, &found, hintType, hintMIME, wantOutType);
        if (status != B_OK)
            return status;
        info = &found;
    }
    if (info->translator < 1 || size_t(info->translator) > fTranslators.size())
        return B_BAD_VALUE;
    platform::Translator& t = *fTranslators[size_t(info->translator - 1)];
    // A record from the caller may have been made without a wanted type, so the pair is checked
    // here as well.
    if (!t.CanWrite(info->type, wantOutType))
        return B_NO_TRANSLATOR;
    // The caller may have left the source at any position, and the translator is to read from its
    // first byte.
    source->Seek(0, SEEK_SET);
    return t.Translate(source, info->type, destination, wantOutType);
}
