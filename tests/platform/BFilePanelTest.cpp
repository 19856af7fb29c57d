// File panels on the headless screen, over small folders of their own, driven as their user
// would: clicks, double clicks and keys, with the chosen entries read from where they are sent.
#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"
#include "platform/storage/BNode.h"
#include "platform/storage/PathText.h"
#include "platform/tracker/BFilePanel.h"
#include "platform/tracker/FilePanelList.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl = platform::headless;

namespace {

// A looper of the test's own that keeps every message it is sent.
class Inbox : public BLooper {
public:
    Inbox() : BLooper("inbox") {}

    // Runs in the looper's own thread while the test's thread waits in Received, so the list is
    // only touched under fLock. A copy is kept, because the looper disposes of the message once it
    // has been handled.
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        fMessages.push_back(*message);
        fChanged.notify_all();
    }

    // Everything sent before this call, once handled.
    std::vector<BMessage> Received()
    {
        // The marker joins the same queue as the panels' messages. When it has been handled,
        // whatever was queued ahead of it has been stored too, and the test needs no guess at how
        // long delivery takes.
        BMessenger(nullptr, this).SendMessage(kMarker);
        std::unique_lock<std::mutex> lock(fLock);
        // The condition is tested under the lock before the first wait as well, so a marker
        // handled before this thread gets here is not missed.
        fChanged.wait_for(lock, std::chrono::seconds(10), [&] {
            return !fMessages.empty() && fMessages.back().what == kMarker;
        });
        // The marker is last and is left out: a stored list of refs, refs, mark returns the two
        // refs. Clearing the list afterwards means that a call returns only what came since the
        // call before it.
        std::vector<BMessage> messages(fMessages.begin(), fMessages.end() - 1);
        fMessages.clear();
        return messages;
    }

private:
    // It must differ from the codes the tests have panels send, or Received would take a panel's
    // message for its own marker and cut it off.
    static constexpr uint32 kMarker = 'mark';
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<BMessage> fMessages;
};

// Counts the calls of the hook for a panel being hidden. It takes over the base constructors, so
// the fixture's Open can build it with the same arguments as a plain panel.
class CountingPanel : public BFilePanel {
public:
    using BFilePanel::BFilePanel;
    void WasHidden() override { hidden++; }
    // Atomic, so that the hook may run in the window's thread while the test's thread reads the
    // count.
    std::atomic<int> hidden{0};
};

// Collects the paths under one field in the order they were added, asking for index 0, 1, 2 and so
// on until a lookup fails. A message without the field gives an empty list.
std::vector<std::string> refs_of(const BMessage& message, const char* field = "refs")
{
    std::vector<std::string> paths;
    entry_ref ref;
    for (int32 i = 0; message.FindRef(field, i, &ref) == B_OK; i++)
        paths.push_back(ref.path);
    return paths;
}

// Whether a user without rights of its own can reach the folder.
bool open_to_others(const std::string& folder)
{
    // Goes from the folder up through its parents: for /tmp/a it checks /tmp/a, then /tmp, and
    // ends when the text before the first slash is empty. The path therefore has to be absolute;
    // the root folder itself is not checked.
    for (std::string path = folder; !path.empty(); path = path.substr(0, path.rfind('/'))) {
        struct stat st;
        // The execute bit for others is what lets such a user pass through a folder. One folder
        // without it closes everything below, and a folder that cannot be examined counts as
        // closed.
        if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

// Rounds down to whole pixels: a span from 0 to 19 has its middle at 9.5 and gives 9.
BPoint middle(BRect r)
{
    return BPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2));
}

// Gives each test a fresh folder tree, an inbox for what panels send, and helpers that act on a
// panel and wait until its window has settled. Panels stored in fPanels belong to the fixture and
// are deleted in TearDown.
class FilePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The back end is chosen first, before the inbox, a window or a panel exists.
        platform::set_back_end(platform::BackEnd::Headless);
        // The tests count on this tree: four visible folders, the link to alpha among them, and
        // three visible files make the seven rows expected later. The names mix capitals, spaces
        // and accents to exercise sorting and typing, and the two dot entries must stay unlisted.
        // An entry added here changes those counts.
        fTree.Folder("Zebra");
        fTree.Folder("alpha/inner");
        fTree.File("alpha/note.txt", "n");
        fTree.Folder("\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 t\xc3\xbck\xc3\xb6r"); // árvíztűrő tükör
        fTree.Folder(".hidden");
        fTree.File(".dotfile");
        fTree.File("B file.txt", "b");
        fTree.File("a.txt", "a");
        fTree.File("\xc3\xbcnnep k\xc3\xa9p.jpg", "j"); // ünnep kép.jpg
        fTree.Link("link-to-alpha", fTree.Path("alpha"));
        // The tests compare paths as text, and the temporary folder may itself be reached through
        // a link. The resolved path is therefore what the expected paths are built from.
        fRoot = platform::RealPath(fTree.Root());
        // Made with new because a running looper deletes itself when it quits; TearDown calls Quit
        // and never delete.
        fInbox = new Inbox;
        fInbox->Run();
        fTarget = BMessenger(nullptr, fInbox);
    }

    void TearDown() override
    {
        // The panels go before the inbox, since they hold a messenger aimed at it.
        for (BFilePanel* panel : fPanels)
            delete panel;
        // Quit has to be called with the looper locked. It ends the looper and frees it, so fInbox
        // must not be used after this.
        fInbox->Lock();
        fInbox->Quit();
    }

    // A panel over the test's folder, sending to the test's inbox, shown and painted.
    template <class P = BFilePanel>
    P* Open(uint32 flavors, bool multiple = false, file_panel_mode mode = B_OPEN_PANEL,
            bool withTarget = true)
    {
        // Without a target the panel gets a null messenger, which is how a test asks for the
        // default receiver. The last two arguments make the panel modal and have it hide once a
        // choice is made.
        entry_ref start(fRoot.c_str());
        auto* panel = new P(mode, withTarget ? &fTarget : nullptr, &start, flavors, multiple,
                            nullptr, nullptr, true, true);
        // Stored before it is shown, so TearDown deletes the panel even when one of the checks
        // below fails.
        fPanels.push_back(panel);
        panel->Show();
        // These are EXPECT and not ASSERT because the function returns a value, and a fatal check
        // can only stand in a function that returns nothing.
        EXPECT_TRUE(hl::WaitForWindow(panel->Window()));
        EXPECT_TRUE(hl::Settle(panel->Window()));
        return panel;
    }

    // Lists the rows in the panel's order, with a slash after each folder, so one comparison
    // checks order, names and kind together.
    static std::vector<std::string> Names(const BFilePanel* panel)
    {
        std::vector<std::string> names;
        for (const platform::FilePanelRow& row : platform::file_panel_rows(panel))
            names.push_back(row.name + (row.folder ? "/" : ""));
        return names;
    }

    // Returns a copy of the row as it is now. Its frame and its selected flag go stale after a
    // scroll, a click or a key, so the tests fetch the row again after each step. A missing name
    // fails the test but lets it run on with a default row.
    static platform::FilePanelRow Row(const BFilePanel* panel, const std::string& name)
    {
        for (const platform::FilePanelRow& row : platform::file_panel_rows(panel)) {
            if (row.name == name)
                return row;
        }
        ADD_FAILURE() << "no row " << name;
        return {};
    }

    // Clicks the middle of a row found by name. The row has to be in sight, since its frame is
    // used as it stands.
    static void ClickRow(BFilePanel* panel, const std::string& name, int32 clicks = 1,
                         uint32 modifiers = 0)
    {
        BPoint at = middle(Row(panel, name).frame);
        hl::Click(panel->Window(), at, 1, modifiers);
        // A double click is a click counted 1 followed by one counted 2 at the same point. The
        // point is worked out once, before the first click, and there is no wait between the two.
        if (clicks == 2)
            hl::Click(panel->Window(), at, 2, modifiers);
        // A fatal check in a helper ends only the helper: the test is marked as failed but goes on
        // with its next line.
        ASSERT_TRUE(hl::Settle(panel->Window()));
    }

    // Gives null when no view has the name or when the view is of another type. Callers hold the
    // window's lock, because the window's thread may change the views.
    template <class V = BView>
    static V* Find(BFilePanel* panel, const char* name)
    {
        return dynamic_cast<V*>(panel->Window()->FindView(name));
    }

    // Copies the text while the window is locked; the pointer that Text returns belongs to the
    // view and may not outlast a change made by the window's thread.
    static std::string Text(BFilePanel* panel, const char* view)
    {
        BWindow* window = panel->Window();
        window->Lock();
        std::string text = Find<BStringView>(panel, view)->Text();
        window->Unlock();
        return text;
    }

    // Tells whether the panel would accept a choice now, read from the button named "default".
    // Asking for a BControl is enough, since only the enabled state is needed.
    static bool DefaultEnabled(BFilePanel* panel)
    {
        panel->Window()->Lock();
        bool enabled = Find<BControl>(panel, "default")->IsEnabled();
        panel->Window()->Unlock();
        return enabled;
    }

    // Clicks a button by its view name, not its label, so changed labels do not matter. A disabled
    // button is clicked just the same, which lets a test show that nothing comes of it.
    static void Press(BFilePanel* panel, const char* button)
    {
        panel->Window()->Lock();
        // Frame is in the coordinates of the parent view and is used here as a point in the
        // window, so the two must share their origin.
        BPoint at = middle(Find(panel, button)->Frame());
        // Unlocked before the click, so that the window's thread is free to handle it.
        panel->Window()->Unlock();
        hl::Click(panel->Window(), at);
        ASSERT_TRUE(hl::Settle(panel->Window()));
    }

    // Sends one key, given as a string ending in zero, to the window and not to a chosen view:
    // what happens depends on which view has the focus.
    static void Key(BFilePanel* panel, const char* bytes, uint32 modifiers = 0)
    {
        hl::Key(panel->Window(), bytes, modifiers);
        ASSERT_TRUE(hl::Settle(panel->Window()));
    }

    // Joins texts only and does not look at the disk, so it also names entries that do not exist.
    std::string Path(const std::string& relative) const { return fRoot + "/" + relative; }

    TestTree fTree;
    std::string fRoot;
    Inbox* fInbox = nullptr;
    BMessenger fTarget;
    std::vector<BFilePanel*> fPanels;
};

