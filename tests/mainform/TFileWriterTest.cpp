// Pictures put in place whole: never written through a link planted at their name, nor into a
// file that other names share.
#include "mainform/TFileWriter.h"
#include "mainform/TSiteTarget.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8> bytes_of(const std::string& text)
{
    return std::vector<uint8>(text.begin(), text.end());
}

struct stat lstat_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A file outside the picture folder, as big as the one a planted link once led a run to cut.
const std::string kOutside(4000, 'u');

// The name holds the picture in a file of its own, the outside file is as it was, and no
// temporary file is left in the picture folder.
void expect_picture_in_place(const TestTree& tree, const std::string& path,
                             const std::string& picture)
{
    struct stat st = lstat_of(path);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_nlink, 1u) << path;
    EXPECT_EQ(ReadFile(path), picture) << path;
    std::string outside = tree.Path("outside.txt");
    EXPECT_EQ(ReadFile(outside), kOutside);
    EXPECT_EQ(lstat_of(outside).st_nlink, 1u);
    for (const std::string& name : ListFolder(tree.Path("site/pic")))
        EXPECT_EQ(name.rfind(".murvatek-", 0), std::string::npos) << "left behind: " << name;
}

} // namespace

// Whatever holds the name before, the picture replaces the name and nothing behind it.
TEST(FileWriter, APictureReplacesTheNameNeverWhatItLeadsTo)
{
    enum Before { kFree, kNoFolder, kLongerFile, kLinkOutside, kSharedWithOutside, kDangling };
    const std::vector<std::pair<Before, const char*>> cases = {
        {kFree, "a free name"},
        {kNoFolder, "no picture folder yet"},
        {kLongerFile, "an older, longer picture"},
        {kLinkOutside, "a link to a file outside"},
        {kSharedWithOutside, "another name of a file outside"},
        {kDangling, "a link to nowhere"},
    };
    const std::string picture = "\xff\xd8 a small picture \xff\xd9";
    for (const auto& [before, what] : cases) {
        SCOPED_TRACE(what);
        TestTree tree;
        std::string outside = tree.File("outside.txt", kOutside);
        tree.Folder("site");
        std::string folder = tree.Path("site/pic");
        std::string path = folder + "/a.txt_m.jpg";
        if (before != kNoFolder)
            tree.Folder("site/pic");
        if (before == kLongerFile) {
            tree.File("site/pic/a.txt_m.jpg", std::string(5000, 'p'));
        } else if (before == kLinkOutside) {
            tree.Link("site/pic/a.txt_m.jpg", outside);
        } else if (before == kSharedWithOutside) {
            ASSERT_EQ(link(outside.c_str(), path.c_str()), 0);
        } else if (before == kDangling) {
            tree.Link("site/pic/a.txt_m.jpg", tree.Path("made-through-the-link.txt"));
        }

        ASSERT_EQ(write_picture_file(path.c_str(), folder.c_str(), picture.data(), picture.size()),
                  B_OK);
        expect_picture_in_place(tree, path, picture);
        EXPECT_FALSE(FileExists(tree.Path("made-through-the-link.txt")));
    }
}

