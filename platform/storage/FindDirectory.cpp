/*
 * Maps a folder constant to a path taken from the environment, with the password database and then
 * "/" behind it. The path is built in a local string, its missing folders are made if asked, and
 * only then is it handed to the caller's BPath, so an earlier error leaves that object untouched.
 */
#include "platform/storage/FindDirectory.h"

#include "platform/storage/BPath.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string home_folder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    if (home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt)
{
    if (!path)
        return B_BAD_VALUE;
    std::string folder;
    switch (which) {
    case B_USER_DIRECTORY:
        folder = home_folder();
        break;
    case B_USER_SETTINGS_DIRECTORY: {
        // Unset, empty or "conf" all lead to ".config" in the home folder; "/data/conf" is taken
        // as it is.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // The base directory rules ignore a relative value.
        folder = (config && config[0] == '/') ? std::string(config) : home_folder() + "/.config";
        break;
    }
    default:
        return B_BAD_VALUE;
    }
    if (createIt) {
        // Every missing folder on the way, as the base directory rules ask (mode 0700).
        for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            // For "/home/u/.config" this makes "/home", "/home/u", then the whole path, for which
            // slash is npos. The search starts at 1 to skip the root's slash, and EEXIST lets
            // folders already there pass.
            std::string part = folder.substr(0, slash);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return errno_status();
            if (slash == std::string::npos)
                break;
        }
    }
    return path->SetTo(folder.c_str());
}
