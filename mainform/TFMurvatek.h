// TTFMurvatek: the main window. Every input of a generation run, the Go button, the language
// flags, the logo and the progress view, laid out by _formInit; the behaviour of its handlers;
// and, inherited from TSiteGenerator, the generation run itself, which reads its inputs from the
// window's fields and keeps the window painted while it works.
//
// The keyboard starts in the source field. A run works on the window's thread and keeps the
// window painted; what a person clicks or types meanwhile is dropped, since it was aimed at a
// window that could not act on it, and a close request ends the run at its next entry (each
// page written whole), after which the window closes.
//
// A run never replaces a site with nothing: a source that names no readable folder, a target
// that cannot be written, or one another run is writing into, ends in an alert that names the
// folder and the reason, and nothing is written. The file panels and the alerts are modal for
// the window, one panel at a time, so a pick always lands in the field whose box opened it.
#pragma once

#include "mainform/TRunMessages.h"

#include "form/BaseControls.h"
#include "form/Form.h"
#include "mainform/TSiteGenerator.h"

class BarberPoleView;
class BBitmap;
class BFilePanel;
class TTFMurvatek;

// The pictures of the flags and the logo, loaded once and kept for the life of the program.
extern BBitmap* Ikon;
extern BBitmap* Ikon1;
extern BBitmap* Ikon2;

// The maker's home page, opened by the logo; a setting (MURVATEK_HOME_PAGE) over this default.
extern const char* const kDefaultHomePage;

class TTFMurvatekView : public TFormView {
public:
    TTFMurvatekView(TForm* form, const char* name);
    ~TTFMurvatekView() override;
};

class TTFMurvatek : public TForm, public TSiteGenerator, private TRunHost {
public:
    TTFMurvatek();
    ~TTFMurvatek() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    bool AcceptsDrop(const BMessage* drop) override;

    virtual void FormCreate();
    virtual void FormDestroy();
    virtual void TextControl1KeyUp(const char* bytes, int32 numBytes);
    virtual void TextControl1Changed(const char* text);
    virtual void Box2MouseDown(BPoint where);
    virtual void TextControl2KeyUp(const char* bytes, int32 numBytes);
    virtual void TextControl2Changed(const char* text);
    virtual void Box3MouseDown(BPoint where);
    virtual void Button1Invoked();
    virtual void CheckBox1Checked(bool checked);
    virtual void CheckBox2Checked(bool checked);
    virtual void CheckBox3Checked(bool checked);
    virtual void Box5MouseDown(BPoint where);
    virtual void Box10MouseDown(BPoint where);
    virtual void Box11MouseUp(BPoint where);
    virtual void Box12MouseUp(BPoint where);
    virtual void CheckBox4Checked(bool checked);
    virtual void CheckBox5Checked(bool checked);
    virtual void RadioButton1Checked(bool checked);
    virtual void RadioButton2Checked(bool checked);

    void _formInit();
    void usa();

    TBox<TTFMurvatek>* Box1;
    TTextControl<TTFMurvatek>* TextControl1;
    TBox<TTFMurvatek>* Box2;
    TStringView<TTFMurvatek>* StringView1;
    TStringView<TTFMurvatek>* StringView2;
    TTextControl<TTFMurvatek>* TextControl2;
    TBox<TTFMurvatek>* Box3;
    TStringView<TTFMurvatek>* StringView3;
    TStringView<TTFMurvatek>* StringView4;
    TTextControl<TTFMurvatek>* TextControl3;
    TButton<TTFMurvatek>* Button1;
    TBox<TTFMurvatek>* Box4;
    TBox<TTFMurvatek>* Box5;
    TTextControl<TTFMurvatek>* TextControl6;
    TCheckBox<TTFMurvatek>* CheckBox1;
    TCheckBox<TTFMurvatek>* CheckBox2;
    TCheckBox<TTFMurvatek>* CheckBox3;
    TTextControl<TTFMurvatek>* TextControl7;
    TTextControl<TTFMurvatek>* TextControl8;
    TBox<TTFMurvatek>* Box10;
    TBox<TTFMurvatek>* Box11;
    TBox<TTFMurvatek>* Box12;
    TStringView<TTFMurvatek>* StringView5;
    TStringView<TTFMurvatek>* StringView6;
    TCheckBox<TTFMurvatek>* CheckBox4;
    TCheckBox<TTFMurvatek>* CheckBox5;
    TRadioButton<TTFMurvatek>* RadioButton1;
    TRadioButton<TTFMurvatek>* RadioButton2;
    BarberPoleView* bv;

private:
    // The generator's questions and the window's steps of a run.
    BString RunInput(TRunInput which) override;
    void RunStarted() override;
    void EntryDone(const TRunReport& soFar) override;
    // The window was asked to close while the run works: the run ends at the next entry.
    bool StopRequested() override;
    void RunEnded(const TRunReport& report) override;
    // The window does not wait for another run: it says so and writes nothing.
    bool WaitForTarget(const char* target) override;

    void EnableInputs();
    // The field a drop from another program sets (1 the source, 5 the background picture), or
    // 0 when it sets none.
    int32 DropField(const BMessage* drop);
    void OpenPanel(int32 which, uint32 nodeFlavors, const char* defaultLabel);
    // An alert modal for this window.
    void ShowAlert(const BString& text);

    // The panel opened last; at most one is showing.
    BFilePanel* fPanel = nullptr;
    // The language the labels speak, and so the alerts.
    bool fEnglish = false;
    // The run that works now was asked to stop (the window closes when it has).
    bool fStopping = false;
    // Something was typed into the source field, or a source given, since the window opened.
    bool fSourceTouched = false;
};

// Where the language choice lives: "<settings folder>/Murvatek_usa".
BString murvatek_language_flag_path();