// A picture the writer put in place this run is only left alone while its name still holds
// it: a link planted at the name meanwhile, to a file exactly as long, is not the picture.
// Nor does a planted link lend its file to the next name alike.
TEST(FileWriter, ALinkPlantedAtAWrittenNameIsNeverTakenForThePicture)
{
    const std::string picture = "a picture of 28 bytes, exact";
    // With a target, the lane holds the file it wrote open and lends that; the file is gone
    // with its name, or lives on under another.
    enum Way { kNoTarget, kTargetFileGone, kTargetFileRenamed };
    for (auto [lender, way] : {std::pair{false, kNoTarget}, {true, kNoTarget}, {true, kTargetFileGone},
                               {true, kTargetFileRenamed}}) {
        SCOPED_TRACE(lender ? "the name lends its file" : "the name is written again");
        SCOPED_TRACE(way == kNoTarget ? "no target" : way == kTargetFileGone ? "file gone" : "file renamed");
        TestTree tree;
        tree.File("outside.txt", kOutside);
        std::string alike = tree.File("alike.txt", picture);
        std::string folder = tree.Folder("site/pic");
        std::string first = folder + "/n0.jpg";
        TSiteTarget target;
        if (way != kNoTarget) {
            ASSERT_EQ(target.Prepare(tree.Path("site").c_str()), B_OK);
            ASSERT_EQ(target.LoadRecord(), B_OK);
        }
        std::unique_ptr<TFileWriter> made = way == kNoTarget
                                                ? std::make_unique<TFileWriter>()
                                                : std::make_unique<TFileWriter>(&target, tree.Path("site"));
        TFileWriter& writer = *made;
        writer.WritePicture(first, folder, bytes_of(picture));
        writer.Flush();
        ASSERT_EQ(ReadFile(first), picture);
        if (way == kTargetFileRenamed)
            ASSERT_EQ(rename(first.c_str(), (tree.Path("site") + "/kept.jpg").c_str()), 0);
        else
            ASSERT_EQ(unlink(first.c_str()), 0);
        ASSERT_EQ(symlink(alike.c_str(), first.c_str()), 0);

        std::vector<std::string> names;
        if (lender) {
            // Names that keep to the first one's lane, by the writer's rule for its two picture
            // lanes, so they would borrow its file.
            size_t lane = std::hash<std::string>()(first) % 2;
            for (int i = 1; names.size() < 3; i++) {
                std::string name = folder + "/n" + std::to_string(i) + ".jpg";
                if (std::hash<std::string>()(name) % 2 == lane)
                    names.push_back(name);
            }
        } else {
            names.push_back(first);
        }
        for (const std::string& name : names)
            writer.WritePicture(name, folder, bytes_of(picture));
        writer.Flush();
        for (const auto& outcome : writer.TakeOutcomes())
            EXPECT_EQ(outcome.status, B_OK) << outcome.path;
        for (const std::string& name : names) {
            struct stat st = lstat_of(name);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
            EXPECT_EQ(ReadFile(name), picture) << name;
        }
        EXPECT_EQ(ReadFile(alike), picture);
        EXPECT_EQ(lstat_of(alike).st_nlink, 1u);
        for (const std::string& name : ListFolder(folder))
            EXPECT_EQ(name.rfind(".murvatek-", 0), std::string::npos) << "left behind: " << name;
    }
}

// ---- Files that hold their bytes already ------------------------------------------------------

