// The panel object: it owns its window (FilePanelWindow), which holds everything the panel
// shows, and locks it for every call, so that any thread may call the panel.
#include "platform/tracker/BFilePanel.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "platform/tracker/FilePanelWindow.h"

using platform::FilePanelWindow;

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hideWhenDone)
    : fMode(mode)
{
    fWindow = new FilePanelWindow(this, mode, nodeFlavors == 0 ? B_FILE_NODE : nodeFlavors,
                                  allowMultipleSelection, modal, hideWhenDone);
    // LockWindow and Window ask this messenger whether the window still exists, so that fWindow is
    // not touched after the application has taken it.
    fWindowMessenger = BMessenger(nullptr, fWindow);
    if (target)
        fWindow->SetTarget(*target);
    fWindow->SetMessage(message);
    // Set before SetFolder, so the filter is in place when the starting folder is set.
    fWindow->SetFilter(filter);
    std::string start;
    if (directory && !directory->path.empty()) {
        start = directory->path;
    } else {
        BPath home;
        // Without a home folder the panel starts at the root.
        start = find_directory(B_USER_DIRECTORY, &home) == B_OK ? home.Path() : "/";
    }
    fWindow->SetFolder(start);
    // A new window belongs to the thread that made it; the panel may be shown from any other.
    fWindow->Unlock();
}

BFilePanel::~BFilePanel()
{
    if (!LockWindow())
        return;
    fWindow->ForgetOwner();
    // From the panel's own thread (a hook deleting its panel) the window goes once the
    // message it is on is done, so the hold taken here must be given back; from elsewhere
    // Quit waits until the window has gone.
    bool ownThread = fWindow->IsLoopThread();
    // ownThread has to be read before this call: when Quit returns on another thread the window is
    // gone and fWindow must not be used.
    fWindow->Quit();
    if (ownThread)
        fWindow->Unlock();
}

bool BFilePanel::LockWindow() const
{
    // The validity test must come first, since Lock is called through fWindow itself. Each true
    // result leaves the lock held, and the caller has to give it back on every path.
    return fWindowMessenger.IsValid() && fWindow->Lock();
}

void BFilePanel::UnlockWindow() const
{
    fWindow->Unlock();
}

void BFilePanel::Show()
{
    if (!LockWindow())
        return;
    // A panel already showing keeps its list as it is; only one coming back from hidden is read
    // again.
    if (!fWindow->IsHidden()) {
        UnlockWindow();
        return;
    }
    // A negative thread id means the window has not run yet. It is asked before Show, which starts
    // the thread and would change the answer.
    bool first = fWindow->Thread() < 0;
    if (!first)
        fWindow->Reload();
    fWindow->Show();
    // The first Show hands the window, and every hold on its lock, to the window's thread.
    if (!first)
        UnlockWindow();
}

void BFilePanel::Hide()
{
    if (!LockWindow())
        return;
    fWindow->HidePanel();
    UnlockWindow();
}

bool BFilePanel::IsShowing() const
{
    if (!LockWindow())
        return false;
    // A snapshot: the user may hide or close the panel as soon as the lock is released.
    bool showing = !fWindow->IsHidden();
    UnlockWindow();
    return showing;
}

BWindow* BFilePanel::Window() const
{
    // Returned unlocked, so the caller must lock the window before using it and be ready for Lock
    // to fail, as set_file_panel_texts does.
    return fWindowMessenger.IsValid() ? fWindow : nullptr;
}

void BFilePanel::SetTarget(BMessenger target)
{
    if (!LockWindow())
        return;
    fWindow->SetTarget(target);
    UnlockWindow();
}

BMessenger BFilePanel::Messenger() const
{
    if (!LockWindow())
        return BMessenger();
    BMessenger target = fWindow->Target();
    UnlockWindow();
    return target;
}

