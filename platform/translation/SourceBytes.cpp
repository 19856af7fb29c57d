/*
 * Loads a source into memory by absolute offset, in one sized buffer when the length is known and
 * in chunks otherwise.
 */
#include "platform/translation/SourceBytes.h"

#include "platform/support/BDataIO.h"

namespace platform {

status_t read_source(BPositionIO* source, std::vector<uint8>* out, uint64 limit)
{
    out->clear();
    off_t size = 0;
    if (source->GetSize(&size) == B_OK && size >= 0) {
        if (uint64(size) > limit)
            return B_NO_MEMORY;
        out->resize(size_t(size));
        size_t done = 0;
        // ReadAt may return fewer bytes than asked, so the loop continues until the buffer is full
        // or the source ends early; the resize below then cuts the unread tail.
        while (done < out->size()) {
            ssize_t n = source->ReadAt(off_t(done), out->data() + done, out->size() - done);
            if (n < 0)
                return status_t(n);
            if (n == 0)
                break;
            done += size_t(n);
        }
        out->resize(done);
        return B_OK;
    }
    // A stream that cannot tell its size is read until it runs dry.
    uint8 chunk[8192];
    for (off_t at = 0;;) {
        ssize_t n = source->ReadAt(at, chunk, sizeof(chunk));
        if (n < 0)
            return status_t(n);
        if (n == 0)
            return B_OK;
        // Tested before appending, so `out` never grows past the limit.
        if (out->size() + size_t(n) > limit)
            return B_NO_MEMORY;
        out->insert(out->end(), chunk, chunk + n);
        at += n;
    }
}

} // namespace platform
