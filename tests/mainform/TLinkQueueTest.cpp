// Links made on the queue's thread, in the order asked, each with its own outcome.
#include "mainform/TLinkQueue.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

ino_t inode_of(const std::string& path)
{
    struct stat st {
    };
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

} // namespace

// Each link's outcome is its own, told in the order asked, however many are waiting: a name
// that one link took is taken for the next, and a later link from a name made just before
// finds it.
TEST(LinkQueue, EachLinkIsMadeInItsTurnWithItsOwnOutcome)
{
    struct Case {
        const char* from;
        const char* to;
        int outcome;
    };
    const std::vector<Case> cases = {
        {"lender", "free", 0},          {"lender", "taken", EEXIST},
        {"missing", "other", ENOENT},   {"lender", "free", EEXIST}, // taken by the first
        {"free", "from-a-new-name", 0},
    };
    // Past a group and many groups over, so links wait on both sides of the hand-over.
    for (size_t rounds : {1, 40}) {
        SCOPED_TRACE(rounds);
        TestTree tree;
        std::string folder = tree.Folder("pic");
        tree.File("pic/lender", "a picture");
        tree.File("pic/taken", "another picture");
        int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<int> wanted, told;
        {
            TLinkQueue queue;
            for (size_t round = 0; round < rounds; round++) {
                std::string suffix = round ? std::to_string(round) : std::string();
                if (round)
                    tree.File("pic/taken" + suffix, "another picture");
                for (const Case& one : cases) {
                    std::string from =
                        one.from == std::string("lender") ? one.from : one.from + suffix;
                    queue.Ask(fd, from, one.to + suffix);
                    wanted.push_back(one.outcome);
                }
            }
            EXPECT_EQ(queue.Waiting(), wanted.size());
            queue.WaitFor(3);
            EXPECT_TRUE(queue.Ready());
            while (queue.Waiting() > 0)
                told.push_back(queue.Take());
            EXPECT_FALSE(queue.Ready());
        }
        EXPECT_EQ(told, wanted);
        EXPECT_EQ(ReadFile(tree.Path("pic/taken")), "another picture");
        EXPECT_EQ(inode_of(tree.Path("pic/from-a-new-name" + std::string(rounds > 1 ? "39" : ""))),
                  inode_of(tree.Path("pic/lender")));
        close(fd);
    }
}

// What was asked and never taken is still made before the queue goes.
TEST(LinkQueue, LinksAskedForAreMadeWhenTheQueueGoes)
{
    TestTree tree;
    std::string folder = tree.Folder("pic");
    tree.File("pic/lender", "a picture");
    int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        TLinkQueue queue;
        for (int i = 0; i < 3; i++)
            queue.Ask(fd, "lender", "name" + std::to_string(i));
    }
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(inode_of(tree.Path("pic/name" + std::to_string(i))),
                  inode_of(tree.Path("pic/lender")));
    close(fd);
}
