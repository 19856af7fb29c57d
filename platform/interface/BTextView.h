// BTextView: editable text, here one line of it, edited by whole UTF-8 characters.
//
// Keys: typing inserts at the caret (replacing the selection), Backspace and Delete remove the
// character before or after the caret (or the selection), Left, Right, Home and End move it,
// with Shift they extend the selection; with Ctrl, Left and Right move by words and Backspace
// and Delete remove them. Ctrl+A selects all, Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste
// through the desktop's clipboard, Ctrl+Z undoes the last edit (and again, redoes it); a letter
// with Alt is a shortcut, never text. The mouse places the caret and selects by dragging
// (Shift+click extends), a double click selects a word, a triple click the line; what is
// selected becomes the primary selection, which the middle button pastes where it clicks.
// The caret blinks while the window has the keyboard. Offsets are byte offsets, always on
// character boundaries.
#pragma once

#include "platform/interface/BView.h"

#include <string>

class BTextView : public BView {
public:
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
              uint32 flags);
    ~BTextView() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void KeyUp(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void MessageReceived(BMessage* message) override;
    void Pulse() override;
    void WindowActivated(bool active) override;
    void SetFlags(uint32 flags) override;

    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }
    int32 TextLength() const { return int32(fText.size()); }
    void Insert(const char* text);
    void Delete(int32 start, int32 finish);
    void Select(int32 start, int32 finish);
    void SelectAll();
    void GetSelection(int32* start, int32* finish) const;
    void MakeEditable(bool editable = true);
    bool IsEditable() const { return fEditable; }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlign; }
    void SetTextRect(BRect rect);
    BRect TextRect() const { return fTextRect; }

    void Cut();
    void Copy();
    void Paste();

    // Our own: whether the text changed since it was last set or committed.
    bool IsModified() const { return fModified; }
    void SetModified(bool modified) { fModified = modified; }

protected:
    // Called after every change the user makes to the text.
    virtual void TextChanged() {}
    // Called on Enter, and when the view loses the focus after a change.
    virtual void Commit() {}

protected:
    bool NavigableNow() const override;
    BView* FocusShownBy() const override;

private:

    int32 OffsetAt(BPoint where) const;
    float TextX() const;
    void MoveCaret(int32 offset, bool extend);
    // A user's edit: undoable, marks the text modified and tells TextChanged.
    void ReplaceSelection(const std::string& text, bool typing = false);
    void ScrollToCaret();
    int32 PreviousBoundary(int32 offset) const;
    int32 NextBoundary(int32 offset) const;
    bool IsWordAt(int32 offset) const;
    int32 PreviousWordStart(int32 offset) const;
    int32 NextWordEnd(int32 offset) const;
    void SelectWordAt(BPoint where);
    // Before an edit the user makes: what Ctrl+Z brings back. Typing on at the caret adds to
    // the edit before.
    void RememberForUndo(bool typing);
    void DeleteBack(int32 start, bool selection);
    void DeleteOn(int32 end, bool selection);
    void Undo();
    void OfferPrimary();
    void ShowCaret();
    BRect CaretRect() const;

    std::string fText;
    BRect fTextRect;
    int32 fSelStart = 0;
    int32 fSelEnd = 0;
    int32 fAnchor = 0;
    float fScroll = 0;
    alignment fAlign = B_ALIGN_LEFT;
    bool fEditable = true;
    bool fModified = false;
    bool fSelecting = false;
    bool fCaretShown = true;
    bigtime_t fCaretSince = 0;

    // One step of undo: the text and selection before the last edit.
    std::string fUndoText;
    int32 fUndoStart = 0;
    int32 fUndoEnd = 0;
    bool fCanUndo = false;
    bool fTyping = false;
    bool fRemembered = false; // the edit under way was remembered already
};
