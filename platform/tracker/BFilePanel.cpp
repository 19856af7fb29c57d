// The file panel's window, and the panel object that owns it.
//
// Everything the panel shows lives in its window and is touched under the window's lock, so the
// owner may call the panel from its own thread while the user works in the panel's. The window
// holds a path line with a button to the parent folder, the folder's list, a status line and the
// buttons (a save panel also has its name field). The list is a view of our own — rows of an
// icon and a name, a selection, a scroll bar beside the rows — since the interface kit has no
// list or scroll views. Icons are looked up when a row is first drawn, so a large folder costs
// only the rows that are seen.
#include "platform/tracker/BFilePanel.h"

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/PathText.h"
#include "platform/storage/StorageDefs.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace platform {
namespace {

constexpr float kWindowWidth = 540;
constexpr float kWindowHeight = 380;
constexpr float kMargin = 10;
constexpr float kSpacing = 10;
constexpr float kButtonHeight = 26;
constexpr float kMinButtonWidth = 86;
constexpr float kButtonPadding = 24;
constexpr float kRowHeight = 20;
constexpr float kIconSize = 16;
constexpr float kScrollBarWidth = 15;
constexpr float kMinThumb = 20;

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kText = {0, 0, 0, 255};
constexpr rgb_color kGreyText = {140, 140, 140, 255};
constexpr rgb_color kListFrame = {120, 120, 120, 255};
constexpr rgb_color kFocusFrame = {0, 90, 190, 255};
constexpr rgb_color kSelection = {160, 196, 236, 255};
constexpr rgb_color kTrack = {236, 236, 236, 255};
constexpr rgb_color kShadow = {152, 152, 152, 255};
constexpr rgb_color kThumb = {205, 205, 205, 255};

enum : uint32 {
    kUpMessage = 'fpUp',
    kCancelMessage = 'fpCn',
    kConfirmMessage = 'fpOk',
    kNameChangedMessage = 'fpNm',
};

// Where each UTF-8 character of `text` starts, so that a cut never splits one.
std::vector<size_t> character_starts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++) {
        if ((uint8(text[i]) & 0xc0) != 0x80)
            starts.push_back(i);
    }
    return starts;
}

