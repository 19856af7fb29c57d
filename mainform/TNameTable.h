// TNameTable: names, each with a few bytes of its own, held as tightly as a record of a
// million names needs.
//
// The names lie one after another in blocks of a megabyte, each with its value before it and
// its length, and nothing else: no node, no pointer, no alignment. The table over them is one
// array of 8-byte slots (where the name lies, and 32 bits of its hash, compared before the name
// is read), looked through in order from the hash's place. A name of 26 bytes with an entry of
// 7 costs 45 to 50 bytes in all, where a standard hash map of string views over a pool costs 68.
//
// A value is `valueSize` bytes the caller lays out (a type of alignment 1 read in place);
// names may hold any bytes, NUL included. A removed name leaves a mark until the table grows,
// so removing while going through the names is safe. Not safe from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TNameTable {
public:
    explicit TNameTable(size_t valueSize);
    TNameTable(const TNameTable&) = delete;
    TNameTable& operator=(const TNameTable&) = delete;

    // Where a name lies, for as long as it is in the table.
    using Ref = uint32_t;

    size_t Size() const { return fSize; }
    bool Empty() const { return fSize == 0; }
    // Room for `count` names without growing the table (their bytes are made as they come).
    void Reserve(size_t count);
    // Forgets every name and lets go of the memory.
    void Clear();

    // The value of the name, or null.
    char* Find(std::string_view name);
    const char* Find(std::string_view name) const;
    // The value of the name, added with `value` when it is not in the table (then *added is
    // true); the value already there is left as it is.
    char* Add(std::string_view name, const void* value, bool* added = nullptr);
    // The name with this value, in the table or added.
    void Assign(std::string_view name, const void* value);
    // Removes the name; false when it was not there.
    bool Remove(std::string_view name);

    std::string_view NameAt(Ref ref) const;
    char* ValueAt(Ref ref);
    const char* ValueAt(Ref ref) const;

    // Calls `visit(ref)` for every name, in no order. `visit` may remove the name it is given.
    template <typename Visit>
    void ForEach(Visit&& visit) const
    {
        for (size_t i = 0; i < fSlots.size(); i++) {
            Ref ref = fSlots[i].ref;
            if (ref < kRemoved)
                visit(ref);
        }
    }
    // Whether `holds(ref)` is true of any name; it stops at the first.
    template <typename Holds>
    bool Any(Holds&& holds) const
    {
        for (const Slot& slot : fSlots) {
            if (slot.ref < kRemoved && holds(slot.ref))
                return true;
        }
        return false;
    }
    // Every name, in byte order of the names.
    std::vector<Ref> Sorted() const;

private:
    struct Slot {
        Ref ref;
        uint32_t hash;
    };
    static constexpr Ref kEmpty = UINT32_MAX;
    static constexpr Ref kRemoved = UINT32_MAX - 1;
    static constexpr unsigned kBlockBits = 20;
    static constexpr size_t kBlockSize = size_t(1) << kBlockBits;
    // Refs kRemoved and kEmpty lie in the last block, which is never made.
    static constexpr size_t kMostBlocks = (size_t(1) << (32 - kBlockBits)) - 1;

    static uint32_t HashOf(std::string_view name);
    size_t Place(uint32_t hash) const { return size_t((uint64_t(hash) * fSlots.size()) >> 32); }
    // The slot of the name, or of the first free slot where it would go (SIZE_MAX for none).
    size_t SlotOf(std::string_view name, uint32_t hash) const;
    Ref Store(std::string_view name, const void* value);
    const char* BlockAt(Ref ref) const;
    void Grow(size_t slots);

    size_t fValueSize;
    std::vector<Slot> fSlots;
    size_t fSize = 0;
    size_t fRemoved = 0;
    std::vector<std::unique_ptr<char[]>> fBlocks;
    size_t fUsed = kBlockSize; // of the last block
};
