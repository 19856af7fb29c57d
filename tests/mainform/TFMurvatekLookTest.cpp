// The main window's look on the headless screen: every label, in both languages, shows whole
// inside its own frame with a column of background before the control beside it.
//
// A label's ink is what changes when the labels are taken away; its whole ink is the same text
// drawn alone, unclipped. A label cut by its frame shows less ink than it has.
#include "mainform/TFMurvatek.h"

#include "tests/TestTree.h"
#include "tests/mainform/WindowPicture.h"
#include "tests/mainform/ShownMainWindow.h"

#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BControl.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace hl = platform::headless;

namespace {

// The smallest rectangle around the pixels of `area` that differ between two pictures; an
// invalid rectangle when none do.
BRect changed_in(const Picture& a, const Picture& b, BRect area)
{
    BRect ink;
    for (int y = int(area.top); y <= int(area.bottom); y++) {
        for (int x = int(area.left); x <= int(area.right); x++) {
            if (a.At(x, y) == b.At(x, y))
                continue;
            if (!ink.IsValid())
                ink = BRect(x, y, x, y);
            ink = ink | BRect(x, y, x, y);
        }
    }
    return ink;
}

// The size of the ink of `text` drawn alone, as a label of the style is drawn, on the ground
// the window gives it.
BRect whole_ink(const BFont& font, const char* text, rgb_color color, rgb_color ground)
{
    const int width = 600, height = 80;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    platform::style::FillRect(cr, BRect(0, 0, width - 1, height - 1), ground);
    platform::style::Label(cr, font, text, 20, 50, true, color);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const uint32 groundPixel = (uint32(ground.red) << 16) | (uint32(ground.green) << 8) | ground.blue;
    BRect ink;
    for (int y = 0; y < height; y++) {
        const auto* row = reinterpret_cast<const uint32*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; x++) {
            if ((row[x] & 0xffffff) == groundPixel)
                continue;
            ink = ink.IsValid() ? ink | BRect(x, y, x, y) : BRect(x, y, x, y);
        }
    }
    cairo_surface_destroy(surface);
    return ink;
}

class MainWindowLook : public ShownMainWindow {
protected:
    // A view's rectangle (its own coordinates) in the window's.
    BRect InWindow(BView* view, BRect rect)
    {
        return view->ConvertToScreen(rect).OffsetByCopy(BPoint(0, 0) - fWindow->Frame().LeftTop());
    }
};

// One label: the view that draws it, the text it shows, the rectangle it must stay in (the
// view's own coordinates) and the control beside it, if any.
struct LabelCase {
    BView* view;
    std::string text;
    BRect frame;
    BView* neighbour;   // its frame is the neighbour's edge; null for none
    float neighbourLeft; // or this x in the view's coordinates (a text control's field)
};

TEST_F(MainWindowLook, EveryLabelShowsWholeWithRoomBeforeItsNeighbourInBothLanguages)
{
    TTFMurvatek* w = fWindow;
    auto cases = [&] {
        std::vector<LabelCase> all;
        auto text = [&](BTextControl* control) {
            BRect bounds = control->Bounds();
            all.push_back({control, control->Label(),
                           BRect(0, 0, control->Divider() - 1, bounds.bottom), nullptr,
                           control->Divider()});
        };
        auto control = [&](BControl* view, BView* neighbour) {
            all.push_back({view, view->Label(), view->Bounds(), neighbour, 0});
        };
        auto line = [&](BStringView* view) {
            all.push_back({view, view->Text(), view->Bounds(), nullptr, 0});
        };
        text(w->TextControl1);
        text(w->TextControl2);
        text(w->TextControl3);
        text(w->TextControl6);
        control(w->CheckBox4, w->CheckBox5);
        control(w->CheckBox5, nullptr);
        control(w->RadioButton1, w->RadioButton2);
        control(w->RadioButton2, nullptr);
        control(w->CheckBox1, w->TextControl7);
        control(w->CheckBox3, w->TextControl8);
        control(w->CheckBox2, nullptr);
        control(w->Button1, nullptr);
        line(w->StringView5);
        line(w->StringView6);
        return all;
    };
    // Takes every label away and back, and gives the two pictures.
    auto pictures = [&](Picture* with, Picture* without) {
        *with = take_picture(w, fTree.Path("with.png"));
        fWindow->Lock();
        std::vector<LabelCase> all = cases();
        for (LabelCase& c : all) {
            if (auto* view = dynamic_cast<BControl*>(c.view))
                view->SetLabel("");
            else
                static_cast<BStringView*>(c.view)->SetText("");
        }
        fWindow->Unlock();
        ASSERT_TRUE(hl::Settle(w));
        *without = take_picture(w, fTree.Path("without.png"));
        fWindow->Lock();
        for (LabelCase& c : all) {
            if (auto* view = dynamic_cast<BControl*>(c.view))
                view->SetLabel(c.text.c_str());
            else
                static_cast<BStringView*>(c.view)->SetText(c.text.c_str());
        }
        fWindow->Unlock();
        ASSERT_TRUE(hl::Settle(w));
    };
    auto check = [&](const char* language) {
        Picture with, without;
        pictures(&with, &without);
        ASSERT_EQ(with.width, 486);
        ASSERT_EQ(without.width, with.width);
        fWindow->Lock();
        for (const LabelCase& c : cases()) {
            SCOPED_TRACE(std::string(language) + ": \"" + c.text + "\"");
            BFont font;
            c.view->GetFont(&font);
            auto* control = dynamic_cast<BControl*>(c.view);
            rgb_color color = !control ? c.view->HighColor()
                : control->IsEnabled()  ? platform::style::kText
                                        : platform::style::kDisabledText;
            BRect own = InWindow(c.view, c.frame);
            BRect ink = changed_in(with, without, InWindow(c.view, c.view->Bounds()));
            ASSERT_TRUE(ink.IsValid()) << "the label shows";
            BRect whole = whole_ink(font, c.text.c_str(), color, c.view->ViewColor());
            EXPECT_EQ(ink.Width(), whole.Width()) << "no column cut off";
            EXPECT_EQ(ink.Height(), whole.Height()) << "no row cut off";
            EXPECT_TRUE((own & ink) == ink) << "inside its frame";
            float edge = c.neighbour ? InWindow(c.neighbour, c.neighbour->Bounds()).left
                                     : c.neighbourLeft > 0
                                         ? InWindow(c.view, BRect(c.neighbourLeft, 0, c.neighbourLeft, 0)).left
                                         : -1;
            if (edge >= 0) {
                EXPECT_LT(ink.right, edge - 1) << "a background column before the neighbour";
                for (int y = int(ink.top); y <= int(ink.bottom); y++)
                    EXPECT_EQ(with.At(int(edge) - 1, y), without.At(int(edge) - 1, y));
            }
        }
        fWindow->Unlock();
    };

    check("creation");
    hl::Click(w, InWindow(w->Box12, w->Box12->Bounds()).LeftTop() + BPoint(5, 5));
    ASSERT_TRUE(hl::Settle(w));
    fWindow->Lock();
    ASSERT_STREQ(w->Button1->Label(), "Go!");
    fWindow->Unlock();
    check("English");
    hl::Click(w, InWindow(w->Box11, w->Box11->Bounds()).LeftTop() + BPoint(5, 5));
    ASSERT_TRUE(hl::Settle(w));
    check("Hungarian");
}

} // namespace
