// Runs over a tree that did not change, or changed a little: what is written, what is opened.
#include "mainform/TExclusions.h"
#include "mainform/TSiteGenerator.h"
#include "mainform/TSiteTarget.h"
#include "tests/TestTree.h"
#include "tests/mainform/RecordingHost.h"
#include "tests/mainform/StoredZip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A zip archive with one stored FILE_ID.DIZ member.
std::string archive_of(const std::string& description)
{
    return stored_zip({{"FILE_ID.DIZ", description}});
}

struct FileState {
    ino_t inode;
    int64_t mtime;
    bool operator==(const FileState& other) const
    {
        return inode == other.inode && mtime == other.mtime;
    }
};

// Every file of the target (pages, pictures, the record) with its inode and time.
std::map<std::string, FileState> states_of(const std::string& target)
{
    std::map<std::string, FileState> states;
    for (const std::string& folder : {std::string(), std::string("pic/")}) {
        for (const std::string& name : ListFolder(target + "/" + folder)) {
            struct stat st;
            if (lstat((target + "/" + folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                states[folder + name] = {st.st_ino,
                                         int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
    }
    return states;
}

// The names whose file is another, or another time, than before; and those gone or new.
std::vector<std::string> changed_between(const std::map<std::string, FileState>& before,
                                         const std::map<std::string, FileState>& after)
{
    std::vector<std::string> changed;
    for (const auto& [name, state] : after) {
        auto it = before.find(name);
        if (it == before.end() || !(it->second == state))
            changed.push_back(name);
    }
    for (const auto& [name, state] : before) {
        if (!after.count(name))
            changed.push_back(name);
    }
    return changed;
}

void keep_time_of(const std::string& path, const struct stat& st)
{
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class UnchangedRun : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        o1 = 1, o2 = 0, o3 = 0;
        kikon = true, tikon = true, mini = true;
        source = tree.Folder("src");
        target = tree.Path("out");
        host.inputs[TRunInput::Source] = source;
        host.inputs[TRunInput::Target] = target;
        generator.SetReadAheadWorkers(GetParam());
        tree.File("src/a/one.txt", "the first file of folder a, long enough to be probed");
        tree.File("src/a/game.zip", archive_of("The Best Demo Ever"));
        tree.File("src/b/two.txt", "2");
        tree.File("src/b/c/three.txt", "3");
        tree.File("src/top.txt", "t");
    }

    std::string Page(const std::string& name) { return ReadFile(target + "/" + name); }
    const TRunReport& Run()
    {
        generator.GenerateSite();
        return generator.LastRun();
    }

    TestTree tree;
    RecordingHost host;
    TSiteGenerator generator{&host};
    std::string source;
    std::string target;
};

} // namespace

// A run over a tree that did not change writes no file, the record included: each page and
// picture keeps its inode and its time, from the second run on.
TEST_P(UnchangedRun, WritesNoFile)
{
    ASSERT_GT(Run().picturesWritten, 0);
    for (int run = 2; run <= 3; run++) {
        SCOPED_TRACE(run);
        auto before = states_of(target);
        const TRunReport& report = Run();
        EXPECT_EQ(report.pages, 4);
        EXPECT_EQ(report.pagesWritten, 0);
        EXPECT_GT(report.pictures, 0);
        EXPECT_EQ(report.picturesWritten, 0);
        EXPECT_EQ(changed_between(before, states_of(target)), std::vector<std::string>());
        EXPECT_NE(Page("srca.html").find("The Best Demo Ever"), std::string::npos);
    }
}

// The files a run probed for an archive's description are not opened again while they are as
// they were: an inotify watch on them sees no open. Changed, the archive is opened and shows
// its new description.
TEST_P(UnchangedRun, OpensNoUnchangedSourceFile)
{
    Run();
    Run();
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const char* file : {"src/a/game.zip", "src/a/one.txt"})
        ASSERT_GE(inotify_add_watch(watch, tree.Path(file).c_str(), IN_OPEN), 0) << file;
    auto opens = [&] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;) {
            for (ssize_t at = 0; at < got;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) ? 1 : 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    };
    Run();
    EXPECT_EQ(opens(), 0);

    // The same length and the old time again: the file is another all the same.
    std::string zip = tree.Path("src/a/game.zip");
    struct stat old;
    ASSERT_EQ(stat(zip.c_str(), &old), 0);
    std::string next = archive_of("The Next Demo Ever");
    ASSERT_EQ(next.size(), size_t(old.st_size));
    tree.File("src/a/game.zip", next);
    keep_time_of(zip, old);
    opens();
    const TRunReport& report = Run();
    EXPECT_EQ(opens(), 1);
    EXPECT_EQ(report.pagesWritten, 1);
    EXPECT_NE(Page("srca.html").find("The Next Demo Ever"), std::string::npos);
    EXPECT_EQ(Page("srca.html").find("The Best Demo Ever"), std::string::npos);
    close(watch);
}

// What one run probed of many plain files, taken by the read-ahead's workers at once, is all
// in the record: the next run opens none of them.
TEST_P(UnchangedRun, ASecondRunOpensNoneOfManyProbedFiles)
{
    std::vector<std::string> files;
    for (int i = 0; i < 96; i++)
        files.push_back(tree.File("src/many/file" + std::to_string(i) + ".txt",
                                  "a plain file long enough to be probed, number " +
                                      std::to_string(i)));
    Run();
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& file : files)
        ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0) << file;
    Run();
    std::set<int> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;) {
        for (ssize_t at = 0; at < got;) {
            auto* event = reinterpret_cast<inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN)
                opened.insert(event->wd);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    EXPECT_EQ(opened.size(), 0u);
    close(watch);
}

