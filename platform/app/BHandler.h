// BHandler: something that receives messages, inside a looper.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // Called on the looper's thread for every message the handler is given. The default
    // does nothing.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    const char* Name() const { return fName.c_str(); }
    void SetName(const char* name);

private:
    friend class BLooper;
    BLooper* fLooper = nullptr;
    std::string fName;
};
