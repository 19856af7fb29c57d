// A run host for tests: inputs set by the test, every hook recorded.
#pragma once

#include "mainform/TRunHost.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Answers a run's questions from a map and records what the run reports, for a test to compare
// afterwards. Start, folder, page and end hooks share one list, which keeps their order among each
// other. Failures and the entry count are kept apart and leave no mark in that list.
class RecordingHost : public TRunHost {
public:
    std::map<TRunInput, std::string> inputs = {
        {TRunInput::IndexName, "index.html"},
        {TRunInput::BackgroundColor, "#ffffff"},
    };
    std::vector<std::string> events;
    std::vector<std::string> pages;
    std::vector<TWriteFailure> failures;
    int entriesDone = 0;
    // Called after every entry the run refreshes for, with the count so far.
    std::function<void(int)> onEntryDone;

    BString RunInput(TRunInput which) override
    {
        auto it = inputs.find(which);
        // An input the test erased from the map is answered with an empty string.
        return it == inputs.end() ? BString() : BString(it->second.c_str());
    }
    void RunStarted() override { events.push_back("started"); }
    void FolderStarted(const char* path, const TRunReport&) override
    {
        events.push_back(std::string("folder ") + path);
    }
    void EntryDone(const TRunReport&) override
    {
        // Counted before the call, so the first entry passes 1.
        entriesDone++;
        if (onEntryDone)
            onEntryDone(entriesDone);
    }
    void PageWritten(const char* path) override
    {
        pages.push_back(path);
        events.push_back(std::string("page ") + path);
    }
    void WriteFailed(const TWriteFailure& failure) override { failures.push_back(failure); }
    void RunEnded(const TRunReport&) override { events.push_back("ended"); }
};
