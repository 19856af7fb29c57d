/*
 * Pairs a message it owns with a target, and sends that message or one given for the occasion. The
 * messenger does the sending; the handler pointer is kept only to answer Target().
 */
#include "platform/interface/BInvoker.h"

#include "platform/app/BLooper.h"
#include "platform/app/BMessage.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
    if (handler || looper)
        SetTarget(handler, looper);
}

BInvoker::~BInvoker()
{
    delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
    // Setting the same message again must not delete it.
    if (message != fMessage)
        delete fMessage;
    fMessage = message;
    return B_OK;
}

uint32 BInvoker::Command() const
{
    return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    status_t status = B_OK;
    fMessenger = BMessenger(handler, looper, &status);
    fHandler = const_cast<BHandler*>(handler);
    return status;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    fMessenger = messenger;
    // A target given as a messenger leaves no handler pointer, so Target() returns null.
    fHandler = nullptr;
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    if (looper)
        *looper = fHandler ? fHandler->Looper() : nullptr;
    return fHandler;
}

status_t BInvoker::Invoke(BMessage* message)
{
    // A message passed in replaces the stored one for this call only and is not deleted here.
    BMessage* sent = message ? message : fMessage;
    if (!sent)
        return B_BAD_VALUE;
    return fMessenger.SendMessage(sent);
}
