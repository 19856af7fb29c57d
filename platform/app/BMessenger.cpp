/*
 * Resolves a handler or looper to the looper's token once, then posts by that token, so no looper
 * pointer is kept.
 */
#include "platform/app/BMessenger.h"

#include "platform/app/BLooper.h"
#include "platform/app/BMessage.h"

status_t platform_post_to_token(uint64 token, const BMessage& message, const void* handler);
bool platform_token_alive(uint64 token);

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    status_t status = B_OK;
    if (handler) {
        // The handler's own looper replaces the one passed in.
        looper = handler->Looper();
        if (!looper)
            status = B_MISMATCHED_VALUES;
        else if (handler != looper)
            fHandler = handler;
    } else if (!looper) {
        status = B_BAD_VALUE;
    }
    // On failure the token stays 0, which IsValid and SendMessage both treat as no target.
    if (status == B_OK)
        fToken = looper->Token();
    if (result)
        *result = status;
}

bool BMessenger::IsValid() const
{
    return fToken != 0 && platform_token_alive(fToken);
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const
{
    if (!message)
        return B_BAD_VALUE;
    if (fToken == 0)
        return B_BAD_PORT_ID;
    return platform_post_to_token(fToken, *message, fHandler);
}