// The Be key codes are single characters. Each is put in an array with a closing zero, so that it
// can be passed as the bytes of a key press.
const char kUp[] = {char(B_UP_ARROW), 0};
const char kDown[] = {char(B_DOWN_ARROW), 0};
const char kEnter[] = {char(B_ENTER), 0};
const char kBackspace[] = {char(B_BACKSPACE), 0};
const char kEnd[] = {char(B_END), 0};
const char kHome[] = {char(B_HOME), 0};

} // namespace

TEST_F(FilePanelTest, ListsFoldersFirstThenFilesEachByNameWithoutHiddenEntries)
{
    BFilePanel* panel = Open(B_FILE_NODE);
    // Within each group the order is that of the bytes: capital Z comes before small a, and
    // accented letters, whose UTF-8 bytes are above the ASCII range, come last. The link stands
    // among the folders because it leads to one.
    EXPECT_EQ(Names(panel), (std::vector<std::string>{
                                "Zebra/", "alpha/", "link-to-alpha/",
                                "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 t\xc3\xbck\xc3\xb6r/",
                                "B file.txt", "a.txt", "\xc3\xbcnnep k\xc3\xa9p.jpg"}));
    EXPECT_EQ(Text(panel, "path"), fRoot);
    // The link counts as the fourth folder, and the two hidden entries are in neither number.
    EXPECT_EQ(Text(panel, "status"), "4 folders, 3 files");
    entry_ref shown;
    panel->GetPanelDirectory(&shown);
    EXPECT_EQ(shown.path, fRoot);
}

TEST_F(FilePanelTest, TitleFeelAndWhatCanBeSelectedFollowTheModeAndFlavors)
{
    struct Case {
        file_panel_mode mode;
        uint32 flavors;
        bool modal;
        const char* title;
        bool filesSelectable;
    };
    // Flavors of 0 behave as a panel for files does. Only the panel for folders alone has its own
    // title and refuses files.
    const Case cases[] = {
        {B_OPEN_PANEL, 0, true, "Open", true},
        {B_OPEN_PANEL, B_FILE_NODE, false, "Open", true},
        {B_OPEN_PANEL, B_DIRECTORY_NODE, true, "Select a folder", false},
        {B_OPEN_PANEL, B_ANY_NODE, false, "Open", true},
        {B_SAVE_PANEL, 0, false, "Save", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(" flavors ") + std::to_string(c.flavors));
        entry_ref start(fRoot.c_str());
        // Built by hand because Open always makes a modal panel, while here the modal argument is
        // part of the case.
        auto* panel = new BFilePanel(c.mode, &fTarget, &start, c.flavors, false, nullptr,
                                     nullptr, c.modal);
        fPanels.push_back(panel);
        panel->Show();
        ASSERT_TRUE(hl::WaitForWindow(panel->Window()));
        EXPECT_EQ(hl::ScreenTitle(panel->Window()), c.title);
        EXPECT_EQ(panel->Window()->Feel(), c.modal ? B_MODAL_APP_WINDOW_FEEL : B_NORMAL_WINDOW_FEEL);
        // Folders can be selected in each of these modes, even where they cannot be the final
        // choice, since a selected folder can still be opened.
        for (const platform::FilePanelRow& row : platform::file_panel_rows(panel))
            EXPECT_EQ(row.selectable, row.folder || c.filesSelectable) << row.name;
    }
}

TEST_F(FilePanelTest, DoubleClickOpensAFolderAndUpAndBackspaceGoToItsParent)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    ClickRow(panel, "alpha", 2);
    EXPECT_EQ(Text(panel, "path"), Path("alpha"));
    EXPECT_EQ(Names(panel), (std::vector<std::string>{"inner/", "note.txt"}));
    // One of each takes the singular, unlike the counts in the starting folder.
    EXPECT_EQ(Text(panel, "status"), "1 folder, 1 file");

    Press(panel, "up");
    EXPECT_EQ(Text(panel, "path"), fRoot);

    // A folder reached through a link is shown at the place the link leads to.
    ClickRow(panel, "link-to-alpha", 2);
    EXPECT_EQ(Text(panel, "path"), Path("alpha"));
    // Backspace goes to the parent of the real folder. The way in through the link is not
    // remembered as a place of its own; here both lead back to the same folder.
    Key(panel, kBackspace);
    EXPECT_EQ(Text(panel, "path"), fRoot);

    // A folder with a name in UTF-8 and a space opens like any other.
    const std::string accented = "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 t\xc3\xbck\xc3\xb6r";
    ClickRow(panel, accented, 2);
    EXPECT_EQ(Text(panel, "path"), Path(accented));
    // An empty folder has a text of its own instead of two zero counts.
    EXPECT_EQ(Text(panel, "status"), "No entries");
}