// A picture changed behind the run's back is written again, also from a picture folder the
// record holds as in place, where names are not looked at one by one.
TEST_P(UnchangedRun, APictureChangedBehindItsBackIsWrittenAgain)
{
    enum Change { kRemoved, kRewrittenInPlace, kReplacedByALink, kFolderRemoved };
    const std::vector<std::pair<Change, const char*>> cases = {
        {kRemoved, "removed"},
        {kRewrittenInPlace, "rewritten in place, as long as before"},
        {kReplacedByALink, "replaced by a link"},
        {kFolderRemoved, "the picture folder removed"},
    };
    for (const auto& [change, what] : cases) {
        SCOPED_TRACE(what);
        int removed = -1;
        RunProgram({"rm", "-rf", target}, &removed);
        ASSERT_EQ(removed, 0);
        Run();
        Run();
        std::string picture = target + "/pic/two.txt_m.jpg";
        std::string bytes = ReadFile(picture);
        ASSERT_FALSE(bytes.empty());
        if (change == kRemoved) {
            ASSERT_EQ(unlink(picture.c_str()), 0);
        } else if (change == kRewrittenInPlace) {
            FILE* file = fopen(picture.c_str(), "r+");
            ASSERT_NE(file, nullptr);
            fputs("scribbled", file);
            fclose(file);
        } else if (change == kReplacedByALink) {
            std::string elsewhere = tree.File("elsewhere.jpg", bytes);
            ASSERT_EQ(unlink(picture.c_str()), 0);
            ASSERT_EQ(symlink(elsewhere.c_str(), picture.c_str()), 0);
        } else {
            RunProgram({"rm", "-rf", target + "/pic"}, &removed);
            ASSERT_EQ(removed, 0);
        }
        const TRunReport& report = Run();
        EXPECT_GE(report.picturesWritten, 1);
        struct stat st;
        ASSERT_EQ(lstat(picture.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(picture), bytes);
        // And then in place again.
        EXPECT_EQ(Run().picturesWritten, 0);
    }
}

// A file changed (touched and one byte longer) writes its folder's page and nothing else.
TEST_P(UnchangedRun, AChangedFileWritesOnlyItsFoldersPage)
{
    Run();
    Run();
    auto before = states_of(target);
    std::string file = tree.Path("src/b/c/three.txt");
    FILE* out = fopen(file.c_str(), "a");
    ASSERT_NE(out, nullptr);
    fputc('!', out);
    fclose(out);
    const TRunReport& report = Run();
    EXPECT_EQ(report.pagesWritten, 1);
    EXPECT_EQ(report.picturesWritten, 0);
    std::vector<std::string> changed = changed_between(before, states_of(target));
    std::vector<std::string> wanted = {".murvatek-manifest", "bc.html"};
    EXPECT_EQ(changed, wanted);
    EXPECT_NE(Page("bc.html").find(">2 B<"), std::string::npos);
}

// A folder and a file of one name share one picture name, each with its own icon: what counts
// is the picture the name holds at the end, so a second run writes neither.
TEST_P(UnchangedRun, AFolderAndAFileOfOneNameWriteNothingOnTheSecondRun)
{
    tree.Folder("src/x/apt");
    tree.File("src/y/apt", "a file named like the folder");
    tree.Folder("src/z/apt");
    Run();
    std::string picture = target + "/pic/apt_m.jpg";
    std::string last = ReadFile(picture);
    ASSERT_FALSE(last.empty());
    for (int run = 2; run <= 3; run++) {
        SCOPED_TRACE(run);
        auto before = states_of(target);
        const TRunReport& report = Run();
        EXPECT_EQ(report.picturesWritten, 0);
        EXPECT_EQ(changed_between(before, states_of(target)), std::vector<std::string>());
        EXPECT_EQ(ReadFile(picture), last) << "the name holds the last entry's picture";
    }
}

namespace {

// Every file of a site but our own record and lock, by its path in the site, with its bytes.
std::map<std::string, std::string> site_files(const std::string& target)
{
    std::map<std::string, std::string> files;
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        std::string name = fs::relative(entry.path(), target).string();
        if (entry.is_regular_file() && name.rfind(".murvatek", 0) != 0)
            files[name] = ReadFile(entry.path().string());
    }
    return files;
}

// The names of the files that one site has and the other has not, or holds other bytes.
std::vector<std::string> differences(const std::string& one, const std::string& other)
{
    std::map<std::string, std::string> a = site_files(one), b = site_files(other);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        auto it = b.find(name);
        if (it == b.end())
            names.push_back(name + " (only kept)");
        else if (it->second != bytes)
            names.push_back(name);
    }
    for (const auto& [name, bytes] : b) {
        if (!a.count(name))
            names.push_back(name + " (only anew)");
    }
    return names;
}

} // namespace

