// Message codes the application kit itself sends and understands.
#pragma once

#include "platform/support/SupportDefs.h"

enum : uint32 {
    B_ABOUT_REQUESTED = '_ABR',
    B_ARGV_RECEIVED = '_ARG',
    B_QUIT_REQUESTED = '_QRQ',
    B_READY_TO_RUN = '_RTR',
    B_REFS_RECEIVED = '_RRC',
    B_PULSE = '_PUL',
    B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Microseconds of a monotonic clock.
bigtime_t system_time();
// Microseconds since 1970 of the wall clock; it may jump when the clock is set.
bigtime_t real_time_clock_usecs();