TEST_F(FilePanelTest, UpStopsAtTheRootFolder)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    panel->SetPanelDirectory("/");
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_EQ(Text(panel, "path"), "/");
    panel->Window()->Lock();
    // Both ways up are closed at the root: the button is disabled, and Backspace below leaves the
    // path as it was.
    EXPECT_FALSE(Find<BControl>(panel, "up")->IsEnabled());
    panel->Window()->Unlock();
    Key(panel, kBackspace);
    EXPECT_EQ(Text(panel, "path"), "/");
}

TEST_F(FilePanelTest, KeysMoveTheSelectionAndEnterOpensAFolderInAFilePanel)
{
    BFilePanel* panel = Open(B_FILE_NODE);
    // With nothing selected yet, the first Down takes the first row instead of passing over it.
    Key(panel, kDown);
    EXPECT_TRUE(Row(panel, "Zebra").selected);
    Key(panel, kDown);
    EXPECT_TRUE(Row(panel, "alpha").selected);
    EXPECT_FALSE(Row(panel, "Zebra").selected);
    // From alpha, Up goes to Zebra and Down comes back to alpha, so the Enter that follows acts on
    // alpha.
    Key(panel, kUp);
    Key(panel, kDown);
    // A file panel cannot choose a folder, so Enter on one opens it instead.
    Key(panel, kEnter);
    EXPECT_EQ(Text(panel, "path"), Path("alpha"));
    EXPECT_TRUE(fInbox->Received().empty()) << "Enter that opened a folder confirmed nothing";
    EXPECT_TRUE(panel->IsShowing());
    // The panel now shows alpha, which holds inner and note.txt. Files come after folders, so End
    // lands on the file, and the same Enter key that opened a folder now confirms.
    Key(panel, kEnd);
    EXPECT_TRUE(Row(panel, "note.txt").selected);
    Key(panel, kEnter);
    std::vector<BMessage> sent = fInbox->Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(refs_of(sent[0]), std::vector<std::string>{Path("alpha/note.txt")});
}

TEST_F(FilePanelTest, FolderPanelSendsTheSelectedFolderElseTheOneShown)
{
    struct Case {
        const char* select; // nothing when null
        bool byEnter;
        std::string chosen;
    };
    // An empty chosen name stands for the folder the panel shows, which is what it sends when no
    // row is selected.
    const Case cases[] = {
        {nullptr, false, ""},
        {nullptr, true, ""},
        {"alpha", false, "alpha"},
        {"Zebra", true, "Zebra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.select ? c.select : "no selection") + (c.byEnter ? " Enter" : " click"));
        BFilePanel* panel = Open(B_DIRECTORY_NODE);
        if (c.select)
            ClickRow(panel, c.select);
        // Checked with and without a selection: a folder panel always has the folder it shows to
        // offer, so its button does not wait for a click.
        EXPECT_TRUE(DefaultEnabled(panel));
        if (c.byEnter)
            Key(panel, kEnter);
        else
            Press(panel, "default");
        std::vector<BMessage> sent = fInbox->Received();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].what, B_REFS_RECEIVED);
        EXPECT_EQ(refs_of(sent[0]),
                  std::vector<std::string>{c.chosen.empty() ? fRoot : Path(c.chosen)});
        // The panel hides by itself because Open asked for that. Its own state and the window on
        // the screen are checked apart, as one could change without the other.
        EXPECT_FALSE(panel->IsShowing());
        EXPECT_FALSE(hl::IsShown(panel->Window()));
    }
}

TEST_F(FilePanelTest, FilePanelSendsOnlyAFileAndItsButtonWaitsForOne)
{
    BFilePanel* panel = Open(B_FILE_NODE);
    EXPECT_FALSE(DefaultEnabled(panel));
    ClickRow(panel, "alpha");
    EXPECT_FALSE(DefaultEnabled(panel)) << "a folder is no file";
    // The button is disabled and does nothing. Only the Enter after it acts, and it opens the
    // folder without sending anything.
    Press(panel, "default");
    Key(panel, kEnter);
    EXPECT_TRUE(fInbox->Received().empty());
    EXPECT_EQ(Text(panel, "path"), Path("alpha")) << "Enter opened the folder";

    Press(panel, "up");
    // The choice of a folder was refused above; the same panel now accepts a file, which shows
    // that the button follows the selection both ways.
    ClickRow(panel, "B file.txt");
    EXPECT_TRUE(DefaultEnabled(panel));
    Press(panel, "default");
    std::vector<BMessage> sent = fInbox->Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(refs_of(sent[0]), std::vector<std::string>{Path("B file.txt")});
    EXPECT_FALSE(panel->IsShowing());

    // Shown again, the panel reads its folder anew; a double click on a file chooses it.
    fTree.File("c new.txt", "c");
    // The file was added while the panel was hidden, so it can only appear if Show reads the
    // folder again.
    panel->Show();
    ASSERT_TRUE(hl::WaitForWindow(panel->Window()));
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_FALSE(DefaultEnabled(panel)) << "the selection went with the old listing";
    ClickRow(panel, "c new.txt", 2);
    sent = fInbox->Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(refs_of(sent[0]), std::vector<std::string>{Path("c new.txt")});
}

TEST_F(FilePanelTest, FolderPanelListsFilesButLetsNoneBeSelected)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    ClickRow(panel, "alpha");
    ClickRow(panel, "a.txt");
    // The click on a.txt neither selects it nor clears what was selected before.
    EXPECT_TRUE(Row(panel, "alpha").selected) << "a click on a file changes nothing";
    EXPECT_FALSE(Row(panel, "a.txt").selected);
    // Files follow the folders, so the last row of the list cannot be selected here. End stops at
    // the last row that can, the accented folder.
    Key(panel, kEnd);
    EXPECT_TRUE(Row(panel, "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 t\xc3\xbck\xc3\xb6r").selected)
        << "keys stop at the last folder";
}

TEST_F(FilePanelTest, SeveralEntriesAreSentOnlyWhereTheyMayBeChosen)
{
    struct Case {
        bool multiple;
        std::vector<std::string> chosen;
    };
    // The same two clicks are made in both cases. With several allowed, Shift selects from the
    // first click to the second; with one allowed, the second click simply replaces the first.
    const Case cases[] = {
        {true, {"B file.txt", "a.txt", "\xc3\xbcnnep k\xc3\xa9p.jpg"}},
        {false, {"\xc3\xbcnnep k\xc3\xa9p.jpg"}},
    };
    // Something that is neither file nor folder is listed, but is never chosen.
    ASSERT_EQ(mkfifo(fTree.Path("a.pipe").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiple ? "multiple" : "single");
        BFilePanel* panel = Open(B_FILE_NODE, c.multiple);
        EXPECT_FALSE(Row(panel, "a.pipe").selectable);
        ClickRow(panel, "B file.txt");
        ClickRow(panel, "\xc3\xbcnnep k\xc3\xa9p.jpg", 1, B_SHIFT_KEY);
        std::vector<std::string> expected;
        for (const std::string& name : c.chosen)
            expected.push_back(Path(name));
        std::vector<std::string> iterated;
        // Rewind sets the walk over the selection back to its start. GetNextSelectedRef then gives
        // one entry at a time in listing order, and a result other than B_OK ends the loop.
        panel->Rewind();
        for (entry_ref ref; panel->GetNextSelectedRef(&ref) == B_OK;)
            iterated.push_back(ref.path);
        EXPECT_EQ(iterated, expected);
        Press(panel, "default");
        std::vector<BMessage> sent = fInbox->Received();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(refs_of(sent[0]), expected);
    }

    // The command key takes one entry out of the selection again.
    BFilePanel* panel = Open(B_FILE_NODE, true);
    // The selection goes from B file.txt to both files and then to a.txt alone: a click with the
    // command key adds an entry that is not selected and removes one that is.
    ClickRow(panel, "B file.txt");
    ClickRow(panel, "a.txt", 1, B_COMMAND_KEY);
    ClickRow(panel, "B file.txt", 1, B_COMMAND_KEY);
    Press(panel, "default");
    std::vector<BMessage> sent = fInbox->Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(refs_of(sent[0]), std::vector<std::string>{Path("a.txt")});
}