// A site kept up run after run, each writing only what changed, is the very site a run makes
// anew into an empty target: after each change to the tree, to a picture or to the settings,
// every page and picture holds the same bytes, and a run after that writes nothing.
TEST_P(UnchangedRun, AKeptSiteIsTheSiteMadeAnew)
{
    // Entries of one name share a picture name: the last one the walk meets gives its bytes.
    tree.Folder("src/x/apt");
    tree.File("src/y/apt", "a file named like the folders around it");
    tree.Folder("src/z/apt");
    tree.File("src/b/run.sh", "#!/bin/sh\necho a script long enough to be probed\n");
    // The modern page shows what a file manager's descript.ion says of a file.
    tree.File("src/b/descript.ion", "two.txt The second file\n");
    bool attributes = setxattr(tree.Path("src/top.txt").c_str(), "user.mime_type", "text/plain",
                               10, 0) == 0;
    auto swap_bytes = [&](const std::string& file, const std::string& bytes) {
        struct stat old;
        ASSERT_EQ(stat(tree.Path(file).c_str(), &old), 0);
        tree.File(file, bytes);
        keep_time_of(tree.Path(file), old);
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"the last entry of a shared picture name removed",
         [&] { ASSERT_EQ(rmdir(tree.Path("src/z/apt").c_str()), 0); }},
        {"bytes swapped in under the old time",
         [&] { swap_bytes("src/a/game.zip", archive_of("The Same Length Demo")); }},
        {"a type attribute set",
         [&] {
             if (attributes) {
                 ASSERT_EQ(setxattr(tree.Path("src/b/two.txt").c_str(), "user.mime_type",
                                    "application/zip", 15, 0), 0);
             }
         }},
        {"a file made executable", [&] { ASSERT_EQ(chmod(tree.Path("src/b/run.sh").c_str(), 0755), 0); }},
        {"a folder renamed",
         [&] { ASSERT_EQ(rename(tree.Path("src/b/c").c_str(), tree.Path("src/b/d").c_str()), 0); }},
        {"a file added", [&] { tree.File("src/a/new.html", "<p>new</p>"); }},
        {"a description changed in descript.ion",
         [&] { swap_bytes("src/b/descript.ion", "two.txt The other file\n"); }},
        {"a picture removed behind the run's back",
         [&] { std::filesystem::remove_all(target + "/pic/one.txt_m.jpg"); }},
        {"a page removed behind the run's back",
         [&] { std::filesystem::remove_all(target + "/srcb.html"); }},
        {"the entry named like the folders made a folder again",
         [&] { tree.Folder("src/z/apt"); }},
        {"big icons", [&] { mini = false; }},
        {"the entries' own icons", [&] { tikon = false; }},
    };
    // Kept with every page written while its rows are made, the site is still the one a run
    // that makes each page whole gives.
    for (auto [style, streamed] : {std::pair{TPageStyle::Classic, false}, {TPageStyle::Modern, false},
                                   {TPageStyle::Classic, true}, {TPageStyle::Modern, true}}) {
        SCOPED_TRACE(style == TPageStyle::Classic ? "classic" : "modern");
        SCOPED_TRACE(streamed ? "written while made" : "made whole");
        generator.SetStreamedEntries(streamed ? 0 : TSiteGenerator::kStreamedEntries);
        std::string fresh = tree.Path("fresh");
        RecordingHost anewHost;
        anewHost.inputs[TRunInput::Source] = source;
        anewHost.inputs[TRunInput::Target] = fresh;
        TSiteGenerator anew{&anewHost};
        anew.SetReadAheadWorkers(GetParam());
        anew.SetPageStyle(style);
        generator.SetPageStyle(style);
        // What the changes leave stale goes, as a site made anew never has it.
        generator.SetPrune(true);
        std::filesystem::remove_all(target);
        mini = true, tikon = true;
        Run();
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            change.apply();
            const TRunReport& kept = Run();
            EXPECT_TRUE(kept.failures.empty());
            std::filesystem::remove_all(fresh);
            anew.GenerateSite();
            ASSERT_TRUE(anew.LastRun().failures.empty());
            EXPECT_EQ(differences(target, fresh), std::vector<std::string>());
            const TRunReport& again = Run();
            EXPECT_EQ(again.pagesWritten, 0);
            EXPECT_EQ(again.picturesWritten, 0);
            EXPECT_EQ(again.pages, anew.LastRun().pages);
            EXPECT_EQ(again.pictures, anew.LastRun().pictures);
        }
        // What the tree was, for the next style.
        std::filesystem::remove_all(tree.Path("src/a/new.html"));
        rename(tree.Path("src/b/d").c_str(), tree.Path("src/b/c").c_str());
    }
    mini = true, tikon = true;
}

