// FilePanelWindow: the file panel's window — a path line with a button to the parent folder,
// the folder's list, a status line and the buttons (a save panel also has its name field).
//
// Everything the panel shows lives here and is touched under the window's lock, so the panel's
// owner may call it from its own thread while the user works in the panel's. Escape and the
// close button cancel as the Cancel button does. Whatever size the window is given, it lays
// its views out again; its size limits keep it from becoming smaller than the size at which all
// of them fit.
#pragma once

#include "platform/app/BMessenger.h"
#include "platform/interface/BWindow.h"
#include "platform/tracker/BFilePanel.h"
#include "platform/tracker/FilePanelList.h"
#include "platform/tracker/FilePanelTexts.h"

#include <memory>
#include <string>
#include <vector>

class BButton;
class BStringView;
class BTextControl;

namespace platform {

class FilePanelWindow : public BWindow {
public:
    FilePanelWindow(BFilePanel* owner, file_panel_mode mode, uint32 flavors, bool multiple,
                    bool modal, bool hideWhenDone);

    // The messages of the panel's own buttons.
    enum : uint32 {
        kUpMessage = 'fpUp',
        kCancelMessage = 'fpCn',
        kConfirmMessage = 'fpOk',
        kNameChangedMessage = 'fpNm',
    };

    static constexpr float kWidth = 540;
    static constexpr float kHeight = 380;

    // Closing the window is cancelling: a panel lives until its owner deletes it.
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    void FrameResized(float width, float height) override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // What the list asks of the panel.
    void ListSelectionChanged();
    void ListRowInvoked(int32 index);
    void GoUp();
    bool MultipleSelection() const { return fMultiple; }
    // Enter on a folder the panel cannot choose opens it; on anything else, Enter belongs to
    // the default button.
    bool EnterOpensSelection() const;

    // What the owner asks, with the window locked.
    void SetFolder(const std::string& wanted);
    void Reload();
    const std::string& Folder() const { return fFolder; }
    void SetButtonLabel(file_panel_button which, const char* label);
    void SetTexts(const FilePanelTexts& texts);
    void SetTarget(BMessenger target) { fTarget = target; }
    BMessenger Target() const { return fTarget; }
    void SetMessage(const BMessage* message);
    void SetFilter(BRefFilter* filter) { fFilter = filter; }
    BRefFilter* Filter() const { return fFilter; }
    void SetHideWhenDone(bool hide) { fHideWhenDone = hide; }
    bool HidesWhenDone() const { return fHideWhenDone; }
    void SetSaveText(const char* text);
    void ForgetOwner() { fOwner = nullptr; }
    void HidePanel();
    std::vector<entry_ref> SelectedRefs() const;
    std::vector<FilePanelRow> RowsShown() const;

private:
    bool DescribeEntry(const std::string& name, FilePanelList::Entry* entry);
    void Confirm();
    void UpdateDefaultButton();
    void UpdateStatus();
    void ShowPath();
    // Puts every view in its place for the window's size now.
    void LayOut();
    // The smallest content size at which the buttons, the name field and some rows fit.
    BPoint MinimumSize() const;
    // Tells the window manager that size, so a person cannot drag the panel smaller.
    void KeepMinimumSize();
    std::string Title() const;

    BFilePanel* fOwner;
    file_panel_mode fMode;
    uint32 fFlavors;
    bool fMultiple;
    bool fHideWhenDone;
    BMessenger fTarget;
    std::unique_ptr<BMessage> fMessage;
    BRefFilter* fFilter = nullptr;
    FilePanelTexts fTexts;
    // Labels the owner gave a button, which the texts of a language leave alone.
    bool fOwnLabel[2] = {false, false};

    std::string fFolder;
    status_t fFolderStatus = B_NO_INIT;
    bool fFolderExists = false;

    BView* fBackground;
    BButton* fUp;
    BStringView* fPath;
    FilePanelList* fList;
    BStringView* fStatus;
    BTextControl* fName = nullptr;
    BButton* fCancel;
    BButton* fDefault;
};

} // namespace platform