namespace {

// One run of the writer into `site` with the target's record: what it made of each file, by
// its name in the target, and whether it wrote it.
std::vector<std::pair<std::string, bool>> run(const std::string& site,
                                              const std::vector<std::pair<std::string, std::string>>& files)
{
    TSiteTarget target;
    EXPECT_EQ(target.Prepare(site.c_str()), B_OK);
    EXPECT_EQ(target.LoadRecord(), B_OK);
    std::vector<std::pair<std::string, bool>> written;
    {
        TFileWriter writer(&target, site);
        for (const auto& [name, bytes] : files) {
            if (name.rfind("pic/", 0) == 0) {
                writer.WritePicture(site + "/" + name, site + "/pic", bytes_of(bytes));
            } else if (name.rfind("wide", 0) == 0) {
                // A page written while it is made: in pieces, the last of them empty.
                uint64_t page = writer.BeginPage(site + "/" + name);
                for (size_t at = 0; at < bytes.size(); at += 5)
                    writer.ContinuePage(page, bytes.substr(at, 5));
                writer.ContinuePage(page, std::string());
                writer.EndPage(page);
            } else {
                writer.WritePage(site + "/" + name, bytes);
            }
        }
        writer.Flush();
        for (const auto& outcome : writer.TakeOutcomes()) {
            EXPECT_EQ(outcome.status, B_OK) << outcome.path;
            written.emplace_back(outcome.path.substr(site.size() + 1), outcome.written);
        }
    }
    EXPECT_EQ(target.Stale(), 0);
    EXPECT_EQ(target.SaveRecord(), B_OK);
    std::sort(written.begin(), written.end());
    return written;
}

bool same_time(const struct stat& a, const struct stat& b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

// A second run with the same bytes writes nothing: each file, its time and its type stay.
// Other bytes, or a file changed behind the run's back, are written again.
TEST(FileWriter, ARunWritesOnlyWhatChanged)
{
    enum Change { kNothing, kOtherBytes, kRewrittenInPlace, kTouched, kReplacedAlike, kRemoved,
                  kLink, kRecordOfVersion1 };
    const std::vector<std::pair<Change, const char*>> cases = {
        {kNothing, "the same bytes"},
        {kOtherBytes, "other bytes"},
        {kRewrittenInPlace, "rewritten in place, as long, at another time"},
        {kTouched, "touched"},
        {kReplacedAlike, "replaced by a file alike, with its time"},
        {kRemoved, "removed"},
        {kLink, "a link to a file alike"},
        {kRecordOfVersion1, "a record of version 1"},
    };
    for (const auto& [change, what] : cases) {
        SCOPED_TRACE(what);
        for (const std::string name : {"index.html", "pic/a.txt_m.jpg", "wide.html"}) {
            SCOPED_TRACE(name);
            TestTree tree;
            std::string site = tree.Folder("site");
            std::string path = site + "/" + name;
            const std::string bytes = "the bytes of " + name;
            using Written = std::vector<std::pair<std::string, bool>>;
            ASSERT_EQ(run(site, {{name, bytes}}), (Written{{name, true}}));
            // The user's own type stays on a page left alone.
            bool attributes = lsetxattr(path.c_str(), "user.mime_type", "text/x-mine", 11, 0) == 0;
            struct stat before = lstat_of(path);
            std::string next = bytes;
            if (change == kOtherBytes) {
                next[0] = 'T';
            } else if (change == kRewrittenInPlace || change == kTouched) {
                if (change == kRewrittenInPlace) {
                    int fd = open(path.c_str(), O_WRONLY);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(write(fd, "T", 1), 1);
                    close(fd);
                }
                struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            } else if (change == kReplacedAlike) {
                std::string alike = tree.File("alike", bytes);
                struct timespec times[2] = {before.st_mtim, before.st_mtim};
                ASSERT_EQ(utimensat(AT_FDCWD, alike.c_str(), times, 0), 0);
                ASSERT_EQ(rename(alike.c_str(), path.c_str()), 0);
            } else if (change == kRemoved) {
                ASSERT_EQ(unlink(path.c_str()), 0);
            } else if (change == kLink) {
                std::string alike = tree.File("alike", bytes);
                ASSERT_EQ(unlink(path.c_str()), 0);
                ASSERT_EQ(symlink(alike.c_str(), path.c_str()), 0);
            } else if (change == kRecordOfVersion1) {
                tree.File("site/.murvatek-manifest", std::string("murvatek-manifest 1\n") +
                                                         (name[0] == 'p' ? "picture\t" : "page\t") +
                                                         name + "\n");
            }
            struct stat changed {};
            lstat(path.c_str(), &changed);

            ASSERT_EQ(run(site, {{name, next}}), (Written{{name, change != kNothing}}));
            struct stat after = lstat_of(path);
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(ReadFile(path), next);
            if (change == kNothing) {
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_TRUE(same_time(after, before));
                char type[32] = {};
                if (attributes) {
                    EXPECT_EQ(lgetxattr(path.c_str(), "user.mime_type", type, sizeof(type) - 1), 11);
                    EXPECT_STREQ(type, "text/x-mine");
                }
            } else if (change != kRemoved) {
                EXPECT_NE(after.st_ino, changed.st_ino) << "a new file takes the name";
            }
            if (attributes && change != kNothing && name != "pic/a.txt_m.jpg") {
                char type[32] = {};
                EXPECT_EQ(lgetxattr(path.c_str(), "user.mime_type", type, sizeof(type) - 1), 9);
                EXPECT_STREQ(type, "text/html");
            }
            // Once written again, the next run with the same bytes leaves it.
            EXPECT_EQ(run(site, {{name, next}}), (Written{{name, false}}));
            EXPECT_EQ(lstat_of(path).st_ino, after.st_ino);
        }
    }
}

// Pictures alike share one file, and each name of it is left alone by the next run; a name
// that gets other bytes gets a file of its own, and the others keep theirs.
TEST(FileWriter, PicturesThatShareAFileAreEachLeftAlone)
{
    TestTree tree;
    std::string site = tree.Folder("site");
    std::string folder = site + "/pic";
    // Names of one lane, by the writer's rule for its two picture lanes (by the file's own
    // name), so they share a file.
    std::vector<std::string> names;
    size_t lane = std::hash<std::string_view>()("n0.jpg") % 2;
    for (int i = 0; names.size() < 3; i++) {
        std::string leaf = "n" + std::to_string(i) + ".jpg";
        if (std::hash<std::string_view>()(leaf) % 2 == lane)
            names.push_back("pic/" + leaf);
    }
    std::sort(names.begin(), names.end());
    const std::string picture = "one picture for all";
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : names)
        files.emplace_back(name, picture);
    using Written = std::vector<std::pair<std::string, bool>>;
    Written all, none;
    for (const std::string& name : names) {
        all.emplace_back(name, true);
        none.emplace_back(name, false);
    }
    ASSERT_EQ(run(site, files), all);
    struct stat first = lstat_of(site + "/" + names[0]);
    EXPECT_EQ(first.st_nlink, 3u) << "one file, three names";
    EXPECT_EQ(run(site, files), none);
    EXPECT_EQ(lstat_of(site + "/" + names[2]).st_ino, first.st_ino);

    files[1].second = "another picture";
    Written one = none;
    one[1].second = true;
    EXPECT_EQ(run(site, files), one);
    EXPECT_EQ(ReadFile(site + "/" + names[1]), "another picture");
    EXPECT_EQ(ReadFile(site + "/" + names[0]), picture);
    EXPECT_EQ(lstat_of(site + "/" + names[0]).st_ino, first.st_ino);
    EXPECT_EQ(lstat_of(site + "/" + names[2]).st_ino, first.st_ino);
    EXPECT_EQ(run(site, files), none);
}

// Files outside the target's folder are always written, and the record does not name them.
TEST(FileWriter, FilesOutsideTheTargetAreAlwaysWritten)
{
    TestTree tree;
    std::string site = tree.Folder("site");
    std::string elsewhere = tree.Folder("sitex") + "/index.html";
    for (int i = 0; i < 2; i++) {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        TFileWriter writer(&target, site + "/");
        writer.WritePage(elsewhere, std::string("a page"));
        writer.Flush();
        std::vector<TFileWriter::Outcome> outcomes = writer.TakeOutcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].status, B_OK);
        EXPECT_TRUE(outcomes[0].written) << "run " << i;
        EXPECT_FALSE(target.Recorded("../sitex/index.html"));
        EXPECT_FALSE(target.Recorded("index.html"));
        ASSERT_EQ(target.SaveRecord(), B_OK);
    }
}

