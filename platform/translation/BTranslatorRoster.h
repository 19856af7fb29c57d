// BTranslatorRoster: the system's translators between data formats.
//
// The default roster knows the built-in translators. Translate identifies the source's format
// from its first bytes and lets the first translator that turns that format into the wanted one
// do the work.
#pragma once

#include "platform/translation/TranslatorFormats.h"

#include <memory>
#include <vector>

class BMessage;
class BPositionIO;

namespace platform {
class Translator;
}

class BTranslatorRoster {
public:
    BTranslatorRoster();
    ~BTranslatorRoster();

    static BTranslatorRoster* Default();

    status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* info,
                      uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);
    status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                       BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
                       const char* hintMIME = nullptr);

    void AddTranslator(std::unique_ptr<platform::Translator> translator);

private:
    std::vector<std::unique_ptr<platform::Translator>> fTranslators;
};