// A page written while its rows are made, with its JSON beside, is the page made whole, for
// every way of making it: the README above the rows, the descriptions, the tree layout with a
// file of the user's at a page's name, no icons, rows in another order than the walk's (made
// first, then written as the sorted rows are built); a run after it leaves every file alone.
TEST_P(UnchangedRun, APageWrittenWhileMadeIsThePageMadeWhole)
{
    tree.File("src/b/descript.ion", "two.txt The second file\n");
    tree.File("src/b/README.md", "# Folder b\n\nSee [two](two.txt).\n");
    ASSERT_EQ(symlink("one.txt", tree.Path("src/a/link.txt").c_str()), 0);
    struct Way {
        const char* what;
        TPageStyle style;
        TPageLayout layout;
        bool icons;
        TSortKey sort = TSortKey::Name;
        bool reverse = false;
    };
    const std::vector<Way> ways = {
        {"classic", TPageStyle::Classic, TPageLayout::Flat, true},
        {"classic without icons", TPageStyle::Classic, TPageLayout::Flat, false},
        {"modern", TPageStyle::Modern, TPageLayout::Flat, true},
        {"modern in the tree layout", TPageStyle::Modern, TPageLayout::Tree, true},
        {"classic, largest first", TPageStyle::Classic, TPageLayout::Flat, true, TSortKey::Size,
         true},
        {"modern, oldest first", TPageStyle::Modern, TPageLayout::Flat, true, TSortKey::Time},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        o1 = way.icons ? 1 : 0;
        std::map<std::string, std::string> sites;
        for (bool streamed : {false, true}) {
            std::string site = tree.Path(streamed ? "streamed" : "whole");
            std::filesystem::remove_all(site);
            if (way.layout == TPageLayout::Tree)
                tree.File(std::string(streamed ? "streamed" : "whole") + "/a/index.html",
                          "<p>the user's own page</p>");
            RecordingHost runHost;
            runHost.inputs[TRunInput::Source] = source;
            runHost.inputs[TRunInput::Target] = site;
            TSiteGenerator run{&runHost};
            run.SetReadAheadWorkers(GetParam());
            run.SetPageStyle(way.style);
            run.SetLayout(way.layout);
            run.SetJson(true);
            run.SetReadme(true);
            run.SetSort(way.sort, way.reverse);
            run.SetStreamedEntries(streamed ? 0 : TSiteGenerator::kStreamedEntries);
            run.GenerateSite();
            const TRunReport first = run.LastRun();
            EXPECT_TRUE(first.failures.empty());
            EXPECT_GT(first.pagesWritten, 0);
            run.GenerateSite();
            EXPECT_EQ(run.LastRun().pagesWritten, 0);
            EXPECT_EQ(run.LastRun().picturesWritten, 0);
            EXPECT_EQ(run.LastRun().pages, first.pages);
        }
        EXPECT_EQ(differences(tree.Path("streamed"), tree.Path("whole")), std::vector<std::string>());
        if (way.layout == TPageLayout::Tree) {
            EXPECT_EQ(ReadFile(tree.Path("streamed/a/index.html")), "<p>the user's own page</p>");
        }
        if (way.style == TPageStyle::Modern) {
            EXPECT_NE(ReadFile(tree.Path(way.layout == TPageLayout::Tree ? "streamed/b/index.html"
                                                                         : "streamed/srcb.html"))
                          .find("The second file"),
                      std::string::npos);
        }
    }
    o1 = 1;
}

