// The record's table of names: every name found with its own value however many there are,
// whatever bytes they hold and however long, removed while gone through, and in byte order.
#include "mainform/TNameTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

struct [[gnu::packed]] Value {
    uint32_t number;
    bool flag;
};

Value value_of(const char* at)
{
    Value value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Names of every shape the record meets: short and long (a length of more than one byte, a
// name longer than a block), empty, bytes that are no UTF-8, a NUL inside, names that share
// their beginnings, and many thousands of them.
std::map<std::string, uint32_t> sample_names()
{
    std::map<std::string, uint32_t> names;
    uint32_t next = 0;
    auto add = [&](std::string name) { names.emplace(std::move(name), next++); };
    add("");
    add("index.html");
    add("pic/a.txt_m.jpg");
    add(std::string("nul\0inside", 10));
    add(std::string("nul\0other", 9));
    add("\xff\xfe bytes \x80");
    // Alike up to the eighth or sixteenth byte, or one the other's beginning there; a zero
    // byte where a shorter name ends.
    for (const char* name :
         {"a", "abcdefg", "abcdefgh", "abcdefgh\x01", "abcdefgh\xff", "abcdefghijklmno",
          "abcdefghijklmnop", "abcdefghijklmnopq", "abcdefghijklmnoq", "abcdefgi"})
        add(name);
    add(std::string("a\0", 2));
    add(std::string("abcdefgh\0", 9));
    add(std::string("abcdefghijklmnop\0", 17));
    add(std::string(127, 'a'));
    add(std::string(128, 'a'));
    add(std::string(20000, 'b'));
    add(std::string((size_t(1) << 20) + 5, 'c'));
    add(std::string(size_t(1) << 20, 'd'));
    for (int i = 0; i < 150000; i++)
        add("pic/file" + std::to_string(i) + ".txt_m.jpg");
    return names;
}

TEST(NameTable, FindsEveryNameWithItsValue)
{
    const auto names = sample_names();
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved" : "grown");
        TNameTable table(sizeof(Value));
        if (reserved)
            table.Reserve(names.size());
        for (const auto& [name, number] : names) {
            Value value{number, number % 2 == 0};
            bool added = false;
            table.Add(name, &value, &added);
            EXPECT_TRUE(added);
        }
        ASSERT_EQ(table.Size(), names.size());
        for (const auto& [name, number] : names) {
            const char* at = table.Find(name);
            ASSERT_NE(at, nullptr) << name.substr(0, 40);
            EXPECT_EQ(value_of(at).number, number);
            EXPECT_EQ(value_of(at).flag, number % 2 == 0);
        }
        for (std::string missing : {"index.htm", "index.html ", "pic/file150000.txt_m.jpg", "nul",
                                    "pic/file1.txt_m.jp", "ndex.html"})
            EXPECT_EQ(table.Find(missing), nullptr) << missing;
        EXPECT_EQ(table.Find(std::string(127, 'a') + 'a' + 'a'), nullptr);

        // Adding a name that is there keeps its value; assigning replaces it.
        Value other{7777777, true};
        bool added = true;
        EXPECT_EQ(value_of(table.Add("index.html", &other, &added)).number, names.at("index.html"));
        EXPECT_FALSE(added);
        table.Assign("index.html", &other);
        EXPECT_EQ(value_of(table.Find("index.html")).number, 7777777u);
        EXPECT_EQ(table.Size(), names.size());
    }
}

TEST(NameTable, NamesRemovedWhileGoneThroughAreGoneAndTheRestStay)
{
    const auto names = sample_names();
    TNameTable table(sizeof(Value));
    for (const auto& [name, number] : names) {
        Value value{number, false};
        table.Add(name, &value);
    }
    size_t visited = 0;
    table.ForEach([&](TNameTable::Ref ref) {
        visited++;
        Value value = value_of(table.ValueAt(ref));
        EXPECT_EQ(names.at(std::string(table.NameAt(ref))), value.number);
        if (value.number % 3 == 0) {
            EXPECT_TRUE(table.Remove(table.NameAt(ref)));
        }
    });
    EXPECT_EQ(visited, names.size());
    size_t kept = 0;
    for (const auto& [name, number] : names) {
        bool stays = number % 3 != 0;
        kept += stays;
        EXPECT_EQ(table.Find(name) != nullptr, stays) << name.substr(0, 40);
    }
    EXPECT_EQ(table.Size(), kept);
    ASSERT_EQ(names.at(""), 0u);
    EXPECT_FALSE(table.Remove("")); // removed already

    // Names removed come back with their new values, through as many more as make the table
    // grow past the marks the removed ones left.
    for (const auto& [name, number] : names) {
        Value value{number + 1, true};
        bool added = false;
        table.Add(name, &value, &added);
        EXPECT_EQ(added, number % 3 == 0);
    }
    for (int i = 0; i < 200000; i++) {
        Value value{0, false};
        table.Add("more/" + std::to_string(i), &value);
    }
    EXPECT_EQ(table.Size(), names.size() + 200000);
    for (const auto& [name, number] : names)
        EXPECT_EQ(value_of(table.Find(name)).number, number % 3 == 0 ? number + 1 : number);

    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find("index.html"), nullptr);
    Value value{1, false};
    table.Add("index.html", &value);
    EXPECT_EQ(value_of(table.Find("index.html")).number, 1u);
}

TEST(NameTable, SortedIsByteOrder)
{
    const auto names = sample_names(); // a std::map of strings: byte order
    TNameTable table(sizeof(Value));
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        Value value{it->second, false};
        table.Add(it->first, &value);
    }
    std::vector<TNameTable::Ref> sorted = table.Sorted();
    ASSERT_EQ(sorted.size(), names.size());
    auto expected = names.begin();
    for (TNameTable::Ref ref : sorted) {
        ASSERT_EQ(table.NameAt(ref), expected->first);
        EXPECT_EQ(value_of(table.ValueAt(ref)).number, expected->second);
        ++expected;
    }
}

} // namespace