// A page written while it is made that cannot be put in place says why, leaves no file
// behind, and does not keep the writer from the pages after it.
TEST(FileWriter, AStreamedPageThatCannotBeWrittenSaysSo)
{
    TestTree tree;
    std::string site = tree.Folder("site");
    TSiteTarget target;
    ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
    ASSERT_EQ(target.LoadRecord(), B_OK);
    std::vector<TFileWriter::Outcome> outcomes;
    {
        TFileWriter writer(&target, site);
        uint64_t lost = writer.BeginPage(site + "/gone/index.html");
        uint64_t kept = writer.BeginPage(site + "/kept.html");
        EXPECT_NE(lost, kept);
        writer.ContinuePage(lost, "<html>");
        writer.ContinuePage(kept, "<html>");
        writer.EndPage(lost);
        writer.ContinuePage(kept, "</html>");
        writer.EndPage(kept);
        writer.Flush();
        outcomes = writer.TakeOutcomes();
    }
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].path, site + "/gone/index.html");
    EXPECT_NE(outcomes[0].status, B_OK);
    EXPECT_EQ(outcomes[1].path, site + "/kept.html");
    EXPECT_EQ(outcomes[1].status, B_OK);
    EXPECT_TRUE(outcomes[1].written);
    EXPECT_EQ(ReadFile(site + "/kept.html"), "<html></html>");
    for (const std::string& name : ListFolder(site)) {
        EXPECT_NE(name, "gone");
        EXPECT_EQ(name.rfind(".murvatek-", 0), std::string::npos) << "left behind: " << name;
    }
}

namespace
{

// Hands each picture to the writer in its turn ("|" is a flush), flushes, and gives what became
// of each, by its path in the site, every one written without fault.
std::vector<std::pair<std::string, bool>>
write_pictures(TFileWriter& writer, const std::string& site,
               const std::vector<std::pair<std::string, std::string>>& pictures,
               const std::function<std::string(const std::string&)>& bytes_of_picture)
{
    for (const auto& [name, which] : pictures) {
        if (name == "|")
            writer.Flush();
        else
            writer.WritePicture(site + "/pic/" + name + ".jpg", site + "/pic",
                                bytes_of(bytes_of_picture(which)));
    }
    writer.Flush();
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& outcome : writer.TakeOutcomes()) {
        EXPECT_EQ(outcome.status, B_OK) << outcome.path;
        seen.emplace_back(outcome.path.substr(site.size()), outcome.written);
    }
    return seen;
}

} // namespace

