/*
 * Runs the window of an open or save panel: it lists a folder in a FilePanelList and, on
 * confirming, sends the chosen refs, or the folder and the name typed, to a target. SetFolder
 * settles the path and calls Reload, which fills the list before it updates the path line, the
 * status line and the default button. Changes of selection or name lead to UpdateDefaultButton,
 * and Confirm goes by that button's state, so both follow the same rules. Closing the window only
 * hides it and tells its owner.
 */
#include "platform/tracker/FilePanelWindow.h"

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/PathText.h"
#include "platform/storage/StorageDefs.h"
#include "platform/tracker/FitText.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

constexpr float kMargin = 10;
constexpr float kSpacing = 10;
constexpr float kButtonHeight = 26;
constexpr float kMinButtonWidth = 86;
constexpr float kMinUpWidth = 60;
constexpr float kButtonPadding = 24;
constexpr float kStatusHeight = 18;
constexpr float kMinNameWidth = 120;
constexpr float kMinPathWidth = 120;
constexpr float kMinListRows = 3;

const char kUpArrow[] = "\xe2\x86\x91 ";

float label_width(BButton* button, float least)
{
    // A label 50 pixels wide needs 74 and gets the least width, say 86; one of 90 gets 114.
    return std::max(least, std::ceil(button->StringWidth(button->Label())) + kButtonPadding);
}

} // namespace