TEST_F(FilePanelTest, OwnMessageIsSentWithTheRefsAndAPanelThatStaysOpenStaysOpen)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    BMessage own('MINE');
    // A field besides the refs shows that the sent message keeps its own content as well as its
    // own code.
    own.AddInt32("which", 2);
    panel->SetMessage(&own);
    panel->SetHideWhenDone(false);
    Press(panel, "default");
    std::vector<BMessage> sent = fInbox->Received();
    ASSERT_EQ(sent.size(), 1u);
    // The cast gives both sides the same unsigned type, as a constant of several characters is an
    // int.
    EXPECT_EQ(sent[0].what, uint32('MINE'));
    int32 which = 0;
    EXPECT_EQ(sent[0].FindInt32("which", &which), B_OK);
    EXPECT_EQ(which, 2);
    // Nothing is selected, so the refs hold the folder shown.
    EXPECT_EQ(refs_of(sent[0]), std::vector<std::string>{fRoot});
    EXPECT_TRUE(panel->IsShowing());
}

TEST_F(FilePanelTest, CancelAndTheCloseButtonOnlyHideThePanel)
{
    for (bool byCloseButton : {false, true}) {
        SCOPED_TRACE(byCloseButton ? "close button" : "cancel");
        auto* panel = Open<CountingPanel>(B_DIRECTORY_NODE);
        // A folder is selected first, so there is something that could have been sent by mistake.
        ClickRow(panel, "alpha");
        if (byCloseButton) {
            hl::RequestClose(panel->Window());
            ASSERT_TRUE(hl::Settle(panel->Window()));
        } else {
            Press(panel, "cancel");
        }
        EXPECT_TRUE(fInbox->Received().empty());
        EXPECT_FALSE(panel->IsShowing());
        EXPECT_FALSE(hl::IsShown(panel->Window()));
        // Exactly one: each way of closing calls the hook, and does not call it twice.
        EXPECT_EQ(panel->hidden, 1);
        ASSERT_NE(panel->Window(), nullptr) << "the window lives on";
        // Being shown again proves that the window was only hidden, even when its close button was
        // used.
        panel->Show();
        EXPECT_TRUE(hl::WaitForWindow(panel->Window()));
    }
}

TEST_F(FilePanelTest, ButtonLabelsCanBeChangedAndTheButtonsGrowToThem)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    panel->SetButtonLabel(B_DEFAULT_BUTTON, "Megnyit\xc3\xa1s");
    panel->SetButtonLabel(B_CANCEL_BUTTON, "M\xc3\xa9gse");
    ASSERT_TRUE(hl::Settle(panel->Window()));
    BWindow* window = panel->Window();
    window->Lock();
    auto* ok = Find<BButton>(panel, "default");
    auto* cancel = Find<BButton>(panel, "cancel");
    EXPECT_STREQ(ok->Label(), "Megnyit\xc3\xa1s");
    EXPECT_STREQ(cancel->Label(), "M\xc3\xa9gse");
    EXPECT_TRUE(ok->IsDefault());
    window->Unlock();

    panel->SetButtonLabel(B_DEFAULT_BUTTON, "Choose this folder and go back to the program");
    // The frames are read at once, without waiting for the window to settle, so SetButtonLabel
    // must have laid out the buttons by the time it returns.
    window->Lock();
    BRect okFrame = ok->Frame(), cancelFrame = cancel->Frame();
    // A Be rectangle's Width is right minus left, one less than the number of pixels it covers;
    // adding 1 gives the pixels the label can use.
    EXPECT_GE(okFrame.Width() + 1, ok->StringWidth(ok->Label()));
    EXPECT_EQ(okFrame.right, window->Bounds().right - 10) << "the default button stays right";
    EXPECT_LT(cancelFrame.right, okFrame.left);
    window->Unlock();
    ASSERT_TRUE(hl::Settle(window));
    EXPECT_EQ(hl::WriteScreenshot(window, "/tmp/file-panel-labels.png"), B_OK);
}

TEST_F(FilePanelTest, FolderThatCannotBeReadShowsWhyAndAnEmptyList)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    // Neither gone nor away exists. The panel still takes the path as its place, so that Up has
    // somewhere to start from.
    panel->SetPanelDirectory(Path("gone/away").c_str());
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_EQ(Text(panel, "status"),
              "Cannot read " + Path("gone/away") + ": No such file or directory");
    EXPECT_TRUE(Names(panel).empty());
    EXPECT_FALSE(DefaultEnabled(panel)) << "a folder that is not there cannot be chosen";
    // Up works on the path alone and so leads from gone/away to gone, which is missing too, and
    // then to the starting folder with its seven rows.
    Press(panel, "up");
    EXPECT_EQ(Text(panel, "path"), Path("gone"));
    Press(panel, "up");
    EXPECT_EQ(Names(panel).size(), 7u);
}

TEST_F(FilePanelTest, LockedFolderShowsWhyToAUserWithoutRights)
{
    // Only root needs this check. The child gives up root's rights and could then be stopped by a
    // parent of the test's folder, giving an error that has nothing to do with the locked one.
    if (geteuid() == 0 && !open_to_others(fTree.Root()))
        GTEST_SKIP() << "the temporary folder is closed to other users; set TMPDIR to /tmp";
    std::string locked = fTree.Folder("locked");
    fTree.File("locked/secret.txt");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // Root reads every folder, so the panel is made by a child without root's rights; a panel
    // reads its folder when it is made, before it is ever shown.
    int status = -1;
    std::string out = RunUnprivileged([&] {
        entry_ref start(locked.c_str());
        BFilePanel panel(B_OPEN_PANEL, nullptr, &start, B_DIRECTORY_NODE);
        panel.Window()->Lock();
        // The child hands back its findings as one line: the status text, the number of rows and
        // whether the button is enabled. The parent compares that line, since checks made in the
        // child would not reach this process.
        printf("%s|%zu|%d\n", static_cast<BStringView*>(panel.Window()->FindView("status"))->Text(),
               platform::file_panel_rows(&panel).size(),
               int(static_cast<BControl*>(panel.Window()->FindView("default"))->IsEnabled()));
        panel.Window()->Unlock();
        return 0;
    }, &status);
    ASSERT_EQ(status, 0) << out;
    // A locked folder is still there, and may be chosen.
    EXPECT_EQ(out, "Cannot read " + Path("locked") + ": Permission denied|0|1\n");
}

