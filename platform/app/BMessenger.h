// BMessenger: a way to post to a looper (or one of its handlers) that stays safe after the
// looper has quit: posting then fails with B_BAD_PORT_ID and touches nothing.
#pragma once

#include "platform/app/AppDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger() = default;
    // Targets `handler` in its looper, or `looper` itself when the handler is null.
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                        status_t* result = nullptr);

    bool IsValid() const;
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    // Posts a copy of the message.
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    bool operator==(const BMessenger& other) const
    {
        return fToken == other.fToken && fHandler == other.fHandler;
    }

private:
    uint64 fToken = 0;
    const BHandler* fHandler = nullptr;
};
