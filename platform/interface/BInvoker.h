// BInvoker: a message and a target; Invoke sends a copy of the message to the target.
#pragma once

#include "platform/app/BMessenger.h"
#include "platform/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
    BInvoker();
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    virtual ~BInvoker();

    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Takes ownership of the message (null: none).
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage; }
    uint32 Command() const;

    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return true; }
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const { return fMessenger; }

    // Sends `message`, or the invoker's own when null; B_BAD_VALUE when there is neither, and
    // the messenger's status otherwise.
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    BMessage* fMessage = nullptr;
    BMessenger fMessenger;
    BHandler* fHandler = nullptr;
};