void BFilePanel::SetMessage(BMessage* message)
{
    if (!LockWindow())
        return;
    fWindow->SetMessage(message);
    UnlockWindow();
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
    if (!LockWindow())
        return;
    fWindow->SetButtonLabel(button, label);
    UnlockWindow();
}

void BFilePanel::SetRefFilter(BRefFilter* filter)
{
    if (!LockWindow())
        return;
    fWindow->SetFilter(filter);
    // The list still reflects the previous filter, so the folder is read again under the same hold
    // of the lock.
    fWindow->Reload();
    UnlockWindow();
}

BRefFilter* BFilePanel::RefFilter() const
{
    if (!LockWindow())
        return nullptr;
    BRefFilter* filter = fWindow->Filter();
    UnlockWindow();
    return filter;
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
    if (!LockWindow())
        return;
    fWindow->SetHideWhenDone(hideWhenDone);
    UnlockWindow();
}

bool BFilePanel::HidesWhenDone() const
{
    if (!LockWindow())
        return false;
    bool hides = fWindow->HidesWhenDone();
    UnlockWindow();
    return hides;
}

void BFilePanel::SetSaveText(const char* text)
{
    if (!LockWindow())
        return;
    fWindow->SetSaveText(text);
    UnlockWindow();
}

void BFilePanel::SetPanelDirectory(const char* path)
{
    // The null test stands before the lock: the other way round, a null path would return with the
    // window still locked.
    if (!path || !LockWindow())
        return;
    fWindow->SetFolder(path);
    UnlockWindow();
}

void BFilePanel::SetPanelDirectory(const entry_ref* ref)
{
    if (ref)
        SetPanelDirectory(ref->path.c_str());
}

void BFilePanel::SetPanelDirectory(const BEntry* entry)
{
    BPath path;
    // An entry that yields no path leaves the shown folder unchanged.
    if (entry && entry->GetPath(&path) == B_OK)
        SetPanelDirectory(path.Path());
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const
{
    if (!ref || !LockWindow())
        return;
    ref->path = fWindow->Folder();
    UnlockWindow();
}

void BFilePanel::Refresh()
{
    if (!LockWindow())
        return;
    fWindow->Reload();
    UnlockWindow();
}

void BFilePanel::Rewind()
{
    fNextSelected = 0;
}

status_t BFilePanel::GetNextSelectedRef(entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    if (!LockWindow())
        return B_ENTRY_NOT_FOUND;
    // The selection is fetched afresh on each call and fNextSelected indexes into it, so a
    // selection changed midway can skip or repeat entries. With two selected, the calls give
    // refs[0] and refs[1], then 2 >= 2 ends the round; further calls fail until Rewind, unless the
    // selection grows.
    std::vector<entry_ref> refs = fWindow->SelectedRefs();
    UnlockWindow();
    if (fNextSelected >= int32(refs.size()))
        return B_ENTRY_NOT_FOUND;
    *ref = refs[size_t(fNextSelected++)];
    return B_OK;
}

void BFilePanel::SendMessage(const BMessenger* target, BMessage* message)
{
    // This default does the actual delivery, so an override that still wants the target to get the
    // message must call it.
    if (target && message)
        target->SendMessage(message);
}

void BFilePanel::WasHidden() {}

void platform::set_file_panel_texts(BFilePanel* panel, const FilePanelTexts& texts)
{
    BWindow* window = panel ? panel->Window() : nullptr;
    if (!window || !window->Lock())
        return;
    // The cast holds because Window returns either null or fWindow, which is a FilePanelWindow.
    static_cast<FilePanelWindow*>(window)->SetTexts(texts);
    window->Unlock();
}

std::vector<platform::FilePanelRow> platform::file_panel_rows(const BFilePanel* panel)
{
    BWindow* window = panel ? panel->Window() : nullptr;
    if (!window || !window->Lock())
        return {};
    // Plain auto makes this a value of its own, so the rows can be returned after the lock is
    // released.
    auto rows = static_cast<FilePanelWindow*>(window)->RowsShown();
    window->Unlock();
    return rows;
}