// A lane that remembers no name but those that lend their files (as past its limit, in a run
// of a million pictures) gives the very same result: each name its last picture, the names
// alike one file, the same outcomes, and a second run that writes nothing.
TEST(FileWriter, ALaneThatForgetsNamesWritesTheSameSite)
{
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"a", "P"}, {"b", "P"}, {"c", "Q"}, {"a", "P"}, {"b", "Q"}, {"d", "P"},
        {"a", "Q"}, {"|", ""}, {"c", "Q"}, {"e", "P"}, {"b", "P"}, {"d", "P"}, {"f", "Q"},
    }; // "|": the lane's flush
    auto bytes_of_picture = [](const std::string& which) {
        // Alike in length: only what the lane remembers keeps one from being lent for the other.
        return "the picture " + which + " of the same length";
    };
    std::vector<std::vector<std::pair<std::string, bool>>> outcomes;
    std::vector<std::map<std::string, std::string>> sites;
    std::vector<std::map<std::string, nlink_t>> links;
    for (size_t most : {TFileWriter::kMostRemembered, size_t(0)}) {
        SCOPED_TRACE(most);
        TestTree tree;
        std::string site = tree.Folder("site");
        std::vector<std::pair<std::string, bool>> seen;
        for (int run = 0; run < 2; run++) {
            TSiteTarget target;
            ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
            ASSERT_EQ(target.LoadRecord(), B_OK);
            {
                TFileWriter writer(&target, site, 1);
                writer.SetMostRemembered(most);
                for (auto& outcome : write_pictures(writer, site, pictures, bytes_of_picture))
                    seen.push_back(std::move(outcome));
            }
            ASSERT_EQ(target.SaveRecord(), B_OK);
        }
        outcomes.push_back(seen);
        std::map<std::string, std::string> files;
        std::map<std::string, nlink_t> counts;
        for (const std::string& name : ListFolder(site + "/pic")) {
            files[name] = ReadFile(site + "/pic/" + name);
            counts[name] = lstat_of(site + "/pic/" + name).st_nlink;
        }
        sites.push_back(files);
        links.push_back(counts);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(sites[1], sites[0]);
    EXPECT_EQ(links[1], links[0]);
    // Each name holds its last picture.
    std::map<std::string, std::string> last;
    for (const auto& [name, which] : pictures) {
        if (name != "|")
            last[name + ".jpg"] = bytes_of_picture(which);
    }
    EXPECT_EQ(sites[0], last);
}

// However a run's links are made (by one lane, by two, or by a lane whose links are made on a
// thread of their own while it goes on), it writes the same site with the same outcomes in
// their order: each name its last picture, pictures alike one file, a name taken before the
// run (a stray file, a planted link) replaced whole; and the next run writes nothing.
TEST(FileWriter, EveryWayOfMakingLinksWritesTheSameSite)
{
    struct Way {
        const char* what;
        size_t lanes;
        bool linkers;
    };
    const std::vector<Way> ways = {
        {"one lane", 1, false}, {"two lanes", 2, false}, {"a lane and its linker", 1, true}};
    // More names alike than a lane asks links for before it waits; names that come again at
    // once (a folder and a file of one name), some with other bytes; a flush between.
    std::vector<std::pair<std::string, std::string>> pictures;
    for (int i = 0; i < 1200; i++) {
        pictures.emplace_back("n" + std::to_string(i % 600), i % 7 == 3 ? "Q" : "P");
        if (i % 11 == 0)
            pictures.emplace_back("n" + std::to_string(i % 600), i % 2 ? "P" : "Q");
    }
    pictures.emplace_back("|", "");
    for (int i = 0; i < 800; i++)
        pictures.emplace_back("m" + std::to_string(i), i % 5 ? "P" : "Q");
    pictures.emplace_back("stray", "P");
    pictures.emplace_back("planted", "P");
    auto bytes_of_picture = [](const std::string& which) { return "the picture " + which; };

    using Outcomes = std::vector<std::pair<std::string, bool>>;
    std::vector<Outcomes> firsts;
    std::vector<std::map<std::string, std::string>> sites;
    std::vector<std::map<std::string, nlink_t>> links;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TestTree tree;
        std::string outside = tree.File("outside.txt", kOutside);
        std::string site = tree.Folder("site");
        tree.File("site/pic/stray.jpg", "a file there before the run");
        tree.Link("site/pic/planted.jpg", outside);
        for (int run = 0; run < 2; run++) {
            SCOPED_TRACE(run);
            TSiteTarget target;
            ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
            ASSERT_EQ(target.LoadRecord(), B_OK);
            Outcomes seen;
            {
                TFileWriter writer(&target, site, way.lanes, way.linkers);
                seen = write_pictures(writer, site, pictures, bytes_of_picture);
            }
            ASSERT_EQ(target.SaveRecord(), B_OK);
            if (run == 0) {
                firsts.push_back(seen);
            } else {
                for (const auto& [name, written] : seen)
                    EXPECT_FALSE(written) << name << " written again";
            }
        }
        EXPECT_EQ(ReadFile(outside), kOutside);
        std::map<std::string, std::string> files;
        std::map<std::string, nlink_t> counts;
        for (const std::string& name : ListFolder(site + "/pic")) {
            struct stat st = lstat_of(site + "/pic/" + name);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
            files[name] = ReadFile(site + "/pic/" + name);
            counts[name] = st.st_nlink;
        }
        sites.push_back(files);
        links.push_back(counts);
    }
    // Each name holds its last picture.
    std::map<std::string, std::string> last;
    for (const auto& [name, which] : pictures) {
        if (name != "|")
            last[name + ".jpg"] = bytes_of_picture(which);
    }
    EXPECT_EQ(sites[0], last);
    EXPECT_EQ(sites[1], last);
    EXPECT_EQ(sites[2], last);
    // A lane and its linker are one lane that waits less: the same files alike, the same
    // outcomes in the same order. Two lanes tell theirs lane by lane.
    EXPECT_EQ(links[2], links[0]);
    EXPECT_EQ(firsts[2], firsts[0]);
    std::sort(firsts[1].begin(), firsts[1].end());
    std::sort(firsts[0].begin(), firsts[0].end());
    EXPECT_EQ(firsts[1], firsts[0]);
    EXPECT_GT(links[2]["n1.jpg"], 500u) << "names alike share one file";
}

