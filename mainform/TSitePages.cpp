// A folder's page as the walk hands it over: built whole from its facts, or written while its
// rows are made (a folder of many entries), with what the modern page shows beside the rows
// (the folder's README and descript.ion), read by name from the folder's descriptor.
#include "mainform/TSiteGenerator.h"

#include "mainform/DescriptionText.h"
#include "mainform/PageText.h"
#include "mainform/TClassicPage.h"
#include "mainform/TJsonPage.h"
#include "mainform/TModernPage.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

void TSiteGenerator::BuildAndWrite(TFolderFacts& facts)
{
    sort_rows(&facts.rows, fSettings);
    // A page of many rows in another order than the walk's goes out as its sorted rows are
    // made: its text is never held whole beside them.
    if (WritesWhileMade(facts, facts.rows.size())) {
        std::unique_ptr<PageStreams> streams = OpenStreams(facts);
        EndStreams(*streams, facts);
        facts.rows.clear();
        return;
    }
    TPageOut out;
    if (fSettings.style == TPageStyle::Modern)
        build_modern_page(facts, fSettings, &out);
    else
        build_classic_page(facts, fSettings, &out);
    if (fSettings.json && !facts.pageName.empty()) {
        TPageOut json;
        build_json_page(facts, fSettings, &json);
        WritePage(BString(json_name_of(facts.pageName).c_str()), std::move(json.Pieces()),
                  "application/json");
    }
    facts.rows.clear();
    WritePage(BString(facts.pageName.c_str()), std::move(out.Pieces()));
}

namespace {

// The start of a regular file of the folder open at `dirfd`; false when there is none.
bool read_small_file(int dirfd, const char* name, size_t most, std::string* text)
{
    int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (file) {
        text->assign(std::min(size_t(st.st_size), most), '\0');
        ssize_t got = pread(fd, text->data(), text->size(), 0);
        text->resize(got > 0 ? size_t(got) : 0);
    }
    close(fd);
    return file;
}

} // namespace

std::unordered_map<std::string, std::string> TSiteGenerator::ReadDescriptIon(size_t depth)
{
    std::string text;
    constexpr size_t kMostDescriptions = 1 << 20;
    std::unordered_map<std::string, std::string> described;
    if (read_small_file(DescriptorOf(depth), "descript.ion", kMostDescriptions, &text) ||
        read_small_file(DescriptorOf(depth), "DESCRIPT.ION", kMostDescriptions, &text)) {
        for (auto& [name, description] : parse_descript_ion(text))
            described.emplace(std::move(name), std::move(description));
    }
    return described;
}

void TSiteGenerator::ReadReadme(size_t depth, TFolderFacts& facts)
{
    // A folder's README, shown above its table: the first of these names that is a regular
    // file, at most a quarter of a megabyte of it.
    if (!fSettings.readme)
        return;
    constexpr size_t kMostReadme = 256 << 10;
    std::string text;
    for (const char* name : {"README.md", "README", "README.txt"}) {
        if (read_small_file(DescriptorOf(depth), name, kMostReadme, &text)) {
            facts.readme = std::move(text);
            facts.readmeIsMarkdown = std::strcmp(name, "README.md") == 0;
            return;
        }
    }
}

void TSiteGenerator::ReadFolderExtras(size_t depth, TFolderFacts& facts)
{
    // The descriptions a file manager keeps for a folder's files, for the files that carry
    // none of their own.
    bool hasFiles = std::any_of(facts.rows.begin(), facts.rows.end(),
                                [](const TRowFacts& row) { return !row.folder; });
    if (hasFiles) {
        std::unordered_map<std::string, std::string> described = ReadDescriptIon(depth);
        for (TRowFacts& row : facts.rows) {
            if (row.folder || !row.description.empty() || described.empty())
                continue;
            auto found = described.find(row.name);
            if (found != described.end())
                row.description = found->second;
        }
    }
    ReadReadme(depth, facts);
}

// ---- Pages written while their rows are made ---------------------------------------------

bool TSiteGenerator::WritesWhileMade(const TFolderFacts& facts, size_t rows) const
{
    return fWriter && fInRun && rows > fStreamedEntries && !facts.pageName.empty();
}

bool TSiteGenerator::StreamsPage(const WalkFrame& frame) const
{
    return fStreamsWide && WritesWhileMade(frame.facts, frame.listing->entries.size());
}

std::unique_ptr<TSiteGenerator::PageStreams> TSiteGenerator::BeginStreams(size_t depth,
                                                                          TFolderFacts& facts)
{
    std::unordered_map<std::string, std::string> described;
    if (fSettings.style == TPageStyle::Modern) {
        described = ReadDescriptIon(depth);
        ReadReadme(depth, facts);
    }
    // The sub-folders' rows are made already: they come first.
    std::unique_ptr<PageStreams> streams = OpenStreams(facts);
    streams->described = std::move(described);
    return streams;
}

std::unique_ptr<TSiteGenerator::PageStreams> TSiteGenerator::OpenStreams(const TFolderFacts& facts)
{
    auto streams = std::make_unique<PageStreams>();
    bool modern = fSettings.style == TPageStyle::Modern;
    auto begin = [&](PageStreams::Stream& stream, std::unique_ptr<TPageBuilder> builder,
                     const std::string& name, const char* type) {
        stream.builder = std::move(builder);
        stream.page = BeginPage(BString(name.c_str()), type);
        TFileWriter* writer = fWriter.get();
        uint64_t page = stream.page;
        stream.out = std::make_unique<TPageOut>([writer, page](std::string piece) {
            if (page != 0)
                writer->ContinuePage(page, std::move(piece));
        });
        stream.builder->Begin(facts, *stream.out);
        for (const TRowFacts& row : facts.rows)
            stream.builder->Row(facts, row, *stream.out);
    };
    if (fSettings.json) {
        streams->hasJson = true;
        begin(streams->json, json_page_builder(fSettings), json_name_of(facts.pageName),
              "application/json");
    }
    begin(streams->html, modern ? modern_page_builder(fSettings) : classic_page_builder(fSettings),
          facts.pageName, "text/html");
    return streams;
}

void TSiteGenerator::StreamRow(PageStreams& streams, const TFolderFacts& facts, TRowFacts& row)
{
    if (!streams.described.empty() && row.description.empty()) {
        auto found = streams.described.find(row.name);
        if (found != streams.described.end())
            row.description = found->second;
    }
    if (streams.hasJson)
        streams.json.builder->Row(facts, row, *streams.json.out);
    streams.html.builder->Row(facts, row, *streams.html.out);
}

void TSiteGenerator::EndStreams(PageStreams& streams, const TFolderFacts& facts)
{
    for (PageStreams::Stream* stream : {&streams.json, &streams.html}) {
        if (!stream->builder)
            continue;
        stream->builder->End(facts, *stream->out);
        stream->out->Finish();
        if (stream->page != 0)
            fWriter->EndPage(stream->page);
    }
}
