/*
 * Keeps names and their fixed-size values in append-only blocks, found through an open-addressed
 * array of slots. Adding, finding and removing go through one probe, SlotOf, which yields either
 * the name's slot or one it could take, so callers must look at the slot's ref to tell which. Add
 * makes room first, then probes, then has Store write the bytes and only afterwards fills the
 * slot. Growing rebuilds the slots alone: the bytes stay put, so refs and value pointers outlast
 * it, until Clear drops the blocks.
 */
#include "mainform/TNameTable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

TNameTable::TNameTable(size_t valueSize) : fValueSize(valueSize) {}

uint32_t TNameTable::HashOf(std::string_view name)
{
    // Folds the high half in, so all 64 bits bear on the 32 that are kept.
    uint64_t hash = std::hash<std::string_view>()(name);
    return uint32_t(hash ^ (hash >> 32));
}

void TNameTable::Reserve(size_t count)
{
    if ((count + fRemoved) * 5 > fSlots.size() * 4)
        Grow(std::max<size_t>(16, count + count / 2 + 1));
}

void TNameTable::Clear()
{
    std::vector<Slot>().swap(fSlots);
    std::vector<std::unique_ptr<char[]>>().swap(fBlocks);
    fSize = 0;
    fRemoved = 0;
    // With no blocks left, a full fUsed makes the next Store open one.
    fUsed = kBlockSize;
}

const char* TNameTable::BlockAt(Ref ref) const
{
    // The high 12 bits of a ref pick the block, the low 20 the offset: 0x00300010 is byte 16 of
    // block 3.
    return fBlocks[ref >> kBlockBits].get() + (ref & (kBlockSize - 1));
}

std::string_view TNameTable::NameAt(Ref ref) const
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(BlockAt(ref) + fValueSize);
    size_t length = 0;
    // The length comes seven bits at a time, lowest first, with the high bit set while more
    // follow: AC 02 is 44 + (2 << 7) = 300.
    for (unsigned shift = 0;; shift += 7) {
        unsigned char byte = *at++;
        length |= size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    return std::string_view(reinterpret_cast<const char*>(at), length);
}

char* TNameTable::ValueAt(Ref ref)
{
    return const_cast<char*>(BlockAt(ref));
}

const char* TNameTable::ValueAt(Ref ref) const
{
    return BlockAt(ref);
}

size_t TNameTable::SlotOf(std::string_view name, uint32_t hash) const
{
    if (fSlots.empty())
        return SIZE_MAX;
    size_t free = SIZE_MAX;
    for (size_t i = Place(hash), looked = 0; looked < fSlots.size(); looked++) {
        const Slot& slot = fSlots[i];
        if (slot.ref == kEmpty)
            return free != SIZE_MAX ? free : i;
        // A removed slot doesn't end the search, since the name may lie beyond it; the first one
        // met is kept for reuse.
        if (slot.ref == kRemoved) {
            if (free == SIZE_MAX)
                free = i;
        } else if (slot.hash == hash && NameAt(slot.ref) == name) {
            return i;
        }
        if (++i == fSlots.size())
            i = 0;
    }
    return free;
}

const char* TNameTable::Find(std::string_view name) const
{
    uint32_t hash = HashOf(name);
    size_t at = SlotOf(name, hash);
    if (at == SIZE_MAX || fSlots[at].ref >= kRemoved)
        return nullptr;
    return ValueAt(fSlots[at].ref);
}

char* TNameTable::Find(std::string_view name)
{
    return const_cast<char*>(static_cast<const TNameTable*>(this)->Find(name));
}

TNameTable::Ref TNameTable::Store(std::string_view name, const void* value)
{
    unsigned char length[10];
    size_t lengthBytes = 0;
    for (size_t rest = name.size();; rest >>= 7) {
        length[lengthBytes++] = (unsigned char)((rest & 0x7f) | (rest > 0x7f ? 0x80 : 0));
        if (rest <= 0x7f)
            break;
    }
    const size_t need = fValueSize + lengthBytes + name.size();
    char* at;
    Ref ref;
    // What is left of the current block is given up when the record doesn't fit, because a record
    // never spans two blocks.
    if (need > kBlockSize - fUsed) {
        if (fBlocks.size() >= kMostBlocks)
            throw std::bad_alloc();
        // A name longer than a block has a block of its own, and the next name begins a
        // block anew.
        bool own = need > kBlockSize;
        fBlocks.push_back(std::make_unique_for_overwrite<char[]>(own ? need : kBlockSize));
        ref = Ref((fBlocks.size() - 1) << kBlockBits);
        at = fBlocks.back().get();
        // A block of its own counts as full at once, so every offset in a ref stays below
        // kBlockSize.
        fUsed = own ? kBlockSize : need;
    } else {
        ref = Ref(((fBlocks.size() - 1) << kBlockBits) | fUsed);
        at = fBlocks.back().get() + fUsed;
        fUsed += need;
    }
    std::memcpy(at, value, fValueSize);
    std::memcpy(at + fValueSize, length, lengthBytes);
    std::memcpy(at + fValueSize + lengthBytes, name.data(), name.size());
    return ref;
}

void TNameTable::Grow(size_t slots)
{
    std::vector<Slot> grown(slots, Slot{kEmpty, 0});
    std::swap(grown, fSlots);
    for (const Slot& slot : grown) {
        if (slot.ref >= kRemoved)
            continue;
        // The kept hash is enough to place a slot again, and the names are known to differ, so
        // none is read.
        size_t i = Place(slot.hash);
        while (fSlots[i].ref != kEmpty)
            i = i + 1 == fSlots.size() ? 0 : i + 1;
        fSlots[i] = slot;
    }
    fRemoved = 0;
}

char* TNameTable::Add(std::string_view name, const void* value, bool* added)
{
    // Removed marks count towards the four-fifths limit, which leaves empty slots to end a probe.
    // With 16 slots the 13th name grows the table (65 > 64), to 26.
    if ((fSize + fRemoved + 1) * 5 > fSlots.size() * 4)
        Grow(std::max<size_t>(16, (fSize + 1) * 2));
    uint32_t hash = HashOf(name);
    size_t at = SlotOf(name, hash);
    Slot& slot = fSlots[at];
    if (added)
        *added = slot.ref >= kRemoved;
    if (slot.ref < kRemoved)
        return ValueAt(slot.ref);
    // Should Store throw, the slot and the counts are still untouched.
    Ref ref = Store(name, value);
    if (slot.ref == kRemoved)
        fRemoved--;
    slot = Slot{ref, hash};
    fSize++;
    return ValueAt(ref);
}

void TNameTable::Assign(std::string_view name, const void* value)
{
    bool added;
    char* at = Add(name, value, &added);
    if (!added)
        std::memcpy(at, value, fValueSize);
}

bool TNameTable::Remove(std::string_view name)
{
    size_t at = SlotOf(name, HashOf(name));
    if (at == SIZE_MAX || fSlots[at].ref >= kRemoved)
        return false;
    // The name's bytes stay in their block until the table is cleared.
    fSlots[at].ref = kRemoved;
    fSize--;
    // The slot can't become empty, or a probe would stop there and miss names placed after it.
    fRemoved++;
    return true;
}

std::vector<TNameTable::Ref> TNameTable::Sorted() const
{
    std::vector<Ref> sorted;
    sorted.reserve(fSize);
    ForEach([&](Ref ref) { sorted.push_back(ref); });
    std::sort(sorted.begin(), sorted.end(), [this](Ref a, Ref b) { return NameAt(a) < NameAt(b); });
    return sorted;
}
