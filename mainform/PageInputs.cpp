// The digest of what a page is made from (PageInputs.h).
#include "mainform/PageInputs.h"

uint64_t file_facts_digest(uint64_t seed, std::string_view name, std::string_view target, bool link,
                           std::string_view description, const struct stat& st)
{
    // The times to the nanosecond and the change time too: bytes swapped in under an old
    // modification time, or a type attribute set, change the change time. The icon follows
    // from the name, the mode and the attribute.
    InputDigest digest{seed};
    digest.Add(name);
    digest.Add(target);
    digest.Add(uint64_t(link));
    digest.Add(description);
    const int64_t facts[] = {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                             int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
                             int64_t(st.st_ctim.tv_nsec), int64_t(st.st_ino),
                             int64_t(st.st_dev), int64_t(st.st_mode)};
    digest.Add(facts, sizeof facts);
    return digest.value;
}

// The files the modern page reads beside the rows, by name.
bool is_extra_name(std::string_view name)
{
    return name == "descript.ion" || name == "DESCRIPT.ION" || name == "README.md" ||
           name == "README" || name == "README.txt";
}

