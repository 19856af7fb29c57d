// The read-ahead pool: every file handed over is looked at exactly once, by a worker or by the
// walk, and the walk gets the look of the path it asks for.
#include "mainform/TReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace {

struct Counter {
    std::mutex lock;
    std::map<std::string, int> looks;

    TReadAhead::LookFunction Function(std::chrono::microseconds delay = {})
    {
        return [this, delay](const char* path, TEntryLook* look) {
            if (delay.count())
                std::this_thread::sleep_for(delay);
            look->description = path;
            look->statStatus = B_OK;
            std::lock_guard<std::mutex> guard(lock);
            looks[path]++;
        };
    }
};

std::vector<std::string> paths(const std::string& prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; i++)
        out.push_back(prefix + std::to_string(i));
    return out;
}

} // namespace

TEST(ReadAhead, EveryPathIsLookedAtOnceAndTakenWhole)
{
    for (int workers : {1, 4}) {
        Counter counter;
        std::vector<std::string> outer = paths("/outer/", 300);
        std::vector<std::string> inner = paths("/inner/", 300);
        {
            TReadAhead pool(workers, counter.Function(std::chrono::microseconds(20)));
            pool.Request(outer);
            pool.Request(inner);
            for (const std::string& path : inner) {
                TEntryLook look;
                ASSERT_TRUE(pool.Take(path, &look));
                EXPECT_EQ(look.description, path.c_str());
            }
            // Half of the outer folder's files vanish before their turn.
            for (size_t i = 0; i < outer.size(); i += 2) {
                TEntryLook look;
                ASSERT_TRUE(pool.Take(outer[i], &look));
                EXPECT_EQ(look.description, outer[i].c_str());
            }
            pool.Forget(outer);
            TEntryLook none;
            EXPECT_FALSE(pool.Take(outer[1], &none)) << "forgotten";
            EXPECT_FALSE(pool.Take("/never/handed", &none));
        }
        for (const auto& [path, count] : counter.looks)
            EXPECT_EQ(count, 1) << path;
        for (const std::string& path : inner)
            EXPECT_EQ(counter.looks.count(path), 1u) << path;
    }
}

TEST(ReadAhead, WithoutWorkersNothingIsHandedOver)
{
    Counter counter;
    TReadAhead pool(0, counter.Function());
    pool.Request(paths("/a/", 10));
    TEntryLook look;
    EXPECT_FALSE(pool.Take("/a/1", &look));
    EXPECT_TRUE(counter.looks.empty());
}

TEST(ReadAhead, ClosingWithWorkLeftEndsAtOnce)
{
    Counter counter;
    {
        TReadAhead pool(2, counter.Function(std::chrono::microseconds(200)));
        pool.Request(paths("/big/", 5000));
    }
    // The workers stop at the next look instead of finishing the folder.
    EXPECT_LT(counter.looks.size(), 5000u);
}

TEST(ReadAhead, TheSameFileTwiceNeverStallsTheWorkers)
{
    // Two links in one folder that lead to one file give the same path twice.
    const std::thread::id walk = std::this_thread::get_id();
    TReadAhead pool(2, [walk](const char*, TEntryLook* look) {
        look->description = std::this_thread::get_id() == walk ? "walk" : "worker";
    });
    std::vector<std::string> twice;
    for (const std::string& path : paths("/links/", 3000)) {
        twice.push_back(path);
        twice.push_back(path);
    }
    pool.Request(twice);
    for (int i = 0; i < 3000; i++) {
        TEntryLook look;
        ASSERT_TRUE(pool.Take("/links/" + std::to_string(i), &look));
    }
    TEntryLook again;
    EXPECT_FALSE(pool.Take("/links/0", &again)) << "one look per path";

    // Looks nobody can take must not count against the workers' limit.
    std::vector<std::string> next = paths("/next/", 64);
    pool.Request(next);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const std::string& path : next) {
        TEntryLook look;
        ASSERT_TRUE(pool.Take(path, &look));
        EXPECT_EQ(look.description, "worker") << path;
    }
}