TEST_F(FilePanelTest, LongListScrollsToKeepTheSelectionInSight)
{
    // Numbers from 100 to 139 have three digits each, so the order by name is also the order by
    // number, and the first and last files are known.
    for (int i = 0; i < 40; i++)
        fTree.File("many/file " + std::to_string(100 + i) + ".txt");
    BFilePanel* panel = Open(B_FILE_NODE);
    panel->SetPanelDirectory(Path("many").c_str());
    ASSERT_TRUE(hl::Settle(panel->Window()));
    panel->Window()->Lock();
    BRect list = Find(panel, "list")->Frame();
    panel->Window()->Unlock();
    // A row counts as in sight only when its whole frame lies inside the list's. The row is read
    // anew on each call because scrolling moves it, while the list's own frame stays put.
    auto inSight = [&](const std::string& name) {
        BRect frame = Row(panel, name).frame;
        return frame.top > list.top && frame.bottom < list.bottom;
    };
    ASSERT_TRUE(inSight("file 100.txt"));
    ASSERT_FALSE(inSight("file 139.txt"));

    Key(panel, kEnd);
    EXPECT_TRUE(Row(panel, "file 139.txt").selected);
    EXPECT_TRUE(inSight("file 139.txt"));
    EXPECT_FALSE(inSight("file 100.txt"));
    Key(panel, kHome);
    EXPECT_TRUE(inSight("file 100.txt"));

    // A click on the scroll bar below its thumb turns one page.
    hl::Click(panel->Window(), BPoint(list.right - 5, list.bottom - 5));
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_FALSE(inSight("file 100.txt"));
    EXPECT_TRUE(Row(panel, "file 100.txt").selected) << "scrolling leaves the selection";

    // Dragging the thumb to the bottom shows the end of the list.
    hl::Click(panel->Window(), BPoint(list.right - 5, list.top + 3));
    ASSERT_TRUE(hl::Settle(panel->Window()));
    ASSERT_TRUE(inSight("file 100.txt"));
    hl::MouseDown(panel->Window(), BPoint(list.right - 5, list.top + 8));
    // The pointer goes 40 pixels beyond the list, so the drag also shows that the thumb stops at
    // its end and still follows a pointer that has left the list.
    hl::MouseMove(panel->Window(), BPoint(list.right - 5, list.bottom + 40), 1);
    hl::MouseUp(panel->Window(), BPoint(list.right - 5, list.bottom + 40));
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_TRUE(inSight("file 139.txt"));
}

TEST_F(FilePanelTest, SavePanelSendsTheFolderAndTheNameTyped)
{
    BFilePanel* panel = Open(B_FILE_NODE, false, B_SAVE_PANEL);
    EXPECT_FALSE(DefaultEnabled(panel)) << "no name yet";
    // A click on a file in a save panel copies its name into the name field, and that enables the
    // button.
    ClickRow(panel, "a.txt");
    panel->Window()->Lock();
    EXPECT_STREQ(Find<BTextControl>(panel, "name")->Text(), "a.txt");
    panel->Window()->Unlock();
    EXPECT_TRUE(DefaultEnabled(panel));
    // Enter on a folder in the list opens it, and saves nothing though a name is there.
    ClickRow(panel, "alpha");
    Key(panel, kEnter);
    EXPECT_EQ(Text(panel, "path"), Path("alpha"));
    EXPECT_TRUE(fInbox->Received().empty());

    // An empty name disables the button again, whatever it was enabled by.
    panel->SetSaveText("");
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_FALSE(DefaultEnabled(panel));
    panel->Window()->Lock();
    // The clicks left the focus on the list, where typed letters would look for a row. The field
    // needs the focus before the typing.
    Find<BTextControl>(panel, "name")->MakeFocus(true);
    panel->Window()->Unlock();
    // Enter follows the typing at once, as from a fast typist.
    hl::Type(panel->Window(), "k\xc3\xa9p 1.png");
    Key(panel, kEnter);
    std::vector<BMessage> sent = fInbox->Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, B_SAVE_REQUESTED);
    // The folder goes as a ref and the name as a string, because the file to be saved need not
    // exist yet.
    EXPECT_EQ(refs_of(sent[0], "directory"), std::vector<std::string>{Path("alpha")});
    // This will point into the message held by sent, and stays good only as long as that does.
    const char* name = nullptr;
    ASSERT_EQ(sent[0].FindString("name", &name), B_OK);
    EXPECT_STREQ(name, "k\xc3\xa9p 1.png");
    EXPECT_FALSE(panel->IsShowing());
}

TEST_F(FilePanelTest, FilterDecidesWhatIsListedAndSeesEachEntrysType)
{
    struct NoText : BRefFilter {
        // Called for each entry the panel considers; true keeps it in the list. The type is noted
        // before the verdict, so refused entries are recorded too.
        bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* type) override
        {
            types[ref->Name()] = type;
            EXPECT_EQ(node->InitCheck(), B_OK);
            // The stat data describe the link itself, not the folder it leads to, whereas the type
            // given for the link is that of the folder.
            EXPECT_EQ(S_ISLNK(st->st_mode), std::string(ref->Name()) == "link-to-alpha");
            std::string name = ref->Name();
            // The length is tested first because size() - 4 would wrap around for a shorter name.
            // For "a.txt" the comparison starts at 1, finds ".txt" and refuses the file.
            return name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0;
        }
        std::map<std::string, std::string> types;
    } filter;
    BNode typed(Path("a.txt").c_str());
    // All 10 characters are written, without a closing zero. Not every file system keeps
    // attributes, so the result is remembered and the check that relies on it is left out where
    // the write failed.
    bool hasAttributes = typed.WriteAttr("mime_type", B_MIME_STRING_TYPE, 0, "text/x-own", 10) == 10;

    BFilePanel* panel = Open(B_FILE_NODE);
    // Setting the filter reads the folder again, so the type has to be written to the file before
    // this.
    panel->SetRefFilter(&filter);
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_EQ(panel->RefFilter(), &filter);
    EXPECT_EQ(Names(panel), (std::vector<std::string>{
                                "Zebra/", "alpha/", "link-to-alpha/",
                                "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 t\xc3\xbck\xc3\xb6r/",
                                "\xc3\xbcnnep k\xc3\xa9p.jpg"}));
    EXPECT_EQ(filter.types["alpha"], "inode/directory");
    EXPECT_EQ(filter.types["link-to-alpha"], "inode/directory");
    // Uses count, since the brackets of a map would add the very entry being looked for.
    EXPECT_EQ(filter.types.count(".dotfile"), 0u) << "hidden entries are never offered";
    if (hasAttributes) {
        EXPECT_EQ(filter.types["a.txt"], "text/x-own") << "a file's own type comes first";
    }
    // The filter lives in this test's frame, while the panel is deleted later in TearDown, so the
    // panel has to let go of it here. That also brings back the files it had refused.
    panel->SetRefFilter(nullptr);
    ASSERT_TRUE(hl::Settle(panel->Window()));
    EXPECT_EQ(Names(panel).size(), 7u);
}