// The text, cut with an ellipsis so that it fits `width`: at its end, or at its start for a
// path, whose last folders matter most.
std::string fit_text(const BFont& font, const std::string& text, float width, bool keepEnd)
{
    if (font.StringWidth(text.c_str()) <= width)
        return text;
    static const std::string kEllipsis = "\xe2\x80\xa6";
    std::vector<size_t> starts = character_starts(text);
    // The most characters that fit, found by halving: widths grow with every character kept.
    size_t low = 0, high = starts.size();
    auto candidate = [&](size_t keep) {
        if (keepEnd) {
            size_t from = keep == 0 ? text.size() : starts[starts.size() - keep];
            return kEllipsis + text.substr(from);
        }
        size_t to = keep == starts.size() ? text.size() : starts[keep];
        return text.substr(0, to) + kEllipsis;
    };
    while (low < high) {
        size_t middle = (low + high + 1) / 2;
        if (font.StringWidth(candidate(middle).c_str()) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return candidate(low);
}

float baseline_in(const BFont& font, float top, float height)
{
    font_height h;
    font.GetHeight(&h);
    return std::floor(top + (height - (h.ascent + h.descent)) / 2 + h.ascent + 0.5f);
}

struct Row {
    std::string name;
    std::string path;
    bool folder = false;  // a folder, or a link to one
    bool regular = false; // a plain file, or a link to one
    bool link = false;
    bool selectable = false;
    bool chooseable = false;
    std::unique_ptr<BBitmap> icon;
    bool iconLooked = false;
};

} // namespace

class FilePanelWindow;

namespace {

// The folder's entries: a frame, rows under it, and a scroll bar on the right edge.
class PanelList : public BView {
public:
    PanelList(BRect frame, FilePanelWindow* panel)
        : BView(frame, "list", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS),
          fPanel(panel)
    {
        SetViewColor(kWhite);
    }

    void SetRows(std::vector<Row> rows)
    {
        fRows = std::move(rows);
        fSelected.assign(fRows.size(), false);
        fAnchor = -1;
        fCursor = -1;
        fScroll = 0;
        fDragging = false;
        Invalidate();
    }

    const std::vector<Row>& Rows() const { return fRows; }
    bool IsSelected(int32 index) const { return fSelected[size_t(index)]; }

    std::vector<int32> Selection() const
    {
        std::vector<int32> chosen;
        for (size_t i = 0; i < fSelected.size(); i++) {
            if (fSelected[i])
                chosen.push_back(int32(i));
        }
        return chosen;
    }

    // The row's rectangle in the view, where it is drawn now.
    BRect RowFrame(int32 index) const
    {
        BRect area = RowArea();
        float top = area.top + float(index) * kRowHeight - fScroll;
        return BRect(area.left, top, area.right, top + kRowHeight - 1);
    }

    void Draw(BRect) override
    {
        BRect area = RowArea();
        SetHighColor(kWhite);
        FillRect(area);
        BFont font;
        GetFont(&font);
        if (!fRows.empty()) {
            int32 first = std::max<int32>(0, int32(fScroll / kRowHeight));
            int32 last = std::min<int32>(int32(fRows.size()) - 1,
                                         int32((fScroll + area.Height()) / kRowHeight));
            for (int32 i = first; i <= last; i++)
                DrawRow(i, font);
        }
        // Rows cut at the edges spill onto the frame and the bar; both are drawn over them.
        DrawScrollBar();
        SetHighColor(IsFocus() ? kFocusFrame : kListFrame);
        StrokeRect(Bounds());
    }

    void MakeFocus(bool focus) override
    {
        BView::MakeFocus(focus);
        Invalidate();
    }

    void FrameResized(float, float) override
    {
        ScrollTo(fScroll);
        Invalidate();
    }

    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32, const BMessage*) override
    {
        if (!fDragging)
            return;
        BRect track = TrackRect();
        float thumbHeight = ThumbRect().Height() + 1;
        float travel = track.Height() + 1 - thumbHeight;
        if (travel <= 0)
            return;
        float top = where.y - fDragOffset - track.top;
        ScrollTo(top / travel * MaxScroll());
    }
    void MouseUp(BPoint) override { fDragging = false; }
    void KeyDown(const char* bytes, int32 numBytes) override;
    void KeyUp(const char*, int32) override { fTookEnter = false; }

protected:
    bool HandlesEnter() const override;

private:
    void DrawRow(int32 index, const BFont& font);
    void DrawScrollBar();

    // Inside the frame, left of the scroll bar.
    BRect RowArea() const
    {
        BRect b = Bounds();
        return BRect(b.left + 1, b.top + 1, b.right - kScrollBarWidth, b.bottom - 1);
    }
    BRect TrackRect() const
    {
        BRect b = Bounds();
        return BRect(b.right - kScrollBarWidth + 2, b.top + 1, b.right - 1, b.bottom - 1);
    }
    float ContentHeight() const { return float(fRows.size()) * kRowHeight; }
    float MaxScroll() const
    {
        return std::max(0.0f, ContentHeight() - (RowArea().Height() + 1));
    }
    BRect ThumbRect() const
    {
        BRect track = TrackRect();
        float trackHeight = track.Height() + 1;
        float content = ContentHeight();
        if (content <= RowArea().Height() + 1)
            return BRect();
        float height = std::max(kMinThumb, std::floor(trackHeight * (RowArea().Height() + 1) / content));
        float top = track.top + std::floor((trackHeight - height) * fScroll / MaxScroll());
        return BRect(track.left, top, track.right, top + height - 1);
    }

    void ScrollTo(float offset)
    {
        float clamped = std::clamp(std::round(offset), 0.0f, MaxScroll());
        if (clamped == fScroll)
            return;
        fScroll = clamped;
        Invalidate();
    }

    void ScrollToShow(int32 index)
    {
        float top = float(index) * kRowHeight;
        float visible = RowArea().Height() + 1;
        if (top < fScroll)
            ScrollTo(top);
        else if (top + kRowHeight > fScroll + visible)
            ScrollTo(top + kRowHeight - visible);
    }

    int32 RowAt(BPoint where) const
    {
        BRect area = RowArea();
        if (!area.Contains(where))
            return -1;
        auto index = int32(std::floor((where.y - area.top + fScroll) / kRowHeight));
        return index < int32(fRows.size()) ? index : -1;
    }

    // The nearest selectable row from `from` on in the direction of `step`, or -1.
    int32 SelectableFrom(int32 from, int32 step) const
    {
        for (int32 i = from; i >= 0 && i < int32(fRows.size()); i += step) {
            if (fRows[size_t(i)].selectable)
                return i;
        }
        return -1;
    }

    void SelectOnly(int32 index);
    void ChangeSelection(int32 index, uint32 modifiers);
    void MoveCursor(int32 to, int32 step);
    int32 RowsPerPage() const
    {
        return std::max<int32>(1, int32((RowArea().Height() + 1) / kRowHeight) - 1);
    }

    FilePanelWindow* fPanel;
    std::vector<Row> fRows;
    std::vector<bool> fSelected;
    int32 fAnchor = -1;
    int32 fCursor = -1;
    float fScroll = 0;
    bool fDragging = false;
    float fDragOffset = 0;
    bool fTookEnter = false;
};

} // namespace

