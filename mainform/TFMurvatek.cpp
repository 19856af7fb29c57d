// The main window: its layout (_formInit), its behaviour (the handlers), the language switch,
// and the window's own steps of a generation run.
//
// _formInit follows one recipe for every control (add it to its parent, make it visible, give it
// the window's flags, colours and font, then its state and its handlers); the two banner texts
// and the progress view are made apart, as their own kinds. What the window says of a run is made
// in TRunMessages, in both languages, from the run's report.
#include "mainform/TFMurvatek.h"

#include "mainform/TRunMessages.h"

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "platform/tracker/BFilePanel.h"
#include "platform/translation/BTranslationUtils.h"
#include "progress/ProgressBar.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

BBitmap* Ikon = nullptr;
BBitmap* Ikon1 = nullptr;
BBitmap* Ikon2 = nullptr;

const char* const kDefaultHomePage = "https://korvanta.example/";

namespace {

constexpr uint32 kDataMessage = 'DATA';
constexpr rgb_color kPanelGrey = {216, 216, 216, 255};
constexpr rgb_color kBlack = {0, 0, 0, 0};
constexpr rgb_color kBanner = {51, 102, 152, 255};
constexpr rgb_color kBannerText = {248, 248, 248, 255};
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kBoxFlags = B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

// The folder a name lies in under the user's home folder.
BString home_path(const char* leaf)
{
    BPath home;
    find_directory(B_USER_DIRECTORY, &home);
    BString path = home.Path() ? home.Path() : "";
    path << "/" << leaf;
    return path;
}

// One label set: the twelve controls' labels in the order both switches set them.
struct LabelSet {
    const char* source;
    const char* target;
    const char* index;
    const char* icons;
    const char* trackerIcons;
    const char* mini;
    const char* normal;
    const char* title;
    const char* color;
    const char* image;
    const char* absolute;
    const char* go;
};

constexpr LabelSet kHungarian = {"Útvonal", "Célmappa", "Index-fájl", "Ikon használata",
                                 "Navigátor ikon", "Mini ikon", "Normál ikon", "Oldal címe",
                                 "Háttérszín használata", "Háttérkép",
                                 "Abszolút útvonal használata", "Mehet!"};
constexpr LabelSet kEnglish = {"Source dir", "Target dir", "Index-file", "Use icon",
                               "Tracker icon", "Mini icon", "Normal icon", "Page title",
                               "Use background color", "Background", "Use absolute path", "Go!"};

void set_labels(TTFMurvatek* form, const LabelSet& set)
{
    form->TextControl1->SetLabel(set.source);
    form->TextControl2->SetLabel(set.target);
    form->TextControl3->SetLabel(set.index);
    form->CheckBox4->SetLabel(set.icons);
    form->CheckBox5->SetLabel(set.trackerIcons);
    form->RadioButton1->SetLabel(set.mini);
    form->RadioButton2->SetLabel(set.normal);
    form->TextControl6->SetLabel(set.title);
    form->CheckBox1->SetLabel(set.color);
    form->CheckBox3->SetLabel(set.image);
    form->CheckBox2->SetLabel(set.absolute);
    form->Button1->SetLabel(set.go);
}

// The flag file exists afterwards, with a fresh modification time when it was there already.
void touch_file(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    futimens(fd, nullptr);
    close(fd);
}

// The steps every control of the layout takes after it is made (its kind's own come after).
void place(BView* control, BView* parent, const BFont* font)
{
    parent->AddChild(control);
    SetViewVisible(control, true);
    control->SetFlags(kControlFlags);
    control->SetViewColor(kPanelGrey);
    control->SetHighColor(kBlack);
    control->SetFontSize(10);
    control->SetFont(font, B_FONT_ALL);
}

// A text control's label and text alignments, each set on its own with the window locked.
void align_left(BTextControl* control)
{
    for (int which = 0; which < 2; which++) {
        BWindow* window = control->Window();
        if (!window || !window->Lock())
            continue;
        alignment label, text;
        control->GetAlignment(&label, &text);
        if (which == 0)
            label = B_ALIGN_LEFT;
        else
            text = B_ALIGN_LEFT;
        control->SetAlignment(label, text);
        window->Unlock();
    }
}

// What the folder panels say, in the window's two languages.
platform::FilePanelTexts panel_texts(bool english)
{
    platform::FilePanelTexts texts;
    texts.reason = [english](status_t status) { return std::string(murvatek_reason(status, english)); };
    if (english)
        return texts;
    texts.openTitle = "Megnyitás";
    texts.folderTitle = "Mappa kiválasztása";
    texts.saveTitle = "Mentés";
    texts.up = "Fel";
    texts.open = "Megnyitás";
    texts.save = "Mentés";
    texts.cancel = "Mégse";
    texts.name = "Név:";
    texts.oneFolder = texts.folders = "{n} mappa";
    texts.oneFile = texts.files = "{n} fájl";
    texts.noEntries = "Üres mappa";
    texts.cannotRead = "{path} nem olvasható: {reason}";
    return texts;
}

// Where a panel opens: in the folder its field names (a picture's field: the folder the
// picture is in), else in the folder the last panel showed, else ("") in the home folder.
std::string panel_start(const char* field, bool fieldNamesFile, const std::string& lastUsed)
{
    struct stat info;
    if (field && *field && stat(field, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return field;
        if (fieldNamesFile) {
            BPath folder;
            if (BPath(field).GetParent(&folder) == B_OK && folder.Path())
                return folder.Path();
        }
    }
    if (!lastUsed.empty() && stat(lastUsed.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return lastUsed;
    return "";
}

} // namespace

BString murvatek_language_flag_path()
{
    BPath settings;
    find_directory(B_USER_SETTINGS_DIRECTORY, &settings);
    BString path = settings.Path() ? settings.Path() : "";
    path << "/Murvatek_usa";
    return path;
}

TTFMurvatekView::TTFMurvatekView(TForm* form, const char* name) : TFormView(form, name) {}

TTFMurvatekView::~TTFMurvatekView() = default;

TTFMurvatek::TTFMurvatek()
    : TForm(BRect(15, 35, 500, 300), "Murvatek v1.1", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
            B_NOT_RESIZABLE | B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE | B_NOT_ZOOMABLE,
            B_CURRENT_WORKSPACE, false),
      TSiteGenerator(this)
{
    fFormView = new TTFMurvatekView(this, "TFMurvatekView");
    fFormView->SetViewColor(kPanelGrey);
    fFormView->SetHighColor(kBlack);
    fFormView->SetFont(be_plain_font, B_FONT_ALL);
    fFormView->SetFontSize(10);
    _formInit();
    FormCreate();
    SetDropsInputWhileBusy(true);
    // Typing at once goes to the source, the one field that is open before a source is given.
    TextControl1->MakeFocus(true);
}

TTFMurvatek::~TTFMurvatek()
{
    FormDestroy();
    delete fPanel;
    // The progress view is in no view tree between runs, so nothing else would delete it.
    if (bv && !bv->Parent())
        delete bv;
}

void TTFMurvatek::_formInit()
{
    BView* top = fFormView;
    const BString target = home_path("Murv");

    auto box = [&](BView* parent, BRect frame, const char* name, border_style border) {
        auto* control = new TBox<TTFMurvatek>(this, frame, name, kFollowLeftTop, kBoxFlags,
                                              B_FANCY_BORDER);
        place(control, parent, be_bold_font);
        control->SetLabel("");
        control->SetResizingMode(B_FOLLOW_NONE);
        control->SetBorder(border);
        return control;
    };
    auto text = [&](BView* parent, BRect frame, const char* name, const char* label,
                    const char* initial, bool enabled, float divider) {
        auto* control = new TTextControl<TTFMurvatek>(this, frame, name, label, initial,
                                                      nullptr, kFollowLeftTop, B_WILL_DRAW);
        place(control, parent, be_plain_font);
        control->SetEnabled(enabled);
        control->SetLabel(label);
        control->SetResizingMode(B_FOLLOW_NONE);
        control->SetText(initial);
        align_left(control);
        control->SetDivider(divider);
        return control;
    };
    auto line = [&](BView* parent, BRect frame, const char* name) {
        auto* control = new TStringView<TTFMurvatek>(this, frame, name, "", kFollowLeftTop,
                                                     B_WILL_DRAW);
        place(control, parent, be_plain_font);
        control->SetResizingMode(B_FOLLOW_NONE);
        control->SetText("");
        control->SetAlignment(B_ALIGN_LEFT);
        return control;
    };
    // Check boxes and radio buttons: made alike, disabled until a source is given.
    auto mark = [&](auto* control, BView* parent, const char* label, int32 value) {
        place(control, parent, be_plain_font);
        control->SetEnabled(false);
        control->SetLabel(label);
        control->SetResizingMode(B_FOLLOW_NONE);
        control->SetValue(value);
        return control;
    };
    auto check = [&](BView* parent, BRect frame, const char* name, const char* label,
                     int32 value) {
        return mark(new TCheckBox<TTFMurvatek>(this, frame, name, label, nullptr, B_FOLLOW_NONE,
                                               kControlFlags),
                    parent, label, value);
    };
    auto radio = [&](BView* parent, BRect frame, const char* name, const char* label,
                     int32 value) {
        return mark(new TRadioButton<TTFMurvatek>(this, frame, name, label, nullptr,
                                                  B_FOLLOW_NONE, kControlFlags),
                    parent, label, value);
    };
    auto banner = [&](BView* parent, BRect frame, const char* name, float size,
                      const char* shown) {
        auto* control = new TStringView<TTFMurvatek>(this, frame, name, "", kFollowLeftTop,
                                                     B_WILL_DRAW);
        parent->AddChild(control);
        SetViewVisible(control, true);
        control->SetViewColor(kBanner);
        control->SetLowColor(kBanner);
        control->SetHighColor(kBannerText);
        control->SetFontSize(size);
        control->SetText(shown);
        control->SetAlignment(B_ALIGN_LEFT);
        return control;
    };

    Box1 = box(top, BRect(5, 5, 480, 120), "Box1", B_FANCY_BORDER);
    TextControl1 = text(Box1, BRect(5, 5, 450, 25), "TextControl1", "Útvonal", "", true, 50);
    TextControl2 = text(Box1, BRect(5, 50, 450, 70), "TextControl2", "Célmappa",
                        target.String(), false, 50);
    TextControl3 = text(Box1, BRect(5, 75, 200, 95), "TextControl3", "Index-fájl",
                        "index.html", false, 50);
    TextControl6 = text(Box1, BRect(205, 75, 450, 95), "TextControl6", "Oldal címe", "", false,
                        50);
    Box2 = box(Box1, BRect(455, 10, 465, 20), "Box2", B_FANCY_BORDER);
    Box3 = box(Box1, BRect(455, 55, 465, 65), "Box3", B_FANCY_BORDER);
    StringView4 = line(Box1, BRect(205, 95, 400, 110), "StringView4");
    StringView1 = line(Box1, BRect(5, 25, 200, 40), "StringView1");
    StringView2 = line(Box1, BRect(205, 25, 400, 40), "StringView2");
    StringView3 = line(Box1, BRect(5, 95, 200, 110), "StringView3");
    Box4 = box(top, BRect(5, 125, 275, 260), "Box4", B_FANCY_BORDER);
    CheckBox4 = check(Box4, BRect(5, 5, 100, 25), "CheckBox4", "Ikon használata", 1);
    CheckBox5 = check(Box4, BRect(100, 5, 200, 25), "CheckBox5", "Navigátor ikonok", 1);
    RadioButton1 = radio(Box4, BRect(25, 25, 100, 50), "RadioButton1", "Mini ikon", 1);
    RadioButton2 = radio(Box4, BRect(100, 25, 200, 50), "RadioButton2", "Normál ikon", 0);
    CheckBox1 = check(Box4, BRect(5, 55, 130, 75), "CheckBox1", "Háttérszín használata", 1);
    CheckBox2 = check(Box4, BRect(5, 105, 170, 125), "CheckBox2", "Abszolút útvonal beállítása",
                      0);
    TextControl7 = text(Box4, BRect(130, 55, 185, 75), "TextControl7", "", "#ffffff", false, 0);
    CheckBox3 = check(Box4, BRect(5, 80, 80, 100), "CheckBox3", "Háttérkép", 0);
    TextControl8 = text(Box4, BRect(80, 80, 245, 100), "TextControl8", "", "", false, 0);
    Box10 = box(Box4, BRect(250, 85, 260, 95), "Box10", B_FANCY_BORDER);

    Button1 = new TButton<TTFMurvatek>(this, BRect(325, 145, 440, 170), "Button1", "Mehet",
                                       nullptr, kFollowLeftTop, kControlFlags);
    place(Button1, top, be_plain_font);
    Button1->SetEnabled(false);
    Button1->SetLabel("Mehet");
    Button1->SetResizingMode(B_FOLLOW_NONE);
    Button1->SetDefault(false);

    Box5 = box(top, BRect(280, 180, 480, 260), "Box5", B_NO_BORDER);
    StringView5 = banner(Box5, BRect(5, 5, 185, 35), "StringView5", 24, "M u r v a t e k");
    StringView6 = banner(Box5, BRect(5, 65, 100, 75), "StringView6", 8, "by Korvanta");
    bv = new BarberPoleView(BRect(284, 125, 480, 139), "bv");
    Box11 = box(top, BRect(290, 150, 310, 164), "Box11", B_PLAIN_BORDER);
    Box12 = box(top, BRect(450, 150, 470, 164), "Box12", B_PLAIN_BORDER);

    TextControl1->OnKeyUp = &TTFMurvatek::TextControl1KeyUp;
    TextControl1->OnChanged = &TTFMurvatek::TextControl1Changed;
    TextControl2->OnKeyUp = &TTFMurvatek::TextControl2KeyUp;
    TextControl2->OnChanged = &TTFMurvatek::TextControl2Changed;
    Box2->OnMouseDown = &TTFMurvatek::Box2MouseDown;
    Box3->OnMouseDown = &TTFMurvatek::Box3MouseDown;
    CheckBox4->OnChecked = &TTFMurvatek::CheckBox4Checked;
    CheckBox5->OnChecked = &TTFMurvatek::CheckBox5Checked;
    RadioButton1->OnChecked = &TTFMurvatek::RadioButton1Checked;
    RadioButton2->OnChecked = &TTFMurvatek::RadioButton2Checked;
    CheckBox1->OnChecked = &TTFMurvatek::CheckBox1Checked;
    CheckBox2->OnChecked = &TTFMurvatek::CheckBox2Checked;
    CheckBox3->OnChecked = &TTFMurvatek::CheckBox3Checked;
    Box10->OnMouseDown = &TTFMurvatek::Box10MouseDown;
    Button1->OnInvoked = &TTFMurvatek::Button1Invoked;
    Box5->OnMouseDown = &TTFMurvatek::Box5MouseDown;
    Box11->OnMouseUp = &TTFMurvatek::Box11MouseUp;
    Box12->OnMouseUp = &TTFMurvatek::Box12MouseUp;
    // The logo's words lie over its picture: a click on them is a click on the logo.
    StringView5->OnMouseDown = &TTFMurvatek::Box5MouseDown;
    StringView6->OnMouseDown = &TTFMurvatek::Box5MouseDown;
}

void TTFMurvatek::FormCreate()
{
    // Loaded once for the program, however many windows it makes.
    if (!Ikon)
        Ikon = BTranslationUtils::GetBitmap('TGA ', 1);
    if (!Ikon1)
        Ikon1 = BTranslationUtils::GetBitmap('TGA ', 2);
    if (!Ikon2)
        Ikon2 = BTranslationUtils::GetBitmap('TGA ', 3);
    const BRect flag(0, 0, 21, 15), logo(0, 0, 200, 80);
    Box11->SetDrawingMode(B_OP_OVER);
    Box11->SetViewBitmap(Ikon, flag, flag, kFollowLeftTop, B_TILE_BITMAP);
    Box12->SetDrawingMode(B_OP_OVER);
    Box12->SetViewBitmap(Ikon1, flag, flag, kFollowLeftTop, B_TILE_BITMAP);
    Box5->SetDrawingMode(B_OP_OVER);
    Box5->SetViewBitmap(Ikon2, logo, logo, kFollowLeftTop, B_TILE_BITMAP);

    o1 = 1;
    o2 = 0;
    o3 = 0;
    kikon = true;
    tikon = true;
    mini = true;

    struct stat info;
    if (lstat(murvatek_language_flag_path().String(), &info) == 0)
        usa();

    BDir.CreateDirectory(home_path("Murv").String(), nullptr);
    BDir.CreateDirectory(home_path("Murv/pic").String(), nullptr);
}

void TTFMurvatek::FormDestroy() {}

bool TTFMurvatek::QuitRequested()
{
    // The panel goes before the application hears that the window closes: the application's
    // end quits every window that is left, and the panel's must not be quit from two threads
    // at once.
    delete fPanel;
    fPanel = nullptr;
    return TForm::QuitRequested();
}

void TTFMurvatek::MessageReceived(BMessage* message)
{
    message->PrintToStream();
    if (message->what != kDataMessage) {
        TForm::MessageReceived(message);
        return;
    }
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK)
        return;
    // A drop from another program goes to the field it landed on; a panel's pick to the field
    // of the panel opened last.
    BPoint dropPoint;
    int32 which = message->FindPoint("_drop_point_", &dropPoint) == B_OK ? DropField(message)
                                                                          : mit;
    BEntry entry(ref.path.c_str(), true);
    BPath path;
    entry.GetPath(&path);
    const char* text = path.Path() ? path.Path() : "";
    switch (which) {
    case 1:
        TextControl1->SetText(text);
        fSourceTouched = true;
        EnableInputs();
        break;
    case 2:
        TextControl2->SetText(text);
        break;
    case 5:
        TextControl8->SetText(text);
        break;
    default:
        break;
    }
}

bool TTFMurvatek::AcceptsDrop(const BMessage* drop)
{
    return DropField(drop) != 0;
}

int32 TTFMurvatek::DropField(const BMessage* drop)
{
    // One entry for one field: of several dropped at once none would be the obvious one.
    type_code type;
    int32 count = 0;
    entry_ref ref;
    BPoint where;
    if (drop->GetInfo("refs", &type, &count) != B_OK || count != 1
        || drop->FindRef("refs", &ref) != B_OK || drop->FindPoint("_drop_point_", &where) != B_OK)
        return 0;
    struct stat info;
    if (stat(ref.path.c_str(), &info) != 0)
        return 0;
    // The background picture field takes a file; anywhere else on the window a folder is the
    // source, as the file manager's "Open with" gives it.
    if (TextControl8->Bounds().Contains(TextControl8->ConvertFromScreen(where)))
        return S_ISREG(info.st_mode) ? 5 : 0;
    return S_ISDIR(info.st_mode) ? 1 : 0;
}

void TTFMurvatek::EnableInputs()
{
    Button1->SetEnabled(true);
    TextControl2->SetEnabled(true);
    TextControl3->SetEnabled(true);
    CheckBox4->SetEnabled(true);
    CheckBox5->SetEnabled(true);
    RadioButton1->SetEnabled(true);
    RadioButton2->SetEnabled(true);
    TextControl6->SetEnabled(true);
    TextControl7->SetEnabled(true);
    CheckBox1->SetEnabled(true);
    CheckBox2->SetEnabled(true);
    CheckBox3->SetEnabled(true);
    Button1->SetDefault(true);
}

void TTFMurvatek::TextControl1KeyUp(const char* bytes, int32 numBytes)
{
    if (numBytes != 1 || bytes[0] != B_ENTER)
        fSourceTouched = true;
}

void TTFMurvatek::TextControl1Changed(const char* text)
{
    // The window opens with the keyboard here: an Enter before anything was typed commits
    // an empty field that nobody filled, and must not make Go the default yet.
    if (!fSourceTouched && (!text || !*text))
        return;
    fSourceTouched = true;
    EnableInputs();
}

void TTFMurvatek::TextControl2KeyUp(const char*, int32) {}

void TTFMurvatek::TextControl2Changed(const char*) {}

void TTFMurvatek::OpenPanel(int32 which, uint32 nodeFlavors, const char* defaultLabel)
{
    // The pick goes to the field of the panel opened last (mit), so a second panel must never
    // open over the first: the one showing comes forward instead.
    if (fPanel && fPanel->IsShowing()) {
        if (BWindow* window = fPanel->Window())
            window->Activate();
        return;
    }
    mit = which;
    std::string lastUsed;
    if (fPanel) {
        entry_ref shown;
        fPanel->GetPanelDirectory(&shown);
        lastUsed = shown.path;
    }
    BTextControl* field = which == 1 ? TextControl1 : which == 2 ? TextControl2 : TextControl8;
    std::string start = panel_start(field->Text(), which == 5, lastUsed);
    entry_ref startRef(start.c_str());
    delete fPanel;
    fPanel = new BFilePanel(B_OPEN_PANEL, nullptr, start.empty() ? nullptr : &startRef,
                            nodeFlavors, false, nullptr, nullptr, true, true);
    platform::set_file_panel_texts(fPanel, panel_texts(fEnglish));
    fPanel->SetButtonLabel(B_DEFAULT_BUTTON, defaultLabel);
    if (BWindow* window = fPanel->Window()) {
        window->SetFeel(B_MODAL_SUBSET_WINDOW_FEEL);
        window->AddToSubset(this);
    }
    fPanel->Show();
}

void TTFMurvatek::Box2MouseDown(BPoint)
{
    OpenPanel(1, B_DIRECTORY_NODE, fEnglish ? "Open" : "Megnyitás");
}

void TTFMurvatek::Box3MouseDown(BPoint)
{
    OpenPanel(2, B_DIRECTORY_NODE, fEnglish ? "Save here" : "Mentés ide");
}

void TTFMurvatek::Box10MouseDown(BPoint)
{
    OpenPanel(5, B_FILE_NODE, fEnglish ? "Open" : "Megnyitás");
}

void TTFMurvatek::CheckBox1Checked(bool)
{
    bool wasOn = o1 == 1;
    CheckBox1->SetValue(wasOn ? 0 : 1);
    TextControl7->SetEnabled(!wasOn);
    o1 = wasOn ? 0 : 1;
}

void TTFMurvatek::CheckBox2Checked(bool)
{
    bool wasOn = o2 == 1;
    CheckBox2->SetValue(wasOn ? 0 : 1);
    o2 = wasOn ? 0 : 1;
}

void TTFMurvatek::CheckBox3Checked(bool)
{
    bool wasOn = o3 == 1;
    CheckBox3->SetValue(wasOn ? 0 : 1);
    TextControl8->SetEnabled(!wasOn);
    o3 = wasOn ? 0 : 1;
}

void TTFMurvatek::CheckBox4Checked(bool)
{
    bool wasOn = kikon;
    CheckBox4->SetValue(wasOn ? 0 : 1);
    CheckBox5->SetEnabled(!wasOn);
    RadioButton1->SetEnabled(!wasOn);
    RadioButton2->SetEnabled(!wasOn);
    kikon = !wasOn;
}

void TTFMurvatek::CheckBox5Checked(bool)
{
    bool wasOn = tikon;
    CheckBox5->SetValue(wasOn ? 0 : 1);
    tikon = !wasOn;
}

void TTFMurvatek::RadioButton1Checked(bool)
{
    mini = true;
}

void TTFMurvatek::RadioButton2Checked(bool)
{
    mini = false;
}

void TTFMurvatek::Box5MouseDown(BPoint)
{
    // The address is a setting; it goes to the desktop's opener as its one argument, never
    // through a shell, and the window does not wait for it.
    const char* page = getenv("MURVATEK_HOME_PAGE");
    if (!page || !*page)
        page = kDefaultHomePage;
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(page), nullptr};
    pid_t child;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return;
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

void TTFMurvatek::usa()
{
    set_labels(this, kEnglish);
    fEnglish = true;
    // A new user's settings folder may not exist yet; the choice is remembered all the same.
    BPath settings;
    find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true);
    touch_file(murvatek_language_flag_path().String());
}

void TTFMurvatek::Box12MouseUp(BPoint)
{
    usa();
}

void TTFMurvatek::Box11MouseUp(BPoint)
{
    set_labels(this, kHungarian);
    fEnglish = false;
    unlink(murvatek_language_flag_path().String());
}

void TTFMurvatek::Button1Invoked()
{
    // A run over a source that names no folder it can list would write an empty root page
    // over the site that is there. The generator refuses such a source too; asking first
    // keeps the window from even touching the target.
    BString source = TextControl1->Text();
    status_t status = source.IsEmpty() ? B_ENTRY_NOT_FOUND : source_status(source.String());
    if (status != B_OK) {
        ShowAlert(refusal_text(TRunRefusal::Source, source, status, fEnglish));
        TextControl1->MakeFocus(true);
        return;
    }
    GenerateSite();
}

BString TTFMurvatek::RunInput(TRunInput which)
{
    switch (which) {
    case TRunInput::Source:
        return TextControl1->Text();
    case TRunInput::Target:
        return TextControl2->Text();
    case TRunInput::IndexName:
        return TextControl3->Text();
    case TRunInput::Title:
        return TextControl6->Text();
    case TRunInput::BackgroundColor:
        return TextControl7->Text();
    case TRunInput::BackgroundImage:
        return TextControl8->Text();
    }
    return BString();
}

void TTFMurvatek::RunStarted()
{
    fStopping = false;
    fFormView->AddChild(bv);
}

bool TTFMurvatek::StopRequested()
{
    if (CloseRequestWaiting())
        fStopping = true;
    return fStopping;
}

void TTFMurvatek::EntryDone(const TRunReport&)
{
    Sync();
    Flush();
    UpdateIfNeeded();
}

bool TTFMurvatek::WaitForTarget(const char*)
{
    return false;
}

void TTFMurvatek::RunEnded(const TRunReport& report)
{
    if (report.refusal != TRunRefusal::None) {
        // Nothing was written and the run never started (no progress view to take away).
        // The fields keep what the user typed, Go stays ready, and the focus goes to the
        // field the alert names, so a typo is fixed and run again at once.
        ShowAlert(refusal_text(report.refusal, report.refusedPath, report.refusedStatus,
                               fEnglish));
        (report.refusal == TRunRefusal::Source ? TextControl1 : TextControl2)->MakeFocus(true);
        return;
    }
    // What was clicked or typed since the last entry is dropped too.
    UpdateIfNeeded();
    fFormView->RemoveChild(bv);
    if (fStopping || CloseRequestWaiting()) {
        // The window closes next: no alert would be seen, and one up would keep the close
        // request from it.
        fStopping = false;
        return;
    }
    TextControl1->SetText("");
    Button1->SetEnabled(false);
    Button1->SetDefault(false);
    // A run that lost pages or pictures, or could not read parts of the tree, says so.
    BString text = end_of_run_text(report, fEnglish);
    if (!text.IsEmpty())
        ShowAlert(text);
}

void TTFMurvatek::ShowAlert(const BString& text)
{
    auto* alert = new BAlert("Murvatek", text.String(), "OK", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->SetFeel(B_MODAL_SUBSET_WINDOW_FEEL);
    alert->AddToSubset(this);
    alert->Go(nullptr);
}
