// The whole of a translator's source in memory, for the readers that need all of it at once.
#pragma once

#include "platform/support/SupportDefs.h"

#include <vector>

class BPositionIO;

namespace platform {

// Reads the source from its first byte to its end into `out`. A source longer than `limit`
// bytes is refused with B_NO_MEMORY before it is read.
status_t read_source(BPositionIO* source, std::vector<uint8>* out, uint64 limit);

} // namespace platform