class FilePanelWindow : public BWindow {
public:
    FilePanelWindow(BFilePanel* owner, file_panel_mode mode, uint32 flavors, bool multiple,
                    bool modal, bool hideWhenDone);

    // Closing the window is cancelling: a panel lives until its owner deletes it.
    bool QuitRequested() override
    {
        HidePanel();
        return false;
    }

    void MessageReceived(BMessage* message) override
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

    void FrameResized(float, float) override { ShowPath(); }

    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        // The name field tells of its changes by posted messages, which may still wait behind
        // an Enter typed right after them; so the button is brought up to date before every
        // key reaches the field, and the window asks it about Enter only after that.
        if (message->what == B_KEY_DOWN && fName)
            UpdateDefaultButton();
        BWindow::DispatchMessage(message, handler);
    }

    // What the list asks of the panel.
    void ListSelectionChanged()
    {
        if (fMode == B_SAVE_PANEL && fName) {
            std::vector<int32> chosen = fList->Selection();
            if (chosen.size() == 1 && fList->Rows()[size_t(chosen[0])].regular)
                fName->SetText(fList->Rows()[size_t(chosen[0])].name.c_str());
        }
        UpdateDefaultButton();
    }

    void ListRowInvoked(int32 index)
    {
        const Row& row = fList->Rows()[size_t(index)];
        if (row.folder) {
            SetFolder(JoinPath(fFolder, row.name));
            return;
        }
        if (fMode == B_SAVE_PANEL ? row.regular : row.chooseable)
            Confirm();
    }

    void GoUp()
    {
        if (fFolder != "/")
            SetFolder(ParentOf(fFolder));
    }

    bool MultipleSelection() const { return fMultiple; }

    // Enter on a folder the panel cannot choose opens it; on anything else, Enter belongs to
    // the default button.
    bool EnterOpensSelection() const
    {
        std::vector<int32> chosen = fList->Selection();
        if (chosen.size() != 1)
            return false;
        const Row& row = fList->Rows()[size_t(chosen[0])];
        return row.folder && (fMode == B_SAVE_PANEL || !row.chooseable);
    }

    // What the owner asks, with the window locked.
    void SetFolder(const std::string& wanted)
    {
        std::string normalized = NormalizePath(wanted.empty() ? "/" : wanted);
        std::string real = RealPath(normalized);
        fFolder = real.empty() ? ResolveDotDot(normalized) : real;
        Reload();
    }

    void Reload();
    const std::string& Folder() const { return fFolder; }

    void SetButtonLabel(file_panel_button which, const char* label)
    {
        (which == B_DEFAULT_BUTTON ? fDefault : fCancel)->SetLabel(label);
        LayOutButtons();
    }

    void SetTarget(BMessenger target) { fTarget = target; }
    BMessenger Target() const { return fTarget; }
    void SetMessage(const BMessage* message)
    {
        fMessage = message ? std::make_unique<BMessage>(*message) : nullptr;
    }
    void SetFilter(BRefFilter* filter) { fFilter = filter; }
    BRefFilter* Filter() const { return fFilter; }
    void SetHideWhenDone(bool hide) { fHideWhenDone = hide; }
    bool HidesWhenDone() const { return fHideWhenDone; }
    void SetSaveText(const char* text)
    {
        if (fName)
            fName->SetText(text);
        UpdateDefaultButton();
    }
    void ForgetOwner() { fOwner = nullptr; }

    void HidePanel()
    {
        if (IsHidden())
            return;
        Hide();
        if (fOwner)
            fOwner->WasHidden();
    }

    std::vector<entry_ref> SelectedRefs() const
    {
        std::vector<entry_ref> refs;
        for (int32 index : fList->Selection())
            refs.emplace_back(fList->Rows()[size_t(index)].path.c_str());
        return refs;
    }

    std::vector<FilePanelRow> RowsShown() const
    {
        std::vector<FilePanelRow> shown;
        BPoint origin = fList->Frame().LeftTop();
        const std::vector<Row>& rows = fList->Rows();
        for (size_t i = 0; i < rows.size(); i++) {
            FilePanelRow row;
            row.name = rows[i].name;
            row.folder = rows[i].folder;
            row.selectable = rows[i].selectable;
            row.selected = fList->IsSelected(int32(i));
            row.frame = fList->RowFrame(int32(i)).OffsetByCopy(origin.x, origin.y);
            shown.push_back(row);
        }
        return shown;
    }

