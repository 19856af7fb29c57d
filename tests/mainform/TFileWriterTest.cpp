// Pictures put in place whole: never written through a link planted at their name, nor into a
// file that other names share.
#include "mainform/TFileWriter.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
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
    for (bool lender : {false, true}) {
        SCOPED_TRACE(lender ? "the name lends its file" : "the name is written again");
        TestTree tree;
        tree.File("outside.txt", kOutside);
        std::string alike = tree.File("alike.txt", picture);
        std::string folder = tree.Folder("site/pic");
        std::string first = folder + "/n0.jpg";
        TFileWriter writer;
        writer.WritePicture(first, folder, bytes_of(picture));
        writer.Flush();
        ASSERT_EQ(ReadFile(first), picture);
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
