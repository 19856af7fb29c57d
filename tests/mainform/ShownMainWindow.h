// A main window shown on the headless display, over a home and settings folder of its own: the
// start of the tests that work the window from outside.
#pragma once

#include "mainform/TFMurvatek.h"
#include "tests/TestTree.h"

#include "platform/app/BMessenger.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"
#include "platform/storage/PathText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class ShownMainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        platform::set_back_end(platform::BackEnd::Headless);
        fHome = platform::RealPath(fTree.Root());
        setenv("HOME", fHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", fTree.Folder("config").c_str(), 1);
        fWindow = new TTFMurvatek;
        fMessenger = BMessenger(fWindow);
        fWindow->Show();
        ASSERT_TRUE(platform::headless::WaitForWindow(fWindow));
        ASSERT_TRUE(platform::headless::Settle(fWindow));
    }
    void TearDown() override
    {
        if (fMessenger.IsValid()) {
            fWindow->Lock();
            fWindow->Quit();
        }
        unsetenv("XDG_CONFIG_HOME");
    }

    // The centre of a view, in window coordinates.
    BPoint Centre(BView* view)
    {
        fWindow->Lock();
        BRect bounds = view->Bounds();
        BPoint where = view->ConvertToScreen(BPoint((bounds.left + bounds.right) / 2,
                                                    (bounds.top + bounds.bottom) / 2)) -
                       fWindow->Frame().LeftTop();
        fWindow->Unlock();
        return where;
    }

    TestTree fTree;
    std::string fHome; // the home folder, its real path
    TTFMurvatek* fWindow = nullptr;
    BMessenger fMessenger;
};