private:
    bool DescribeEntry(const std::string& name, Row* row);
    void Confirm();
    void UpdateDefaultButton();
    void UpdateStatus();
    void ShowPath();
    void LayOutButtons();

    BFilePanel* fOwner;
    file_panel_mode fMode;
    uint32 fFlavors;
    bool fMultiple;
    bool fHideWhenDone;
    BMessenger fTarget;
    std::unique_ptr<BMessage> fMessage;
    BRefFilter* fFilter = nullptr;

    std::string fFolder;
    status_t fFolderStatus = B_NO_INIT;
    bool fFolderExists = false;

    BView* fBackground;
    BButton* fUp;
    BStringView* fPath;
    PanelList* fList;
    BStringView* fStatus;
    BTextControl* fName = nullptr;
    BButton* fCancel;
    BButton* fDefault;
};

namespace {

const char* title_for(file_panel_mode mode, uint32 flavors)
{
    if (mode == B_SAVE_PANEL)
        return "Save";
    return (flavors & B_FILE_NODE) ? "Open" : "Select a folder";
}

} // namespace

FilePanelWindow::FilePanelWindow(BFilePanel* owner, file_panel_mode mode, uint32 flavors,
                                 bool multiple, bool modal, bool hideWhenDone)
    : BWindow(BRect(120, 100, 120 + kWindowWidth - 1, 100 + kWindowHeight - 1),
              title_for(mode, flavors), B_TITLED_WINDOW_LOOK,
              modal ? B_MODAL_APP_WINDOW_FEEL : B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE),
      fOwner(owner),
      fMode(mode),
      fFlavors(flavors),
      fMultiple(multiple),
      fHideWhenDone(hideWhenDone)
{
    BRect bounds = Bounds();
    fBackground = new BView(bounds, "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    fBackground->SetViewColor(kPanelBackground);
    AddChild(fBackground);

    float right = bounds.right - kMargin;
    fUp = new BButton(BRect(kMargin, kMargin, kMargin + 59, kMargin + kButtonHeight - 1), "up",
                      "\xe2\x86\x91 Up", new BMessage(kUpMessage));
    fBackground->AddChild(fUp);
    fPath = new BStringView(BRect(fUp->Frame().right + kSpacing, kMargin, right,
                                  kMargin + kButtonHeight - 1),
                            "path", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    fBackground->AddChild(fPath);

    float buttonsTop = bounds.bottom - kMargin - kButtonHeight + 1;
    float statusBottom = buttonsTop - 6;
    float statusTop = statusBottom - 17;
    fStatus = new BStringView(BRect(kMargin, statusTop, right, statusBottom), "status", "",
                              B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    fBackground->AddChild(fStatus);

    fList = new PanelList(BRect(kMargin, fUp->Frame().bottom + 8, right, statusTop - 5), this);
    fBackground->AddChild(fList);

    BRect buttonFrame(0, buttonsTop, kMinButtonWidth - 1, buttonsTop + kButtonHeight - 1);
    fCancel = new BButton(buttonFrame, "cancel", "Cancel", new BMessage(kCancelMessage),
                          B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    fDefault = new BButton(buttonFrame, "default", mode == B_SAVE_PANEL ? "Save" : "Open",
                           new BMessage(kConfirmMessage), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    fBackground->AddChild(fCancel);
    fBackground->AddChild(fDefault);
    fDefault->MakeDefault(true);

    if (mode == B_SAVE_PANEL) {
        fName = new BTextControl(BRect(kMargin, buttonsTop + 2, kMargin + 200,
                                       buttonsTop + kButtonHeight - 3),
                                 "name", "Name:", "", nullptr,
                                 B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
        fName->SetModificationMessage(new BMessage(kNameChangedMessage));
        fBackground->AddChild(fName);
    }
    LayOutButtons();
    (fName ? static_cast<BView*>(fName) : fList)->MakeFocus(true);
}

void FilePanelWindow::LayOutButtons()
{
    float right = Bounds().right - kMargin;
    for (BButton* button : {fDefault, fCancel}) {
        float width = std::max(kMinButtonWidth,
                               std::ceil(button->StringWidth(button->Label())) + kButtonPadding);
        button->ResizeTo(width - 1, kButtonHeight - 1);
        button->MoveTo(right - width + 1, button->Frame().top);
        right -= width + kSpacing;
    }
    if (fName)
        fName->ResizeTo(right - fName->Frame().left, fName->Frame().Height());
}

void FilePanelWindow::ShowPath()
{
    BFont font;
    fPath->GetFont(&font);
    fPath->SetText(fit_text(font, fFolder, fPath->Bounds().Width() + 1, true).c_str());
}

bool FilePanelWindow::DescribeEntry(const std::string& name, Row* row)
{
    row->name = name;
    row->path = JoinPath(fFolder, name);
    struct stat own;
    if (lstat(row->path.c_str(), &own) != 0)
        return false;
    row->link = S_ISLNK(own.st_mode);
    mode_t kind = own.st_mode;
    if (row->link) {
        struct stat target;
        kind = stat(row->path.c_str(), &target) == 0 ? target.st_mode : 0;
    }
    row->folder = S_ISDIR(kind);
    row->regular = S_ISREG(kind);

    if (fFilter) {
        entry_ref ref(row->path.c_str());
        BNode node(row->path.c_str());
        char type[B_MIME_TYPE_LENGTH] = "";
        BNodeInfo info(&node);
        if (info.GetType(type) != B_OK) {
            std::string guess = row->folder ? "inode/directory"
                : row->link && !row->regular ? "inode/symlink"
                                             : "";
            if (guess.empty()) {
                gchar* guessed = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
                guess = guessed ? guessed : "application/octet-stream";
                g_free(guessed);
            }
            snprintf(type, sizeof(type), "%s", guess.c_str());
        }
        if (!fFilter->Filter(&ref, &node, &own, type))
            return false;
    }

    if (fMode == B_SAVE_PANEL) {
        row->chooseable = false;
        row->selectable = row->folder || row->regular;
    } else {
        row->chooseable = (row->folder && (fFlavors & B_DIRECTORY_NODE))
            || (row->regular && (fFlavors & B_FILE_NODE))
            || (row->link && (fFlavors & B_SYMLINK_NODE));
        row->selectable = row->folder || row->chooseable;
    }
    return true;
}

void FilePanelWindow::Reload()
{
    BDirectory folder;
    fFolderStatus = folder.SetTo(fFolder.c_str());
    struct stat st;
    fFolderExists = stat(fFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    std::vector<Row> folders, files;
    if (fFolderStatus == B_OK) {
        // The listing comes sorted by name in byte order; folders go first, each group keeping
        // that order.
        BEntry entry;
        char name[B_FILE_NAME_LENGTH];
        while (folder.GetNextEntry(&entry) == B_OK) {
            if (entry.GetName(name) != B_OK || name[0] == '.')
                continue;
            Row row;
            if (DescribeEntry(name, &row))
                (row.folder ? folders : files).push_back(std::move(row));
        }
    }
    for (Row& row : files)
        folders.push_back(std::move(row));
    fList->SetRows(std::move(folders));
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
        std::string text = "Cannot read " + fFolder + ": " + strerror_status(fFolderStatus);
        BFont font;
        fStatus->GetFont(&font);
        fStatus->SetText(fit_text(font, text, fStatus->Bounds().Width() + 1, true).c_str());
        return;
    }
    size_t folders = 0, others = 0;
    for (const Row& row : fList->Rows())
        (row.folder ? folders : others)++;
    auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text;
    if (folders)
        text = count(folders, "folder", "folders");
    if (others)
        text += (text.empty() ? "" : ", ") + count(others, "file", "files");
    fStatus->SetText(text.empty() ? "No entries" : text.c_str());
}

void FilePanelWindow::UpdateDefaultButton()
{
    bool enabled;
    if (fMode == B_SAVE_PANEL) {
        enabled = fFolderExists && fName && fName->Text()[0] != 0;
    } else {
        std::vector<int32> chosen = fList->Selection();
        if (chosen.empty()) {
            enabled = fFolderExists && (fFlavors & B_DIRECTORY_NODE);
        } else {
            enabled = std::all_of(chosen.begin(), chosen.end(), [&](int32 index) {
                return fList->Rows()[size_t(index)].chooseable;
            });
        }
    }
    fDefault->SetEnabled(enabled);
}

void FilePanelWindow::Confirm()
{
    UpdateDefaultButton();
    if (!fDefault->IsEnabled())
        return;
    BMessage message(fMode == B_SAVE_PANEL ? uint32(B_SAVE_REQUESTED) : uint32(B_REFS_RECEIVED));
    if (fMessage)
        message = *fMessage;
    if (fMode == B_SAVE_PANEL) {
        entry_ref folder(fFolder.c_str());
        message.AddRef("directory", &folder);
        message.AddString("name", fName->Text());
    } else {
        std::vector<entry_ref> refs = SelectedRefs();
        if (refs.empty())
            refs.emplace_back(fFolder.c_str());
        for (const entry_ref& ref : refs)
            message.AddRef("refs", &ref);
    }
    // The application is looked up now, not when the panel was made: it may have come later.
    BMessenger target = fTarget == BMessenger() ? be_app_messenger : fTarget;
    if (fOwner)
        fOwner->SendMessage(&target, &message);
    if (fHideWhenDone)
        HidePanel();
}

namespace {

void PanelList::DrawRow(int32 index, const BFont& font)
{
    Row& row = fRows[size_t(index)];
    BRect area = RowArea();
    BRect frame = RowFrame(index);
    if (fSelected[size_t(index)]) {
        SetHighColor(kSelection);
        FillRect(frame & area);
    }
    if (!row.iconLooked) {
        row.iconLooked = true;
        auto icon = std::make_unique<BBitmap>(BRect(0, 0, kIconSize - 1, kIconSize - 1), B_RGBA32);
        BNode node(row.path.c_str());
        BNodeInfo info(&node);
        if (info.GetTrackerIcon(icon.get(), B_MINI_ICON) == B_OK)
            row.icon = std::move(icon);
    }
    float iconTop = frame.top + std::floor((kRowHeight - kIconSize) / 2);
    if (row.icon)
        DrawBitmap(row.icon.get(), BPoint(area.left + 4, iconTop));
    float x = area.left + 4 + kIconSize + 6;
    SetHighColor(row.selectable ? kText : kGreyText);
    SetLowColor(fSelected[size_t(index)] ? kSelection : kWhite);
    std::string label = fit_text(font, row.name, area.right - 4 - x, false);
    DrawString(label.c_str(), BPoint(x, baseline_in(font, frame.top, kRowHeight)));
}

void PanelList::DrawScrollBar()
{
    BRect b = Bounds();
    BRect track = TrackRect();
    SetHighColor(kShadow);
    StrokeLine(BPoint(track.left - 1, b.top), BPoint(track.left - 1, b.bottom));
    SetHighColor(kTrack);
    FillRect(track);
    BRect thumb = ThumbRect();
    if (!thumb.IsValid())
        return;
    SetHighColor(kThumb);
    FillRect(thumb);
    SetHighColor(kShadow);
    StrokeRect(thumb);
    SetHighColor(kWhite);
    StrokeLine(BPoint(thumb.left + 1, thumb.top + 1), BPoint(thumb.right - 1, thumb.top + 1));
    StrokeLine(BPoint(thumb.left + 1, thumb.top + 1), BPoint(thumb.left + 1, thumb.bottom - 1));
}

void PanelList::SelectOnly(int32 index)
{
    std::fill(fSelected.begin(), fSelected.end(), false);
    if (index >= 0)
        fSelected[size_t(index)] = true;
    fAnchor = index;
    fCursor = index;
}

// A click: alone it selects the row; with Shift it selects from the anchor to the row, with
// the command key it adds or takes away the row, where the panel lets several be chosen.
void PanelList::ChangeSelection(int32 index, uint32 modifiers)
{
    bool multiple = fPanel->MultipleSelection();
    if (multiple && (modifiers & B_SHIFT_KEY) && fAnchor >= 0) {
        std::fill(fSelected.begin(), fSelected.end(), false);
        int32 from = std::min(fAnchor, index), to = std::max(fAnchor, index);
        for (int32 i = from; i <= to; i++)
            fSelected[size_t(i)] = fRows[size_t(i)].selectable;
        fCursor = index;
    } else if (multiple && (modifiers & B_COMMAND_KEY)) {
        fSelected[size_t(index)] = !fSelected[size_t(index)];
        fAnchor = index;
        fCursor = index;
    } else {
        SelectOnly(index);
    }
    Invalidate();
    fPanel->ListSelectionChanged();
}

void PanelList::MouseDown(BPoint where)
{
    MakeFocus(true);
    int32 clicks = 1;
    int32 modifiers = 0;
    if (BMessage* message = Window()->CurrentMessage()) {
        message->FindInt32("clicks", &clicks);
        message->FindInt32("modifiers", &modifiers);
    }
    BRect track = TrackRect();
    if (where.x >= track.left - 1) {
        BRect thumb = ThumbRect();
        if (!thumb.IsValid())
            return;
        float page = RowArea().Height() + 1 - kRowHeight;
        if (where.y < thumb.top) {
            ScrollTo(fScroll - page);
        } else if (where.y > thumb.bottom) {
            ScrollTo(fScroll + page);
        } else {
            fDragging = true;
            fDragOffset = where.y - thumb.top;
            SetMouseEventMask(B_POINTER_EVENTS);
        }
        return;
    }
    int32 index = RowAt(where);
    if (index < 0 || !fRows[size_t(index)].selectable)
        return;
    ChangeSelection(index, uint32(modifiers));
    if (clicks >= 2)
        fPanel->ListRowInvoked(index);
}

void PanelList::MoveCursor(int32 to, int32 step)
{
    int32 index = SelectableFrom(std::clamp<int32>(to, 0, int32(fRows.size()) - 1), step);
    if (index < 0)
        index = SelectableFrom(std::clamp<int32>(to, 0, int32(fRows.size()) - 1), -step);
    if (index < 0)
        return;
    SelectOnly(index);
    ScrollToShow(index);
    Invalidate();
    fPanel->ListSelectionChanged();
}

void PanelList::KeyDown(const char* bytes, int32 numBytes)
{
    fTookEnter = false;
    if (numBytes != 1)
        return;
    int32 last = int32(fRows.size()) - 1;
    switch (uint8(bytes[0])) {
    case B_BACKSPACE:
    case B_LEFT_ARROW:
        fPanel->GoUp();
        break;
    case B_UP_ARROW:
        MoveCursor(fCursor < 0 ? last : fCursor - 1, -1);
        break;
    case B_DOWN_ARROW:
        MoveCursor(fCursor < 0 ? 0 : fCursor + 1, 1);
        break;
    case B_PAGE_UP:
        MoveCursor(std::max(fCursor, 0) - RowsPerPage(), -1);
        break;
    case B_PAGE_DOWN:
        MoveCursor(std::max(fCursor, 0) + RowsPerPage(), 1);
        break;
    case B_HOME:
        MoveCursor(0, 1);
        break;
    case B_END:
        MoveCursor(last, -1);
        break;
    case B_RIGHT_ARROW:
    case B_ENTER: {
        bool enter = bytes[0] == B_ENTER;
        if (enter && !fPanel->EnterOpensSelection())
            break;
        std::vector<int32> chosen = Selection();
        if (chosen.size() == 1 && fRows[size_t(chosen[0])].folder) {
            // The window asks whether Enter was ours only after this returns, when the folder
            // opened has no selection: remember, or the default button would take it too.
            fTookEnter = enter;
            fPanel->ListRowInvoked(chosen[0]);
        }
        break;
    }
    default:
        break;
    }
}

bool PanelList::HandlesEnter() const
{
    return fTookEnter || fPanel->EnterOpensSelection();
}

} // namespace

} // namespace platform

using platform::FilePanelWindow;

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hideWhenDone)
    : fMode(mode)
{
    fWindow = new FilePanelWindow(this, mode, nodeFlavors == 0 ? B_FILE_NODE : nodeFlavors,
                                  allowMultipleSelection, modal, hideWhenDone);
    fWindowMessenger = BMessenger(nullptr, fWindow);
    if (target)
        fWindow->SetTarget(*target);
    fWindow->SetMessage(message);
    fWindow->SetFilter(filter);
    std::string start;
    if (directory && !directory->path.empty()) {
        start = directory->path;
    } else {
        BPath home;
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
    fWindow->Quit();
    if (ownThread)
        fWindow->Unlock();
}

bool BFilePanel::LockWindow() const
{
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
    if (!fWindow->IsHidden()) {
        UnlockWindow();
        return;
    }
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
    bool showing = !fWindow->IsHidden();
    UnlockWindow();
    return showing;
}

BWindow* BFilePanel::Window() const
{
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
    std::vector<entry_ref> refs = fWindow->SelectedRefs();
    UnlockWindow();
    if (fNextSelected >= int32(refs.size()))
        return B_ENTRY_NOT_FOUND;
    *ref = refs[size_t(fNextSelected++)];
    return B_OK;
}

void BFilePanel::SendMessage(const BMessenger* target, BMessage* message)
{
    if (target && message)
        target->SendMessage(message);
}

void BFilePanel::WasHidden() {}

std::vector<platform::FilePanelRow> platform::file_panel_rows(const BFilePanel* panel)
{
    BWindow* window = panel ? panel->Window() : nullptr;
    if (!window || !window->Lock())
        return {};
    auto rows = static_cast<FilePanelWindow*>(window)->RowsShown();
    window->Unlock();
    return rows;
}
