// BFilePanel: a window of its own in which the user picks files or folders, or names a file to
// save; the choice goes to a target as a message.
//
// The panel shows one folder at a time: its path at the top, a button to its parent, and its
// entries, folders first and then the rest, each group sorted by name in byte order, hidden
// (dot) entries left out. Confirming sends the panel's message (B_REFS_RECEIVED, or
// B_SAVE_REQUESTED in a save panel, unless one of its own was given) to the target, or to the
// application when there is none; cancelling sends nothing. Either hides the panel when it
// hides when done. The window lives as long as the panel object: closing it only hides it, and
// whatever panel is never deleted goes with the application's other windows when it ends.
//
// Every method may be called from any thread; the panel's window has a thread of its own, on
// which the hooks run.
#pragma once

#include "platform/app/AppDefs.h"
#include "platform/app/BMessenger.h"
#include "platform/app/EntryRef.h"
#include "platform/support/BRect.h"
#include "platform/tracker/FilePanelTexts.h"

#include <string>
#include <sys/stat.h>
#include <vector>

class BEntry;
class BMessage;
class BNode;
class BWindow;

enum file_panel_mode {
    B_OPEN_PANEL,
    B_SAVE_PANEL,
};

enum file_panel_button {
    B_CANCEL_BUTTON,
    B_DEFAULT_BUTTON,
};

// The kinds of entry an open panel lets the user choose. A link counts as a link and also as
// what it leads to.
enum : uint32 {
    B_FILE_NODE = 0x1,
    B_SYMLINK_NODE = 0x2,
    B_DIRECTORY_NODE = 0x4,
    B_ANY_NODE = 0x7,
};

// What a save panel sends: "directory" (entry_ref) and "name" (string).
enum : uint32 {
    B_SAVE_REQUESTED = '_SVR',
};

// Decides which entries a panel lists. Called, with the panel's window locked, for every entry
// of a folder the panel reads, hidden ones excepted; `stat` is the entry's own (a link's, not its
// target's), `mimeType` its file type, or the type guessed from its name.
class BRefFilter {
public:
    virtual ~BRefFilter() = default;
    virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* stat,
                        const char* mimeType) = 0;
};

namespace platform {
class FilePanelWindow;
}

class BFilePanel {
public:
    // `target`, `directory` and `message` are copied; `filter` stays the caller's and must
    // live as long as the panel. nodeFlavors 0 means files. With no directory the panel starts
    // in the home folder.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
               bool allowMultipleSelection = true, BMessage* message = nullptr,
               BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    virtual ~BFilePanel();

    BFilePanel(const BFilePanel&) = delete;
    BFilePanel& operator=(const BFilePanel&) = delete;

    // Show reads the folder again when the panel was hidden, so the list is never stale.
    void Show();
    void Hide();
    bool IsShowing() const;

    // The panel's window; null once the application has ended and taken it.
    BWindow* Window() const;
    file_panel_mode PanelMode() const { return fMode; }

    void SetTarget(BMessenger target);
    BMessenger Messenger() const;
    // Copied; null brings back the standard message.
    void SetMessage(BMessage* message);
    void SetButtonLabel(file_panel_button button, const char* label);
    void SetRefFilter(BRefFilter* filter);
    BRefFilter* RefFilter() const;
    void SetHideWhenDone(bool hideWhenDone);
    bool HidesWhenDone() const;
    // The name a save panel offers.
    void SetSaveText(const char* text);

    void SetPanelDirectory(const char* path);
    void SetPanelDirectory(const entry_ref* ref);
    void SetPanelDirectory(const BEntry* entry);
    void GetPanelDirectory(entry_ref* ref) const;
    // Reads the shown folder again.
    void Refresh();

    // The entries selected now, one after another: B_ENTRY_NOT_FOUND after the last.
    void Rewind();
    status_t GetNextSelectedRef(entry_ref* ref);

    // Hooks, on the panel's thread. SendMessage sends the confirmed message; WasHidden follows
    // every hiding, by the user or by Hide.
    virtual void SendMessage(const BMessenger* target, BMessage* message);
    virtual void WasHidden();

private:
    // Locks the window when it still exists; false after the application took it.
    bool LockWindow() const;
    void UnlockWindow() const;

    file_panel_mode fMode;
    platform::FilePanelWindow* fWindow;
    BMessenger fWindowMessenger;
    int32 fNextSelected = 0;
};

namespace platform {

// Our own: what a panel's list shows, for tests and scripts that drive a panel as its user
// would. `frame` is the row's rectangle in the window's content coordinates; rows scrolled
// out of sight have frames outside the list.
struct FilePanelRow {
    std::string name;
    bool folder = false;
    bool selectable = false;
    bool selected = false;
    BRect frame;
};
std::vector<FilePanelRow> file_panel_rows(const BFilePanel* panel);

// Our own: what the panel says, in the language of the program that shows it. Button labels
// given by SetButtonLabel stay as they were given.
void set_file_panel_texts(BFilePanel* panel, const FilePanelTexts& texts);

} // namespace platform
