// A look at one file of a listing: whatever the name holds by the time it is looked at.
#include "mainform/TFolderReader.h"
#include "tests/TestTree.h"
#include "tests/mainform/StoredZip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Remembers what it was told was probed; knows no file from before.
class NoKnownSources : public TKnownSources {
public:
    bool KnownSource(const std::string&, const struct stat&, bool, BString*) override { return false; }
    void ProbedSource(const std::string& path, const struct stat&, bool, const BString&) override
    {
        probed.push_back(path);
    }
    bool KnowsAny() const override { return false; }
    std::vector<std::string> probed;
};

} // namespace

// The listing said "a regular file" (or "a link to a regular file"), and the name holds that,
// or something else by now: the look tells what is there, follows a link as a look by stat
// does, and never hangs on a pipe.
TEST(FolderReader, ALookAtAListedFileTellsWhatTheNameHoldsNow)
{
    struct Case {
        const char* what;
        std::function<void(TestTree&)> make; // makes "src/entry"
        status_t statStatus;
        bool regular;
        const char* description;
        bool probed;
    };
    const std::string zip = stored_zip({{"FILE_ID.DIZ", "A Demo"}});
    const std::vector<Case> cases = {
        {"a regular file", [&](TestTree& t) { t.File("src/entry", zip); }, B_OK, true, "A Demo",
         true},
        {"a file too short to be an archive", [](TestTree& t) { t.File("src/entry", "short"); },
         B_OK, true, "", false},
        {"a link to an archive swapped in",
         [&](TestTree& t) {
             t.File("src/other.zip", zip);
             ASSERT_EQ(symlink("other.zip", t.Path("src/entry").c_str()), 0);
         },
         B_OK, true, "A Demo", true},
        {"a link that leads nowhere",
         [](TestTree& t) { ASSERT_EQ(symlink("missing", t.Path("src/entry").c_str()), 0); },
         B_ENTRY_NOT_FOUND, false, "", false},
        {"a pipe swapped in",
         [](TestTree& t) { ASSERT_EQ(mkfifo(t.Path("src/entry").c_str(), 0600), 0); }, B_OK, false,
         "", false},
        {"a folder swapped in", [](TestTree& t) { t.Folder("src/entry"); }, B_OK, false, "", false},
        {"nothing any more", [](TestTree& t) { t.Folder("src"); }, B_ENTRY_NOT_FOUND, false, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As the listing found it: a regular file, or a link that led to one.
        for (bool listedLink : {false, true}) {
            SCOPED_TRACE(listedLink ? "listed as a link to a file" : "listed as a regular file");
            for (bool knowsNone : {true, false}) {
                SCOPED_TRACE(knowsNone ? "a run that knows no file" : "no record at all");
                TestTree tree;
                tree.Folder("src");
                c.make(tree);
                NoKnownSources sources;
                TLookOptions options;
                options.icons = false;
                options.sources = knowsNone ? &sources : nullptr;
                int folder = open(tree.Path("src").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_GE(folder, 0);
                TEntryLook look;
                look.listedKind = listedLink ? 0 : S_IFREG;
                look.listedFile = true;
                look_at_entry(folder, "entry", tree.Path("src/entry"), options, &look);
                close(folder);
                EXPECT_EQ(look.statStatus, c.statStatus);
                EXPECT_EQ(look.statStatus == B_OK && S_ISREG(look.st.st_mode), c.regular);
                EXPECT_STREQ(look.description.String(), c.description);
                if (c.regular) {
                    EXPECT_EQ(look.readStatus, B_OK);
                    EXPECT_EQ(look.st.st_size, off_t(c.description[0] ? zip.size() : 5));
                }
                if (knowsNone) {
                    EXPECT_EQ(sources.probed.size(), c.probed ? 1u : 0u);
                }
            }
        }
    }
}
