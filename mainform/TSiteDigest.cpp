// The digests the target's record keeps (TSiteTarget): of a file's bytes, and of what a page is
// made from. XXH3 of 64 bits, from the xxHash library, compiled in here whole: some ten times
// faster than FNV-1a, which went through every byte one multiplication after another and was
// the digest of records up to version 3. A run that reads such a record digests its pages and
// pictures both ways, so the files it finds as written are not written again for a new digest.
#include "mainform/TSiteTarget.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

uint64_t TSiteTarget::Digest(const void* data, size_t size, uint64_t seed)
{
    return XXH3_64bits_withSeed(data, size, seed);
}

uint64_t TSiteTarget::OlderDigest(const void* data, size_t size, uint64_t seed)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t digest = seed;
    for (size_t i = 0; i < size; i++) {
        digest ^= bytes[i];
        digest *= 0x100000001b3ull;
    }
    return digest;
}

struct TSiteTarget::ByteDigest::State {
    XXH3_state_t state;
};

TSiteTarget::ByteDigest::ByteDigest(bool older)
    : fState(new State), fOlder(older ? kOlderDigestSeed : 0), fWithOlder(older)
{
    XXH3_64bits_reset_withSeed(&fState->state, kDigestSeed);
}

TSiteTarget::ByteDigest::~ByteDigest() = default;

void TSiteTarget::ByteDigest::Add(const void* data, size_t size)
{
    XXH3_64bits_update(&fState->state, data, size);
    if (fWithOlder)
        fOlder = OlderDigest(data, size, fOlder);
}

uint64_t TSiteTarget::ByteDigest::Value() const
{
    return XXH3_64bits_digest(&fState->state);
}
