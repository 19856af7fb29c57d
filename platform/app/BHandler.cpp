/*
 * Stores a handler's name and detaches it from its looper on destruction.
 */
#include "platform/app/BHandler.h"

#include "platform/app/BLooper.h"

BHandler::BHandler(const char* name) : fName(name ? name : "") {}

BHandler::~BHandler()
{
    // A looper is its own fLooper, its BLooper part already destroyed here.
    if (fLooper && fLooper != this)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage*) {}

void BHandler::SetName(const char* name)
{
    fName = name ? name : "";
}