FilePanelWindow::FilePanelWindow(BFilePanel* owner, file_panel_mode mode, uint32 flavors,
                                 bool multiple, bool modal, bool hideWhenDone)
    : BWindow(BRect(120, 100, 120 + kWidth - 1, 100 + kHeight - 1), "", B_TITLED_WINDOW_LOOK,
              modal ? B_MODAL_APP_WINDOW_FEEL : B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE),
      fOwner(owner),
      fMode(mode),
      fFlavors(flavors),
      fMultiple(multiple),
      fHideWhenDone(hideWhenDone)
{
    // Title() reads fMode, fFlavors and fTexts, which are set only after the BWindow base is
    // built; that is why the base was given an empty title.
    SetTitle(Title().c_str());
    BRect bounds = Bounds();
    fBackground = new BView(bounds, "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    fBackground->SetViewColor(kPanelBackground);
    AddChild(fBackground);

    // Placed by LayOut; the follow modes keep them near their places until it runs.
    BRect start(0, 0, kMinButtonWidth - 1, kButtonHeight - 1);
    fUp = new BButton(start, "up", (kUpArrow + fTexts.up).c_str(), new BMessage(kUpMessage));
    fBackground->AddChild(fUp);
    fPath = new BStringView(start, "path", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    fBackground->AddChild(fPath);
    fStatus = new BStringView(start, "status", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    fBackground->AddChild(fStatus);
    fList = new FilePanelList(BRect(0, 0, 99, 99), this);
    fBackground->AddChild(fList);
    fCancel = new BButton(start, "cancel", fTexts.cancel.c_str(), new BMessage(kCancelMessage),
                          B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    fDefault = new BButton(start, "default",
                           (mode == B_SAVE_PANEL ? fTexts.save : fTexts.open).c_str(),
                           new BMessage(kConfirmMessage), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    fBackground->AddChild(fCancel);
    fBackground->AddChild(fDefault);
    fDefault->MakeDefault(true);
    // Only a save panel has a name field; elsewhere fName stays null, and the methods used by both
    // modes test it.
    if (mode == B_SAVE_PANEL) {
        fName = new BTextControl(BRect(0, 0, 199, kButtonHeight - 5), "name",
                                 fTexts.name.c_str(), "", nullptr,
                                 B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
        fName->SetModificationMessage(new BMessage(kNameChangedMessage));
        fBackground->AddChild(fName);
    }
    // Comes after the controls are made, because the least size is measured from the labels of the
    // buttons and depends on whether there is a name field.
    KeepMinimumSize();
    LayOut();
    (fName ? static_cast<BView*>(fName) : fList)->MakeFocus(true);
}

void FilePanelWindow::KeepMinimumSize()
{
    BPoint least = MinimumSize();
    // MinimumSize counts pixels, while window limits are right minus left, one less: 332 pixels
    // wide is a limit of 331.
    SetSizeLimits(least.x - 1, B_SIZE_UNLIMITED, least.y - 1, B_SIZE_UNLIMITED);
}

std::string FilePanelWindow::Title() const
{
    if (fMode == B_SAVE_PANEL)
        return fTexts.saveTitle;
    return (fFlavors & B_FILE_NODE) ? fTexts.openTitle : fTexts.folderTitle;
}

bool FilePanelWindow::QuitRequested()
{
    HidePanel();
    // Refusing to quit keeps the window and its state, so the panel can be shown again.
    return false;
}

void FilePanelWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kUpMessage:
        GoUp();
        break;
    case kCancelMessage:
        HidePanel();
        break;
    case kConfirmMessage:
        Confirm();
        break;
    case kNameChangedMessage:
        UpdateDefaultButton();
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void FilePanelWindow::FrameResized(float width, float height)
{
    // The window manager is told the least size at which everything fits; one that offers less
    // all the same gets that least instead, which calls this again.
    BPoint least = MinimumSize();
    if (width + 1 < least.x || height + 1 < least.y) {
        // Only the side that is too short grows; the other keeps its size. Nothing is laid out in
        // this call, since the resize brings another.
        ResizeTo(std::max(width, least.x - 1), std::max(height, least.y - 1));
        return;
    }
    LayOut();
    // Both texts are cut to the width of their views, so they are fitted again once LayOut has set
    // it.
    ShowPath();
    UpdateStatus();
}

void FilePanelWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_KEY_DOWN) {
        const char* bytes = nullptr;
        if (message->FindString("bytes", &bytes) == B_OK && bytes && bytes[0] == B_ESCAPE
            && bytes[1] == 0) {
            // Caught before the focused view sees it, so Escape cancels from the name field as
            // well as from the list. It takes the same way as the Cancel button, through
            // MessageReceived.
            PostMessage(kCancelMessage);
            return;
        }
        // The name field tells of its changes by posted messages, which may still wait behind
        // an Enter typed right after them; so the button is brought up to date before every
        // key reaches the field, and the window asks it about Enter only after that.
        if (fName)
            UpdateDefaultButton();
    }
    BWindow::DispatchMessage(message, handler);
}

BPoint FilePanelWindow::MinimumSize() const
{
    // With short labels the two buttons take 86 + 10 + 86 = 182. A save panel adds 10 + 120 for
    // the name, so its bottom row of 312 outdoes the top row's 190, and the margins make 332.
    float buttons = label_width(fDefault, kMinButtonWidth) + kSpacing
        + label_width(fCancel, kMinButtonWidth);
    float bottomRow = buttons + (fName ? kSpacing + kMinNameWidth : 0);
    float topRow = label_width(fUp, kMinUpWidth) + kSpacing + kMinPathWidth;
    float width = 2 * kMargin + std::max(bottomRow, topRow);
    // The sums here must follow LayOut's gaps of 8, 5 and 6. They give 171, at which the list runs
    // from 43 to 107 and has 63 pixels inside its frame, enough for three rows of 20.
    float height = 2 * kMargin + 2 * kButtonHeight + 8 + 5 + kStatusHeight + 6
        + kMinListRows * FilePanelList::kRowHeight + 2;
    return BPoint(std::ceil(width), std::ceil(height));
}

void FilePanelWindow::LayOut()
{
    BRect bounds = Bounds();
    fBackground->MoveTo(0, 0);
    fBackground->ResizeTo(bounds.Width(), bounds.Height());
    float right = bounds.right - kMargin;

    float upWidth = label_width(fUp, kMinUpWidth);
    fUp->MoveTo(kMargin, kMargin);
    fUp->ResizeTo(upWidth - 1, kButtonHeight - 1);
    float pathLeft = kMargin + upWidth - 1 + kSpacing;
    fPath->MoveTo(pathLeft, kMargin);
    fPath->ResizeTo(std::max(0.0f, right - pathLeft), kButtonHeight - 1);

    // Placed from the bottom up, and the list gets what is left. With a bottom edge of 399 the
    // buttons start at 364, the status line covers 341 to 358 and the list ends at 336.
    float buttonsTop = bounds.bottom - kMargin - kButtonHeight + 1;
    float statusBottom = buttonsTop - 6;
    float statusTop = statusBottom - kStatusHeight + 1;
    fStatus->MoveTo(kMargin, statusTop);
    fStatus->ResizeTo(right - kMargin, kStatusHeight - 1);

    float listTop = kMargin + kButtonHeight - 1 + 8;
    fList->MoveTo(kMargin, listTop);
    fList->ResizeTo(right - kMargin, std::max(0.0f, statusTop - 5 - listTop));

    // From right to left, `right` moving past each button. Starting at 489 with widths of 86, the
    // default button covers 404 to 489 and Cancel 308 to 393, which leaves 297 as the name field's
    // right edge.
    for (BButton* button : {fDefault, fCancel}) {
        float width = label_width(button, kMinButtonWidth);
        button->ResizeTo(width - 1, kButtonHeight - 1);
        button->MoveTo(right - width + 1, buttonsTop);
        right -= width + kSpacing;
    }
    if (fName) {
        fName->MoveTo(kMargin, buttonsTop + 2);
        fName->ResizeTo(std::max(0.0f, right - kMargin), kButtonHeight - 5);
    }
}

void FilePanelWindow::ListSelectionChanged()
{
    if (fMode == B_SAVE_PANEL && fName) {
        std::vector<int32> chosen = fList->Selection();
        // Selecting a plain file offers its name for saving. A folder leaves what was typed alone,
        // so the user can walk through folders without losing the name.
        if (chosen.size() == 1 && fList->Entries()[size_t(chosen[0])].regular)
            fName->SetText(fList->Entries()[size_t(chosen[0])].name.c_str());
    }
    UpdateDefaultButton();
}

void FilePanelWindow::ListRowInvoked(int32 index)
{
    const FilePanelList::Entry& entry = fList->Entries()[size_t(index)];
    if (entry.folder) {
        // SetFolder replaces the list's entries, so `entry` refers to nothing afterwards and must
        // not be used again.
        SetFolder(JoinPath(fFolder, entry.name));
        return;
    }
    // In a save panel no row is chooseable, so a plain file counts there instead. Confirm still
    // checks the button.
    if (fMode == B_SAVE_PANEL ? entry.regular : entry.chooseable)
        Confirm();
}

void FilePanelWindow::GoUp()
{
    if (fFolder != "/")
        SetFolder(ParentOf(fFolder));
}

bool FilePanelWindow::EnterOpensSelection() const
{
    std::vector<int32> chosen = fList->Selection();
    if (chosen.size() != 1)
        return false;
    const FilePanelList::Entry& entry = fList->Entries()[size_t(chosen[0])];
    // In an open panel where folders can be chosen, Enter is left to the default button, which
    // chooses the folder instead of opening it.
    return entry.folder && (fMode == B_SAVE_PANEL || !entry.chooseable);
}

void FilePanelWindow::SetFolder(const std::string& wanted)
{
    std::string normalized = NormalizePath(wanted.empty() ? "/" : wanted);
    std::string real = RealPath(normalized);
    // When RealPath gives nothing, the folder is set all the same, so that Reload can show why it
    // cannot be read.
    fFolder = real.empty() ? ResolveDotDot(normalized) : real;
    Reload();
}

void FilePanelWindow::SetButtonLabel(file_panel_button which, const char* label)
{
    // Index 1 is the default button, 0 is Cancel. A label set here is marked as the program's own,
    // and SetTexts then leaves it alone.
    fOwnLabel[which == B_DEFAULT_BUTTON ? 1 : 0] = true;
    (which == B_DEFAULT_BUTTON ? fDefault : fCancel)->SetLabel(label);
    KeepMinimumSize();
    LayOut();
}

void FilePanelWindow::SetTexts(const FilePanelTexts& texts)
{
    fTexts = texts;
    SetTitle(Title().c_str());
    fUp->SetLabel((kUpArrow + fTexts.up).c_str());
    if (!fOwnLabel[0])
        fCancel->SetLabel(fTexts.cancel.c_str());
    if (!fOwnLabel[1])
        fDefault->SetLabel((fMode == B_SAVE_PANEL ? fTexts.save : fTexts.open).c_str());
    if (fName)
        fName->SetLabel(fTexts.name.c_str());
    // Longer labels may need more room than the window has: the limits grow it.
    KeepMinimumSize();
    LayOut();
    ShowPath();
    UpdateStatus();
}

void FilePanelWindow::SetMessage(const BMessage* message)
{
    // The panel keeps a copy of its own. Null goes back to the standard message that Confirm
    // makes.
    fMessage = message ? std::make_unique<BMessage>(*message) : nullptr;
}

void FilePanelWindow::SetSaveText(const char* text)
{
    if (fName)
        fName->SetText(text);
    UpdateDefaultButton();
}

void FilePanelWindow::HidePanel()
{
    // Cancel, Escape, closing and a finished choice all end here; the test keeps the owner from
    // being told again for a panel already hidden.
    if (IsHidden())
        return;
    Hide();
    if (fOwner)
        fOwner->WasHidden();
}

std::vector<entry_ref> FilePanelWindow::SelectedRefs() const
{
    std::vector<entry_ref> refs;
    for (int32 index : fList->Selection())
        refs.emplace_back(fList->Entries()[size_t(index)].path.c_str());
    return refs;
}

std::vector<FilePanelRow> FilePanelWindow::RowsShown() const
{
    std::vector<FilePanelRow> shown;
    // Row frames are in the list's coordinates. The background view sits at 0, 0, so adding the
    // list's origin gives window coordinates. Rows scrolled out of view are included, with frames
    // outside the list.
    BPoint origin = fList->Frame().LeftTop();
    const std::vector<FilePanelList::Entry>& entries = fList->Entries();
    for (size_t i = 0; i < entries.size(); i++) {
        FilePanelRow row;
        row.name = entries[i].name;
        row.folder = entries[i].folder;
        row.selectable = entries[i].selectable;
        row.selected = fList->IsSelected(int32(i));
        row.frame = fList->RowFrame(int32(i)).OffsetByCopy(origin.x, origin.y);
        shown.push_back(row);
    }
    return shown;
}

void FilePanelWindow::ShowPath()
{
    BFont font;
    fPath->GetFont(&font);
    // Bounds().Width() is one less than the pixels there are. The path gives way at its start, so
    // the innermost folder stays readable.
    fPath->SetText(fit_text(font, fFolder, fPath->Bounds().Width() + 1, true).c_str());
}

bool FilePanelWindow::DescribeEntry(const std::string& name, FilePanelList::Entry* entry)
{
    entry->name = name;
    entry->path = JoinPath(fFolder, name);
    struct stat own;
    // lstat describes the link itself, not its target. An entry that has gone since the folder was
    // listed fails here and is not shown.
    if (lstat(entry->path.c_str(), &own) != 0)
        return false;
    entry->link = S_ISLNK(own.st_mode);
    mode_t kind = own.st_mode;
    if (entry->link) {
        struct stat target;
        // A link whose target cannot be reached gets kind 0, neither folder nor plain file; only
        // B_SYMLINK_NODE can then make it chooseable.
        kind = stat(entry->path.c_str(), &target) == 0 ? target.st_mode : 0;
    }
    entry->folder = S_ISDIR(kind);
    entry->regular = S_ISREG(kind);

    if (fFilter) {
        entry_ref ref(entry->path.c_str());
        BNode node(entry->path.c_str());
        char type[B_MIME_TYPE_LENGTH] = "";
        BNodeInfo info(&node);
        // The node's own type goes first. Failing that, folders and links leading to neither
        // folder nor plain file get fixed types, and the rest are guessed from the name alone,
        // without reading contents.
        if (info.GetType(type) != B_OK) {
            std::string guess = entry->folder ? "inode/directory"
                : entry->link && !entry->regular ? "inode/symlink"
                                                 : "";
            if (guess.empty()) {
                gchar* guessed = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
                guess = guessed ? guessed : "application/octet-stream";
                g_free(guessed);
            }
            snprintf(type, sizeof(type), "%s", guess.c_str());
        }
        // The filter gets the entry's own stat, so for a link it sees the link and not what it
        // leads to. A refused entry is left out of the list altogether.
        if (!fFilter->Filter(&ref, &node, &own, type))
            return false;
    }

    if (fMode == B_SAVE_PANEL) {
        // Nothing in the list is the answer when saving. Plain files can still be selected, to
        // lend their name to the field.
        entry->chooseable = false;
        entry->selectable = entry->folder || entry->regular;
    } else {
        entry->chooseable = (entry->folder && (fFlavors & B_DIRECTORY_NODE))
            || (entry->regular && (fFlavors & B_FILE_NODE))
            || (entry->link && (fFlavors & B_SYMLINK_NODE));
        // Folders can always be selected, so that they can be opened. In a panel for files only, a
        // selected folder is not chooseable and leaves the default button disabled.
        entry->selectable = entry->folder || entry->chooseable;
    }
    return true;
}

void FilePanelWindow::Reload()
{
    BDirectory folder;
    fFolderStatus = folder.SetTo(fFolder.c_str());
    struct stat st;
    // Asked apart from opening it: a folder that cannot be listed may still exist, and it can then
    // be saved into or chosen itself.
    fFolderExists = stat(fFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::vector<FilePanelList::Entry> folders, files;
    if (fFolderStatus == B_OK) {
        // The listing comes sorted by name in byte order; folders go first, each group keeping
        // that order.
        BEntry entry;
        char name[B_FILE_NAME_LENGTH];
        while (folder.GetNextEntry(&entry) == B_OK) {
            // Names that start with a dot are hidden, and the filter is never asked about them.
            if (entry.GetName(name) != B_OK || name[0] == '.')
                continue;
            FilePanelList::Entry described;
            if (DescribeEntry(name, &described))
                (described.folder ? folders : files).push_back(std::move(described));
        }
    }
    for (FilePanelList::Entry& entry : files)
        folders.push_back(std::move(entry));
    // Must come before the updates below: it clears the selection and sets the rows that the
    // status line and the default button are worked out from.
    fList->SetEntries(std::move(folders));
    fUp->SetEnabled(fFolder != "/");
    ShowPath();
    UpdateStatus();
    UpdateDefaultButton();
}

void FilePanelWindow::UpdateStatus()
{
    if (fFolderStatus != B_OK) {
        // A long path gives way at its start, so the reason at the end stays readable; the
        // path line above shows the rest.
        std::string reason = fTexts.reason ? fTexts.reason(fFolderStatus)
                                           : strerror_status(fFolderStatus);
        std::string text = fill_in(fill_in(fTexts.cannotRead, "path", fFolder), "reason", reason);
        BFont font;
        fStatus->GetFont(&font);
        fStatus->SetText(fit_text(font, text, fStatus->Bounds().Width() + 1, true).c_str());
        return;
    }
    size_t folders = 0, others = 0;
    // Whatever is not a folder counts as a file, broken links too. One folder and three others
    // read "1 folder, 3 files" with the default texts.
    for (const FilePanelList::Entry& entry : fList->Entries())
        (entry.folder ? folders : others)++;
    auto count = [](size_t n, const std::string& one, const std::string& many) {
        return fill_in(n == 1 ? one : many, "n", std::to_string(n));
    };
    std::string text;
    if (folders)
        text = count(folders, fTexts.oneFolder, fTexts.folders);
    if (others)
        text += (text.empty() ? "" : ", ") + count(others, fTexts.oneFile, fTexts.files);
    fStatus->SetText(text.empty() ? fTexts.noEntries.c_str() : text.c_str());
}

void FilePanelWindow::UpdateDefaultButton()
{
    bool enabled;
    if (fMode == B_SAVE_PANEL) {
        enabled = fFolderExists && fName && fName->Text()[0] != 0;
    } else {
        std::vector<int32> chosen = fList->Selection();
        if (chosen.empty()) {
            // With nothing selected the folder shown is itself the choice, where folders may be
            // chosen.
            enabled = fFolderExists && (fFlavors & B_DIRECTORY_NODE);
        } else {
            // A single row that cannot be chosen disables the button for the whole selection.
            enabled = std::all_of(chosen.begin(), chosen.end(), [&](int32 index) {
                return fList->Entries()[size_t(index)].chooseable;
            });
        }
    }
    fDefault->SetEnabled(enabled);
}

void FilePanelWindow::Confirm()
{
    // A double click or a name change still waiting in the queue can get here before the button
    // has caught up, so its state is worked out anew and then decides.
    UpdateDefaultButton();
    if (!fDefault->IsEnabled())
        return;
    BMessage message(fMode == B_SAVE_PANEL ? uint32(B_SAVE_REQUESTED) : uint32(B_REFS_RECEIVED));
    // The program's message replaces the standard one, `what` included. A fresh copy is filled
    // each time, so refs from an earlier choice do not pile up in fMessage.
    if (fMessage)
        message = *fMessage;
    if (fMode == B_SAVE_PANEL) {
        entry_ref folder(fFolder.c_str());
        message.AddRef("directory", &folder);
        message.AddString("name", fName->Text());
    } else {
        std::vector<entry_ref> refs = SelectedRefs();
        // The button lets an empty selection through only where folders can be chosen, so the
        // folder shown is sent as the one ref.
        if (refs.empty())
            refs.emplace_back(fFolder.c_str());
        for (const entry_ref& ref : refs)
            message.AddRef("refs", &ref);
    }
    // The application is looked up now, not when the panel was made: it may have come later.
    BMessenger target = fTarget == BMessenger() ? be_app_messenger : fTarget;
    if (fOwner)
        fOwner->SendMessage(&target, &message);
    // Hidden after sending, so the owner handles the choice before it hears that the panel was
    // hidden.
    if (fHideWhenDone)
        HidePanel();
}

} // namespace platform