TEST_F(FilePanelTest, WithoutATargetTheChoiceGoesToTheApplicationAndItsEndTakesThePanel)
{
    // An application that notes the paths it is handed, as the receiver when a panel has no
    // target.
    struct App : BApplication {
        App() : BApplication("application/x-vnd.test-panel") {}
        void RefsReceived(BMessage* message) override { refs = refs_of(*message); }
        std::vector<std::string> refs;
    };
    // Declared outside the block so that the panel can still be examined when the application has
    // gone.
    BFilePanel* panel = nullptr;
    {
        App app;
        panel = Open(B_DIRECTORY_NODE, false, B_OPEN_PANEL, false);
        ClickRow(panel, "Zebra");
        Press(panel, "default");
        EXPECT_TRUE(fInbox->Received().empty());
        // Run handles the queued choice, then the request to quit queued behind it.
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        app.Run();
        EXPECT_EQ(app.refs, std::vector<std::string>{Path("Zebra")});
        EXPECT_NE(panel->Window(), nullptr);
    }
    // The application's end quit the panel's window, though the panel was never deleted.
    EXPECT_EQ(panel->Window(), nullptr);
    EXPECT_FALSE(panel->IsShowing());
    // A panel without a window must take these calls quietly, and its selection reads as empty.
    // TearDown still deletes the panel object itself.
    panel->Show();
    panel->SetButtonLabel(B_DEFAULT_BUTTON, "x");
    entry_ref ref;
    panel->Rewind();
    EXPECT_EQ(panel->GetNextSelectedRef(&ref), B_ENTRY_NOT_FOUND);
}

TEST_F(FilePanelTest, DeletingAPanelClosesItsWindow)
{
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        entry_ref start(fRoot.c_str());
        // Not put in fPanels, because the test deletes it and TearDown would delete it again.
        auto* panel = new BFilePanel(B_OPEN_PANEL, &fTarget, &start);
        if (shown) {
            panel->Show();
            ASSERT_TRUE(hl::WaitForWindow(panel->Window()));
        }
        // Taken before the delete, as the window's pointer is of no use afterwards. The messenger
        // can still be asked whether its looper lives.
        BMessenger window(nullptr, panel->Window());
        ASSERT_TRUE(window.IsValid());
        delete panel;
        // There is no wait here: the window must be gone by the time the delete returns.
        EXPECT_FALSE(window.IsValid());
    }
}

TEST_F(FilePanelTest, PanelIsDrawnWithItsPathListSelectionAndButtons)
{
    BFilePanel* panel = Open(B_DIRECTORY_NODE);
    panel->SetButtonLabel(B_DEFAULT_BUTTON, "Megnyit\xc3\xa1s");
    panel->SetButtonLabel(B_CANCEL_BUTTON, "M\xc3\xa9gse");
    ClickRow(panel, "alpha");
    BWindow* window = panel->Window();
    ASSERT_EQ(hl::WriteScreenshot(window, "/tmp/file-panel.png"), B_OK);

    BRect selected = Row(panel, "alpha").frame;
    BRect plain = Row(panel, "Zebra").frame;
    // Right of the names, a selected row is filled with the selection's blue, another white.
    rgb_color blue = hl::Pixel(window, int32(selected.right - 20), int32(selected.top + 10));
    rgb_color white = hl::Pixel(window, int32(plain.right - 20), int32(plain.top + 10));
    EXPECT_EQ(blue, (rgb_color{160, 196, 236, 255}));
    EXPECT_EQ(white, (rgb_color{255, 255, 255, 255}));
    // The names are drawn: dark pixels where the text begins.
    int dark = 0;
    // The unselected row is searched from 26 to 59 pixels right of its start, where the name's
    // first letters lie, leaving out 3 pixels at the top and bottom.
    for (int32 x = int32(plain.left + 26); x < int32(plain.left + 60); x++) {
        for (int32 y = int32(plain.top + 3); y < int32(plain.bottom - 3); y++) {
            rgb_color c = hl::Pixel(window, x, y);
            // The condition adds 1 or 0. All three colours have to be low, so tinted or light grey
            // pixels do not count as text.
            dark += c.red < 100 && c.green < 100 && c.blue < 100;
        }
    }
    EXPECT_GT(dark, 10);
}

