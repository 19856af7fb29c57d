// The user's standard folders.
#pragma once

#include "platform/support/SupportDefs.h"

class BPath;

enum directory_which {
    // $HOME.
    B_USER_DIRECTORY,
    // $XDG_CONFIG_HOME, else ~/.config.
    B_USER_SETTINGS_DIRECTORY,
};

status_t find_directory(directory_which which, BPath* path, bool createIt = false);