// A file the modern page reads beside its rows but does not list (descript.ion left out by a
// pattern) is among the page's inputs all the same: changed, the page shows what it says now.
TEST_P(UnchangedRun, AnUnlistedDescriptIonStillChangesThePage)
{
    tree.File("src/b/descript.ion", "two.txt The second file\n");
    TExclusions exclusions;
    exclusions.Add("descript.ion");
    generator.SetExclusions(exclusions);
    generator.SetPageStyle(TPageStyle::Modern);
    Run();
    Run();
    ASSERT_NE(Page("srcb.html").find("The second file"), std::string::npos);
    EXPECT_EQ(Page("srcb.html").find("descript.ion"), std::string::npos) << "not a row";
    tree.File("src/b/descript.ion", "two.txt The other file\n");
    EXPECT_EQ(Run().pagesWritten, 1);
    EXPECT_NE(Page("srcb.html").find("The other file"), std::string::npos);
}

namespace
{

std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::string hex_of(uint64_t value)
{
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The record's lines, each page's and picture's digest rewritten by `digest` of the bytes
// its file holds in the target; the header made `header`.
std::string with_digests(
    const std::string& target, const std::string& record, const std::string& header,
    const std::function<uint64_t(const std::string& name, const std::string& bytes)>& digest)
{
    std::string text;
    size_t start = record.find('\n') + 1;
    text = header + "\n";
    for (size_t end; (end = record.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> fields = fields_of(record.substr(start, end - start));
        if ((fields[0] == "page" || fields[0] == "picture") && fields.size() >= 6)
            fields[2] = hex_of(digest(fields[1], ReadFile(target + "/" + fields[1])));
        for (size_t i = 0; i < fields.size(); i++)
            text += (i ? "\t" : "") + fields[i];
        text += "\n";
    }
    return text;
}

} // namespace

// A site whose record keeps the older digests of version 3 is taken up as it lies: a page or
// picture holding what this run makes is not written again (only its digest in the record
// changes), one whose older digest differs is. Two entries of one name, which share a picture
// name, are among them.
TEST_P(UnchangedRun, ARecordOfTheOlderDigestsWritesOnlyWhatDiffers)
{
    tree.Folder("src/x/apt");
    tree.File("src/y/apt", "a file named like the folder");
    Run();
    std::string record = target + "/.murvatek-manifest";
    tree.File("out/.murvatek-manifest",
              with_digests(target, ReadFile(record), "murvatek-manifest 3",
                           [](const std::string& name, const std::string& bytes) {
                               uint64_t older =
                                   TSiteTarget::OlderDigest(bytes.data(), bytes.size());
                               return name == "srca.html" ? older + 1 : older;
                           }));
    auto before = states_of(target);
    const TRunReport& report = Run();
    EXPECT_EQ(report.pagesWritten, 1);
    EXPECT_EQ(report.picturesWritten, 0);
    EXPECT_EQ(changed_between(before, states_of(target)),
              (std::vector<std::string>{".murvatek-manifest", "srca.html"}));
    // The record keeps this version's digests now, of every page and picture.
    std::string now = ReadFile(record);
    EXPECT_EQ(now, with_digests(target, now, TSiteTarget::kRecordHeader,
                                [](const std::string&, const std::string& bytes) {
                                    return TSiteTarget::Digest(bytes.data(), bytes.size());
                                }));
    EXPECT_NE(now.find("\npicture\tpic/apt_m.jpg\t"), std::string::npos) << now;
    before = states_of(target);
    const TRunReport& next = Run();
    EXPECT_EQ(next.pagesWritten, 0);
    EXPECT_EQ(next.picturesWritten, 0);
    EXPECT_EQ(changed_between(before, states_of(target)), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Walk, UnchangedRun, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& walk) {
                             return walk.param == 0 ? std::string("InTurn")
                                                    : std::string("ReadAhead");
                         });