TEST_F(FilePanelTest, PanelForAWindowIsItsDialogAndOpensCentredOverItEachTime)
{
    auto* owner = new BWindow(BRect(300, 250, 699, 449), "Owner", B_TITLED_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE);
    // Kept for the end of the test, when the pointer can no longer be used to ask whether the
    // window still exists.
    BMessenger ownerMessenger(owner);
    owner->Show();
    ASSERT_TRUE(hl::WaitForWindow(owner));
    entry_ref start(fRoot.c_str());
    auto* panel = new BFilePanel(B_OPEN_PANEL, &fTarget, &start, B_DIRECTORY_NODE, false,
                                 nullptr, nullptr, true, true);
    fPanels.push_back(panel);
    // The feel and the owner are set before the first Show, so the window is already a dialog of
    // that owner when it appears.
    panel->Window()->SetFeel(B_MODAL_SUBSET_WINDOW_FEEL);
    panel->Window()->AddToSubset(owner);
    // Adding opposite edges gives twice the centre, which avoids halves: an owner from 300 to 699
    // gives 999. A difference of 2 in the sums is a centre off by 1 pixel.
    auto centred = [&] {
        BRect over = hl::ScreenFrame(owner), frame = hl::ScreenFrame(panel->Window());
        return std::fabs((frame.left + frame.right) - (over.left + over.right)) <= 2
            && std::fabs((frame.top + frame.bottom) - (over.top + over.bottom)) <= 2;
    };
    // Shown, hidden, the owner moved, shown again: over the owner both times.
    for (BPoint ownerAt : {BPoint(300, 250), BPoint(200, 180)}) {
        SCOPED_TRACE(std::to_string(ownerAt.x));
        owner->MoveTo(ownerAt);
        ASSERT_TRUE(hl::Settle(owner));
        panel->Show();
        ASSERT_TRUE(hl::WaitForWindow(panel->Window()));
        ASSERT_TRUE(hl::Settle(panel->Window()));
        EXPECT_TRUE(centred());
        EXPECT_EQ(hl::TransientFor(panel->Window()), owner);
        EXPECT_TRUE(hl::IsModal(panel->Window()));
        panel->Hide();
        ASSERT_TRUE(hl::Settle(panel->Window()));
    }
    // Quit needs the lock. The loop after it waits up to 500 times 5 milliseconds, 2.5 seconds,
    // for the owner to be gone before the fixture deletes the panel.
    owner->Lock();
    owner->Quit();
    for (int i = 0; i < 500 && ownerMessenger.IsValid(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {

// Posts a message to the panel's list, as the window's loop delivers its input.
void PostToList(BFilePanel* panel, BMessage* message)
{
    BWindow* window = panel->Window();
    // The lock is held only to find the view, and is released before posting so that the window's
    // thread can handle the message.
    window->Lock();
    BView* list = window->FindView("list");
    window->Unlock();
    // The list is named as the handler, so the message reaches it whatever view has the focus.
    ASSERT_EQ(window->PostMessage(message, list), B_OK);
    ASSERT_TRUE(hl::Settle(window));
}

// The first row whose whole frame shows in the list, by name.
std::string FirstInSight(BFilePanel* panel)
{
    BWindow* window = panel->Window();
    window->Lock();
    BRect list = window->FindView("list")->Frame();
    window->Unlock();
    for (const platform::FilePanelRow& row : platform::file_panel_rows(panel)) {
        // Rows cut off at the top are passed over. When no row fits entirely, the result is an
        // empty string.
        if (row.frame.top > list.top && row.frame.bottom < list.bottom)
            return row.name;
    }
    return "";
}

// Joins the selected names with commas in list order, so a second, unwanted selection shows up in
// the comparison. No selection gives an empty string.
std::string SelectedNames(const BFilePanel* panel)
{
    std::string names;
    for (const platform::FilePanelRow& row : platform::file_panel_rows(panel)) {
        if (row.selected)
            names += (names.empty() ? "" : ",") + row.name;
    }
    return names;
}

} // namespace

TEST_F(FilePanelTest, WheelScrollsTheListThreeRowsAStepWithinItsEnds)
{
    for (int i = 0; i < 40; i++)
        fTree.File("many/file " + std::to_string(100 + i) + ".txt");
    struct Case {
        std::vector<float> steps; // down positive: the wheel's button 5; up, button 4
        const char* firstInSight;
    };
    // Steps add up at three rows each: 2 and then -1 move 6 rows down and 3 back, leaving file 103
    // first. Movement stops at the top, so 1 and then -5 end at file 100 and not above it.
    const Case cases[] = {
        {{1}, "file 103.txt"},
        {{1, 1}, "file 106.txt"},
        {{2, -1}, "file 103.txt"},
        {{-1}, "file 100.txt"},
        {{1, -5}, "file 100.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstInSight);
        BFilePanel* panel = Open(B_FILE_NODE);
        panel->SetPanelDirectory(Path("many").c_str());
        ASSERT_TRUE(hl::Settle(panel->Window()));
        // Selects file 100, so the check below can tell whether the wheel disturbs the selection,
        // even once that row has scrolled out of sight.
        Key(panel, kDown);
        for (float steps : c.steps) {
            BMessage wheel(B_MOUSE_WHEEL_CHANGED);
            wheel.AddFloat("be:wheel_delta_x", 0);
            wheel.AddFloat("be:wheel_delta_y", steps);
            PostToList(panel, &wheel);
        }
        EXPECT_EQ(FirstInSight(panel), c.firstInSight);
        EXPECT_EQ(SelectedNames(panel), "file 100.txt") << "the wheel leaves the selection";
        panel->Hide();
    }

    // Far down, the last row stops at the bottom of the list.
    BFilePanel* panel = Open(B_FILE_NODE);
    panel->SetPanelDirectory(Path("many").c_str());
    ASSERT_TRUE(hl::Settle(panel->Window()));
    BMessage wheel(B_MOUSE_WHEEL_CHANGED);
    // A hundred steps would be 300 rows, far more than the 40 files, so the list has to stop at
    // its end. This message has no horizontal part, which the list must do without.
    wheel.AddFloat("be:wheel_delta_y", 100);
    PostToList(panel, &wheel);
    panel->Window()->Lock();
    BRect list = Find(panel, "list")->Frame();
    panel->Window()->Unlock();
    BRect last = Row(panel, "file 139.txt").frame;
    // The last row ends one pixel inside the list's frame, with no empty space left under it.
    EXPECT_EQ(last.bottom, list.bottom - 1);
}

TEST_F(FilePanelTest, EscapeCancelsLikeTheCancelButton)
{
    struct Case {
        file_panel_mode mode;
        uint32 flavors;
        const char* select;
    };
    const Case cases[] = {
        {B_OPEN_PANEL, B_DIRECTORY_NODE, "alpha"},
        {B_OPEN_PANEL, B_FILE_NODE, "a.txt"},
        // The focus is in the name field, which takes no Escape of its own.
        {B_SAVE_PANEL, B_FILE_NODE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select ? c.select : "save");
        auto* panel = Open<CountingPanel>(c.flavors, false, c.mode);
        if (c.select)
            ClickRow(panel, c.select);
        else
            panel->SetSaveText("new.txt");
        // Without this the test would prove little, as a panel with nothing to choose sends
        // nothing for other reasons.
        ASSERT_TRUE(DefaultEnabled(panel)) << "there is something Escape could have chosen";
        Key(panel, "\x1b");
        EXPECT_TRUE(fInbox->Received().empty()) << "nothing is chosen";
        EXPECT_FALSE(panel->IsShowing());
        EXPECT_FALSE(hl::IsShown(panel->Window()));
        EXPECT_EQ(panel->hidden, 1);
        entry_ref ref;
        panel->Rewind();
        // The save case made no selection in the list, so there is nothing to look for there.
        if (c.select) {
            EXPECT_EQ(panel->GetNextSelectedRef(&ref), B_OK) << "the list is left as it was";
        }
    }
}

TEST_F(FilePanelTest, TypingFirstLettersSelectsTheFirstRowThatMayBeChosen)
{
    struct Case {
        uint32 flavors;
        const char* typed;
        const char* selected; // "" for none
    };
    // The first match in list order wins: "a" finds alpha although a.txt fits too, and "a." passes
    // alpha by. The capital accented letter finds its small form, so case is ignored beyond plain
    // ASCII as well.
    const Case cases[] = {
        {B_FILE_NODE, "a", "alpha"},
        {B_FILE_NODE, "li", "link-to-alpha"},
        {B_FILE_NODE, "a.", "a.txt"},
        {B_FILE_NODE, "b f", "B file.txt"}, // whatever the case, spaces in the name
        {B_FILE_NODE, "Z", "Zebra"},
        {B_FILE_NODE, "\xc3\x81rv", "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91 t\xc3\xbck\xc3\xb6r"},
        {B_FILE_NODE, "\xc3\xbc", "\xc3\xbcnnep k\xc3\xa9p.jpg"},
        {B_FILE_NODE, "q", ""},
        // A folder panel lists files it cannot choose: typing passes them by.
        {B_DIRECTORY_NODE, "b", ""},
        // Letters that match nothing more leave the row the first ones found.
        {B_DIRECTORY_NODE, "a.", "alpha"},
        {B_DIRECTORY_NODE, "ze", "Zebra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.flavors == B_FILE_NODE ? " files" : " folders"));
        BFilePanel* panel = Open(c.flavors);
        hl::Type(panel->Window(), c.typed);
        ASSERT_TRUE(hl::Settle(panel->Window()));
        EXPECT_EQ(SelectedNames(panel), c.selected);
        panel->Hide();
    }
}

TEST_F(FilePanelTest, APauseInTypingStartsANewPrefix)
{
    struct Key {
        const char* bytes;
        bigtime_t at; // microseconds after the first key
    };
    struct Case {
        std::vector<Key> keys;
        const char* selected;
    };
    // With "l" half a second after "a" the prefix is "al" and alpha stays; after 1.5 seconds "l"
    // stands alone and finds the link. In the last case "za" matches no row, so Zebra stays
    // selected.
    const Case cases[] = {
        {{{"a", 0}, {"l", 500000}}, "alpha"},
        {{{"a", 0}, {"l", 1500000}}, "link-to-alpha"},
        {{{"l", 0}, {"i", 900000}, {"n", 1800000}}, "link-to-alpha"},
        {{{"z", 0}, {"a", 2000000}}, "alpha"},
        {{{"z", 0}, {"a", 200000}}, "Zebra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        BFilePanel* panel = Open(B_FILE_NODE);
        bigtime_t start = system_time();
        for (const Key& key : c.keys) {
            BMessage down(B_KEY_DOWN);
            down.AddString("bytes", key.bytes);
            down.AddInt32("modifiers", 0);
            // The panel goes by the time carried in the message, so pauses can be tested by
            // writing later times without really waiting.
            down.AddInt64("when", start + key.at);
            PostToList(panel, &down);
        }
        EXPECT_EQ(SelectedNames(panel), c.selected);
        panel->Hide();
    }
}

TEST_F(FilePanelTest, ResizedPanelLaysOutItsViewsAndPaintsEveryPixel)
{
    struct Case {
        file_panel_mode mode;
        float width, height; // asked for
        // Where these are larger than the size asked for, the panel must refuse to shrink that
        // far: asked for 120 by 90, it has to stay at least 200 by 150.
        float leastWidth, leastHeight; // what the panel must at least keep
    };
    const Case cases[] = {
        {B_OPEN_PANEL, 800, 600, 800, 600},
        {B_OPEN_PANEL, 400, 240, 400, 240},
        {B_SAVE_PANEL, 760, 300, 760, 300},
        // Too small for its buttons: the panel keeps the size at which they fit.
        {B_OPEN_PANEL, 120, 90, 200, 150},
        {B_SAVE_PANEL, 150, 400, 320, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.width)) + "x" + std::to_string(int(c.height))
                     + (c.mode == B_SAVE_PANEL ? " save" : " open"));
        BFilePanel* panel = Open(B_FILE_NODE, false, c.mode);
        BWindow* window = panel->Window();
        // ResizeTo takes right minus left, so 800 pixels are asked for as 799. The checks below
        // add the 1 back.
        window->ResizeTo(c.width - 1, c.height - 1);
        ASSERT_TRUE(hl::Settle(window));
        window->Lock();
        BRect bounds = window->Bounds();
        EXPECT_GE(bounds.Width() + 1, c.leastWidth);
        EXPECT_GE(bounds.Height() + 1, c.leastHeight);
        // An exact width can only be expected where the request was large enough. In the two cases
        // that ask for too little, the lower limit above is the only check.
        if (c.width >= c.leastWidth) {
            EXPECT_EQ(bounds.Width() + 1, c.width);
        }
        // The order matters: the frames are picked by index below, with 2 the list, 3 the status,
        // 4 cancel and 5 default. The name field goes at the end so that it does not shift them.
        std::vector<const char*> names = {"up", "path", "list", "status", "cancel", "default"};
        if (c.mode == B_SAVE_PANEL)
            names.push_back("name");
        std::vector<BRect> frames;
        for (const char* name : names) {
            BView* view = Find(panel, name);
            ASSERT_NE(view, nullptr) << name;
            // Going by way of the screen and taking off the window's corner gives window
            // coordinates however deeply the view is nested, so the frames can be compared with
            // each other.
            BRect frame = view->ConvertToScreen(view->Bounds()).OffsetByCopy(
                -window->Frame().left, -window->Frame().top);
            // The views keep a margin of 10 pixels; 9 allows a view to lie right on that line.
            BRect inside = bounds.InsetByCopy(9, 9);
            EXPECT_TRUE(inside.Contains(frame.LeftTop()) && inside.Contains(frame.RightBottom()))
                << name << " is out of sight";
            EXPECT_GT(frame.Width(), 20) << name;
            // Each view is compared with those before it, so each pair is checked once.
            for (size_t i = 0; i < frames.size(); i++)
                EXPECT_FALSE(frames[i].Intersects(frame)) << name << " lies over " << names[i];
            frames.push_back(frame);
        }
        BRect statusFrame = frames[3];
        BRect cancelFrame = frames[4], defaultFrame = frames[5];
        EXPECT_EQ(defaultFrame.right, bounds.right - 10) << "the buttons stay at the right";
        EXPECT_EQ(defaultFrame.bottom, bounds.bottom - 10) << "and at the bottom";
        EXPECT_EQ(cancelFrame.top, defaultFrame.top);
        EXPECT_EQ(statusFrame.right, bounds.right - 10);
        window->Unlock();

        // The margins all round are the panel's grey, the list's field right of the names
        // white: no pixel is left from before, or never painted.
        auto grey = [&](int32 x, int32 y) {
            return hl::Pixel(window, x, y) == rgb_color{216, 216, 216, 255};
        };
        int32 right = int32(bounds.right), bottom = int32(bounds.bottom);
        int unpainted = 0;
        // Samples lines at the outer edge and 5 pixels in, within the margin where no view lies.
        // Corner points are counted in both loops, which does not matter as the total must be 0.
        for (int32 x = 0; x <= right; x++) {
            for (int32 y : {0, 5, bottom - 5, bottom})
                unpainted += !grey(x, y);
        }
        for (int32 y = 0; y <= bottom; y++) {
            for (int32 x : {0, 5, right - 5, right})
                unpainted += !grey(x, y);
        }
        EXPECT_EQ(unpainted, 0);
        BRect list = frames[2];
        // This point is left of the scroll bar and close to the bottom of the list, a part that
        // shows whether the list was painted again at its new size.
        EXPECT_EQ(hl::Pixel(window, int32(list.right - 30), int32(list.bottom - 3)),
                  (rgb_color{255, 255, 255, 255}));
        panel->Hide();
    }
}

TEST_F(FilePanelTest, WindowManagerKeepsThePanelAtLeastAsLargeAsItsLabelsNeed)
{
    for (file_panel_mode mode : {B_OPEN_PANEL, B_SAVE_PANEL}) {
        SCOPED_TRACE(mode == B_SAVE_PANEL ? "save" : "open");
        BFilePanel* panel = Open(B_FILE_NODE, false, mode);
        BWindow* window = panel->Window();
        // The greatest sizes start at -1, so the 0 expected below can only come from the call.
        int32 minWidth = 0, minHeight = 0, maxWidth = -1, maxHeight = -1;
        hl::SizeLimits(window, &minWidth, &minHeight, &maxWidth, &maxHeight);
        EXPECT_GT(minWidth, 100);
        EXPECT_GT(minHeight, 100);
        EXPECT_EQ(maxWidth, 0) << "no greatest size";
        EXPECT_EQ(maxHeight, 0);

        // A person drags the edge far in: the manager stops at the least size.
        hl::Resize(window, 60, 40);
        ASSERT_TRUE(hl::Settle(window));
        EXPECT_EQ(hl::ScreenFrame(window).Width() + 1, float(minWidth));
        EXPECT_EQ(hl::ScreenFrame(window).Height() + 1, float(minHeight));
        // The window's own idea of its size must agree with what the screen shows.
        EXPECT_EQ(window->Bounds().Width() + 1, float(minWidth));

        // A longer label raises the least size, and the panel grows to it.
        panel->SetButtonLabel(B_DEFAULT_BUTTON, "Choose this one and go back to the program");
        ASSERT_TRUE(hl::Settle(window));
        int32 widerWidth = 0, sameHeight = 0;
        hl::SizeLimits(window, &widerWidth, &sameHeight, &maxWidth, &maxHeight);
        // The buttons stand side by side, so a longer label asks for more width and no more
        // height.
        EXPECT_GT(widerWidth, minWidth);
        EXPECT_EQ(sameHeight, minHeight);
        // The window was at the old least width, so it has to grow by itself to the new one,
        // without another resize.
        EXPECT_EQ(window->Bounds().Width() + 1, float(widerWidth));
        panel->Hide();
    }
}
