// PageInputs: the digest of what a page is made from, as the target's record keeps it in a
// page's memo. A page whose inputs give the same digest as when it was made is the same page.
#pragma once

#include "mainform/TSiteTarget.h"

#include <cstdint>
#include <string_view>
#include <sys/stat.h>

// A page's inputs, fed into a digest piece by piece; a text with its length first, so no two
// sequences of texts feed the same bytes.
struct InputDigest {
    uint64_t value;
    void Add(const void* data, size_t size) { value = TSiteTarget::Digest(data, size, value); }
    void Add(std::string_view text)
    {
        Add(uint64_t(text.size()));
        Add(text.data(), text.size());
    }
    void Add(uint64_t number) { Add(&number, sizeof number); }
};

// The digest `seed` with one file row's facts added: its name, what it leads to, whether it is
// a link, its description, and its stat.
uint64_t file_facts_digest(uint64_t seed, std::string_view name, std::string_view target, bool link,
                           std::string_view description, const struct stat& st);

// The files the modern page reads beside the rows, by name.
bool is_extra_name(std::string_view name);