// Without a target a name that gets other bytes gets them at once: the names that took its
// file before keep the picture they were given, however their links are made.
TEST(FileWriter, ANameThatLendsItsFileGetsOtherBytesOnlyAfterItsNamesAlike)
{
    for (bool linkers : {false, true}) {
        SCOPED_TRACE(linkers ? "a lane and its linker" : "one lane");
        TestTree tree;
        std::string site = tree.Folder("site");
        std::string folder = site + "/pic";
        {
            TFileWriter writer(nullptr, site, 1, linkers);
            writer.WritePicture(folder + "/lender.jpg", folder, bytes_of("the first picture"));
            for (int i = 0; i < 100; i++)
                writer.WritePicture(folder + "/a" + std::to_string(i) + ".jpg", folder,
                                    bytes_of("the first picture"));
            writer.WritePicture(folder + "/lender.jpg", folder, bytes_of("the second picture"));
            writer.Flush();
            for (const auto& outcome : writer.TakeOutcomes())
                EXPECT_EQ(outcome.status, B_OK) << outcome.path;
        }
        EXPECT_EQ(ReadFile(folder + "/lender.jpg"), "the second picture");
        for (int i = 0; i < 100; i++)
            EXPECT_EQ(ReadFile(folder + "/a" + std::to_string(i) + ".jpg"), "the first picture")
                << i;
    }
}

// Pictures in two folders by turns: each name is made in its own folder, whatever folder the
// lane went on to while its links were being made.
TEST(FileWriter, LinksAreMadeInTheFolderOfTheirNames)
{
    for (bool linkers : {false, true}) {
        SCOPED_TRACE(linkers ? "a lane and its linker" : "one lane");
        TestTree tree;
        std::string site = tree.Folder("site");
        tree.Folder("site/a/pic");
        tree.Folder("site/b/pic");
        std::map<std::string, std::string> wanted;
        {
            TFileWriter writer(nullptr, site, 1, linkers);
            for (int round = 0; round < 6; round++) {
                for (const char* folder : {"/a/pic", "/b/pic"}) {
                    // The same names in both, so a link made in the wrong one would find its
                    // lender there.
                    std::string bytes = std::string("the picture of ") + folder;
                    for (int i = 0; i < 60; i++) {
                        std::string path = site + folder + "/n" + std::to_string(round * 60 + i);
                        writer.WritePicture(path, site + folder, bytes_of(bytes));
                        wanted[path] = bytes;
                    }
                }
            }
            writer.Flush();
            for (const auto& outcome : writer.TakeOutcomes())
                EXPECT_EQ(outcome.status, B_OK) << outcome.path;
        }
        std::map<std::string, std::string> found;
        for (const char* folder : {"/a/pic", "/b/pic"}) {
            for (const std::string& name : ListFolder(site + folder))
                found[site + folder + "/" + name] = ReadFile(site + folder + "/" + name);
        }
        EXPECT_EQ(found, wanted);
    }
}
