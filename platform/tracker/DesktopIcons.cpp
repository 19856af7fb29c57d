#include "platform/tracker/DesktopIcons.h"

#include "platform/interface/BBitmap.h"
#include "platform/storage/NodeIcons.h"
#include "platform/support/SpinningMutex.h"

#include <cairo.h>
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

constexpr const char* kThemes[] = {"Adwaita", "hicolor"};
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};

// Premultiplied ARGB pixels of one icon, row after row.
using Pixels = std::vector<uint32>;

struct IconCache {
    // Guards everything below; never held while the disk is read, so threads looking at files
    // meet here only for a lookup in memory.
    SpinningMutex lock;
    std::vector<std::string> roots;
    bool rootsSet = false;
    // Bumped when the roots change: what was read of the old ones is not used again. Pictures
    // of the old roots are kept (retired), since a thread may still be copying one.
    std::atomic<uint64> generation{0};
    std::list<std::map<std::string, std::vector<uint32>>> retiredIcons;
    std::list<std::map<const std::vector<uint32>*, std::vector<uint8>>> retiredIndexed;
    // Folder -> what it holds, read once: "<root>/<theme>/<N>x<N>" -> its context folders in
    // listing order, "<...>/<context>" -> its regular files. An icon is found by looking its
    // name up in these, not by asking the disk for every place it might be.
    std::map<std::string, std::shared_ptr<const std::vector<std::string>>> folders;
    std::map<std::string, std::shared_ptr<const std::unordered_set<std::string>>> files;
    // "<content type>\n<size>" -> pixels.
    std::map<std::string, Pixels> icons;
    // The keys of icons a thread is looking for now: another thread that needs one of them
    // waits for it (`found`) rather than going through the themes' folders a second time.
    std::set<std::string> sought;
    std::condition_variable_any found;
    // The same, as palette indices: a tree shows the icon of one type thousands of times, and
    // matching each pixel to the palette costs more than copying the row already matched.
    std::map<const Pixels*, std::vector<uint8>> indexed;
    // Asked once; read without the lock by every look after (files are looked at on several
    // threads at once, and most desktops here have no custom icons at all).
    std::atomic<int> ownIconSupport{-1};
};

IconCache& cache()
{
    static IconCache* c = new IconCache;
    return *c;
}

std::vector<std::string> default_roots()
{
    std::vector<std::string> roots;
    roots.push_back(std::string(g_get_user_data_dir()) + "/icons");
    for (const char* const* dir = g_get_system_data_dirs(); *dir; dir++)
        roots.push_back(std::string(*dir) + "/icons");
    return roots;
}

// What the folder at `path` holds: its sub-folders (in listing order) or its regular files,
// links followed. A folder that is missing holds nothing.
void read_folder(const std::string& path, std::vector<std::string>* folders,
                 std::unordered_set<std::string>* files)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return;
    while (struct dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.')
            continue;
        unsigned char type = d->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            type = fstatat(dirfd(dir), d->d_name, &st, 0) != 0 ? DT_UNKNOWN
                   : S_ISDIR(st.st_mode)                     ? DT_DIR
                   : S_ISREG(st.st_mode)                     ? DT_REG
                                                             : DT_UNKNOWN;
        }
        if (folders && type == DT_DIR)
            folders->push_back(d->d_name);
        else if (files && type == DT_REG)
            files->insert(d->d_name);
    }
    closedir(dir);
}

// The listing of a folder, read on the first ask; threads asking at once may both read it,
// and the first to finish is kept.
template <typename Listing>
std::shared_ptr<const Listing>
listing_of(IconCache& c, std::map<std::string, std::shared_ptr<const Listing>>& known,
           const std::string& path)
{
    uint64 generation;
    {
        std::lock_guard<SpinningMutex> guard(c.lock);
        auto it = known.find(path);
        if (it != known.end())
            return it->second;
        generation = c.generation;
    }
    auto listing = std::make_shared<Listing>();
    if constexpr (std::is_same_v<Listing, std::vector<std::string>>)
        read_folder(path, listing.get(), nullptr);
    else
        read_folder(path, nullptr, listing.get());
    std::lock_guard<SpinningMutex> guard(c.lock);
    if (generation != c.generation)
        return listing;
    return known.try_emplace(path, std::move(listing)).first->second;
}

// The PNG that best shows icon `name` at `size` in one theme: the exact size, else the nearest
// larger one (scaled down looks better than scaled up), else the largest smaller one.
std::string find_in_theme(IconCache& c, const std::string& themeDir, const std::string& name,
                          int size)
{
    std::string larger, smaller;
    std::string file = name + ".png";
    for (int s : kSizes) {
        std::string sizeDir = themeDir + "/" + std::to_string(s) + "x" + std::to_string(s);
        for (const std::string& context : *listing_of(c, c.folders, sizeDir)) {
            std::string contextDir = sizeDir + "/" + context;
            if (!listing_of(c, c.files, contextDir)->count(file))
                continue;
            std::string candidate = contextDir + "/" + file;
            if (s == size)
                return candidate;
            if (s > size && larger.empty())
                larger = candidate;
            if (s < size)
                smaller = candidate;
            break;
        }
        if (!larger.empty())
            break;
    }
    return larger.empty() ? smaller : larger;
}

std::string find_icon_file(IconCache& c, const std::vector<std::string>& roots,
                           const std::vector<std::string>& names, int size)
{
    for (const std::string& name : names) {
        for (const std::string& root : roots) {
            for (const char* theme : kThemes) {
                std::string found = find_in_theme(c, root + "/" + theme, name, size);
                if (!found.empty())
                    return found;
            }
        }
    }
    return {};
}

Pixels pixels_of_surface(cairo_surface_t* surface, int size)
{
    Pixels pixels(size_t(size) * size_t(size), 0);
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                            CAIRO_FORMAT_ARGB32, size, size, size * 4);
    cairo_t* cr = cairo_create(target);
    int w = cairo_image_surface_get_width(surface);
    int h = cairo_image_surface_get_height(surface);
    if (w > 0 && h > 0) {
        cairo_scale(cr, double(size) / w, double(size) / h);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    return pixels;
}

Pixels load_png(const std::string& path, int size)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    Pixels pixels;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        pixels = pixels_of_surface(surface, size);
    cairo_surface_destroy(surface);
    return pixels;
}

// Our own generic pictures, for a machine without an icon theme: a folder or a page.
Pixels draw_generic(bool folder, int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    double u = size / 16.0;
    cairo_scale(cr, u, u);
    cairo_set_line_width(cr, 1.0);
    if (folder) {
        cairo_move_to(cr, 1.5, 3.5);
        cairo_line_to(cr, 6, 3.5);
        cairo_line_to(cr, 7.5, 5);
        cairo_line_to(cr, 14.5, 5);
        cairo_line_to(cr, 14.5, 13.5);
        cairo_line_to(cr, 1.5, 13.5);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.38, 0.58, 0.85);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.18, 0.33, 0.55);
        cairo_stroke(cr);
        cairo_rectangle(cr, 1.5, 6.5, 13, 7);
        cairo_set_source_rgb(cr, 0.55, 0.72, 0.93);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.18, 0.33, 0.55);
        cairo_stroke(cr);
    } else {
        cairo_move_to(cr, 3.5, 1.5);
        cairo_line_to(cr, 9.5, 1.5);
        cairo_line_to(cr, 12.5, 4.5);
        cairo_line_to(cr, 12.5, 14.5);
        cairo_line_to(cr, 3.5, 14.5);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
        cairo_stroke(cr);
        cairo_move_to(cr, 9.5, 1.5);
        cairo_line_to(cr, 9.5, 4.5);
        cairo_line_to(cr, 12.5, 4.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.65, 0.65, 0.65);
        for (double y = 7; y <= 12; y += 2.5) {
            cairo_move_to(cr, 5, y);
            cairo_line_to(cr, 11, y);
        }
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Pixels pixels = pixels_of_surface(surface, size);
    cairo_surface_destroy(surface);
    return pixels;
}

std::vector<std::string> icon_names(const std::string& contentType)
{
    std::vector<std::string> names;
    GIcon* icon = g_content_type_get_icon(contentType.c_str());
    if (icon && G_IS_THEMED_ICON(icon)) {
        for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; n++)
            names.emplace_back(*n);
    }
    if (icon)
        g_object_unref(icon);
    if (gchar* generic = g_content_type_get_generic_icon_name(contentType.c_str())) {
        names.emplace_back(generic);
        g_free(generic);
    }
    names.emplace_back(contentType == "inode/directory" ? "folder" : "text-x-generic");
    return names;
}

// The pixels of the icon for a content type; the caller holds `lock`, which is left while
// the theme is searched and the picture read.
const Pixels& icon_for_type(IconCache& c, std::unique_lock<SpinningMutex>& lock,
                            const std::string& contentType, int size)
{
    std::string key = contentType + "\n" + std::to_string(size);
    auto it = c.icons.find(key);
    // Threads that start on a tree together need the same few icons at once.
    while (it == c.icons.end() && c.sought.count(key) > 0) {
        c.found.wait(lock);
        it = c.icons.find(key);
    }
    if (it != c.icons.end())
        return it->second;
    if (!c.rootsSet) {
        c.roots = default_roots();
        c.rootsSet = true;
    }
    std::vector<std::string> roots = c.roots;
    uint64 generation = c.generation;
    c.sought.insert(key);
    lock.unlock();
    Pixels pixels;
    try {
        std::string file = find_icon_file(c, roots, icon_names(contentType), size);
        if (!file.empty())
            pixels = load_png(file, size);
        if (pixels.empty())
            pixels = draw_generic(contentType == "inode/directory", size);
    } catch (...) {
        lock.lock();
        c.sought.erase(key);
        c.found.notify_all();
        throw;
    }
    lock.lock();
    c.sought.erase(key);
    c.found.notify_all();
    // Other roots were set meanwhile: the icon is looked for again, in them.
    if (generation != c.generation)
        return icon_for_type(c, lock, contentType, size);
    return c.icons.try_emplace(key, std::move(pixels)).first->second;
}

void fill_bitmap(const Pixels& pixels, int size, BBitmap* bitmap)
{
    color_space space = bitmap->ColorSpace();
    for (int y = 0; y < size; y++) {
        uint8* row = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
        for (int x = 0; x < size; x++) {
            uint32 p = pixels[size_t(y) * size_t(size) + size_t(x)];
            uint8 a = uint8(p >> 24), r = uint8(p >> 16), g = uint8(p >> 8), b = uint8(p);
            if (space == B_CMAP8) {
                // Laid on white: a palette has only one transparent index, not partial alpha.
                row[x] = a == 0 ? B_TRANSPARENT_MAGIC_CMAP8
                                : index_for_color(uint8(r + 255 - a), uint8(g + 255 - a),
                                                  uint8(b + 255 - a));
            } else if (space == B_RGBA32) {
                auto un = [a](uint8 v) { return a ? uint8((v * 255 + a / 2) / a) : uint8(0); };
                row[x * 4] = un(b), row[x * 4 + 1] = un(g), row[x * 4 + 2] = un(r);
                row[x * 4 + 3] = a;
            } else {
                row[x * 4] = uint8(b + 255 - a), row[x * 4 + 1] = uint8(g + 255 - a);
                row[x * 4 + 2] = uint8(r + 255 - a), row[x * 4 + 3] = 255;
            }
        }
    }
}

bool usable_bitmap(const BBitmap* bitmap, int32 size)
{
    if (!bitmap || bitmap->InitCheck() != B_OK || bitmap->Width() != size ||
        bitmap->Height() != size)
        return false;
    color_space space = bitmap->ColorSpace();
    return space == B_CMAP8 || space == B_RGB32 || space == B_RGBA32;
}

std::string content_type(const char* path, mode_t mode, const char* mimeType)
{
    if (S_ISDIR(mode))
        return "inode/directory";
    if (mimeType && *mimeType)
        return mimeType;
    if (!S_ISREG(mode))
        return "application/octet-stream";
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // GIO guesses under a lock of its own that sleeps at once when taken: threads meet at
    // this one before it.
    static SpinningMutex guessing;
    gchar* guess;
    {
        std::lock_guard<SpinningMutex> held(guessing);
        guess = g_content_type_guess(name, nullptr, 0, nullptr);
    }
    std::string type = guess ? guess : "application/octet-stream";
    g_free(guess);
    return type;
}

} // namespace

status_t GetDesktopIcon(const char* path, mode_t mode, const char* mimeType, int32 size,
                        BBitmap* bitmap)
{
    if (!path || !usable_bitmap(bitmap, size) || (size != 16 && size != 32))
        return B_BAD_VALUE;
    if (S_ISLNK(mode)) {
        struct stat st;
        if (stat(path, &st) == 0)
            mode = st.st_mode;
    }
    std::string type = content_type(path, mode, mimeType);
    IconCache& c = cache();
    // Each thread remembers where the pictures it used lie, so a tree of files of a few types
    // takes the lock only for the first of each type: pictures never change once made.
    struct Known {
        uint64 generation = 0;
        const Pixels* pixels = nullptr;
        const std::vector<uint8>* indices = nullptr;
    };
    thread_local std::unordered_map<std::string, Known> known[2]; // 16 and 32 pixels
    std::unordered_map<std::string, Known>& ofSize = known[size == 32 ? 1 : 0];
    uint64 generation = c.generation.load(std::memory_order_acquire);
    auto found = ofSize.find(type);
    Known& mine = found != ofSize.end() ? found->second : ofSize[type];
    bool indexed = bitmap->ColorSpace() == B_CMAP8;
    if (mine.generation != generation || !mine.pixels || (indexed && !mine.indices)) {
        std::unique_lock<SpinningMutex> lock(c.lock);
        const Pixels& pixels = icon_for_type(c, lock, type, size);
        mine = Known{c.generation.load(std::memory_order_relaxed), &pixels, nullptr};
        if (indexed) {
            auto [it, added] = c.indexed.try_emplace(&pixels);
            std::vector<uint8>& indices = it->second;
            if (added) {
                BBitmap matched(BRect(0, 0, float(size - 1), float(size - 1)), B_CMAP8);
                fill_bitmap(pixels, size, &matched);
                indices.resize(size_t(size) * size_t(size));
                for (int y = 0; y < size; y++) {
                    const uint8* row = static_cast<const uint8*>(matched.Bits()) +
                                       size_t(y) * size_t(matched.BytesPerRow());
                    std::memcpy(indices.data() + size_t(y) * size_t(size), row, size_t(size));
                }
            }
            mine.indices = &indices;
        }
    }
    if (!indexed) {
        fill_bitmap(*mine.pixels, size, bitmap);
        return B_OK;
    }
    for (int y = 0; y < size; y++) {
        uint8* row = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
        std::memcpy(row, mine.indices->data() + size_t(y) * size_t(size), size_t(size));
    }
    return B_OK;
}

status_t GetOwnIcon(const char* path, int32 size, BBitmap* bitmap)
{
    if (!path || !usable_bitmap(bitmap, size))
        return B_BAD_VALUE;
    IconCache& c = cache();
    // Custom icons live in GIO's metadata store, which only a desktop's GIO modules provide;
    // without them asking costs a lookup per file for nothing.
    if (c.ownIconSupport.load(std::memory_order_acquire) < 0) {
        std::lock_guard<SpinningMutex> lock(c.lock);
        if (c.ownIconSupport.load(std::memory_order_relaxed) < 0) {
            GFile* home = g_file_new_for_path(g_get_home_dir());
            GFileAttributeInfoList* spaces = g_file_query_writable_namespaces(home, nullptr, nullptr);
            int support = 0;
            for (int i = 0; spaces && i < spaces->n_infos; i++) {
                if (std::strcmp(spaces->infos[i].name, "metadata") == 0)
                    support = 1;
            }
            if (spaces)
                g_file_attribute_info_list_unref(spaces);
            g_object_unref(home);
            c.ownIconSupport.store(support, std::memory_order_release);
        }
    }
    if (c.ownIconSupport.load(std::memory_order_acquire) == 0)
        return B_ENTRY_NOT_FOUND;
    GFile* file = g_file_new_for_path(path);
    GFileInfo* info = g_file_query_info(file, "metadata::custom-icon", G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    status_t status = B_ENTRY_NOT_FOUND;
    if (info) {
        const char* uri = g_file_info_get_attribute_string(info, "metadata::custom-icon");
        if (uri) {
            GFile* iconFile = g_file_new_for_uri(uri);
            if (char* iconPath = g_file_get_path(iconFile)) {
                Pixels pixels = load_png(iconPath, size);
                if (!pixels.empty()) {
                    fill_bitmap(pixels, size, bitmap);
                    status = B_OK;
                }
                g_free(iconPath);
            }
            g_object_unref(iconFile);
        }
        g_object_unref(info);
    }
    g_object_unref(file);
    return status;
}

void SetIconThemeRoots(const char* const* roots)
{
    IconCache& c = cache();
    std::lock_guard<SpinningMutex> lock(c.lock);
    c.roots.clear();
    for (; roots && *roots; roots++)
        c.roots.emplace_back(*roots);
    c.rootsSet = roots != nullptr;
    c.generation++;
    c.folders.clear();
    c.files.clear();
    c.retiredIndexed.push_back(std::move(c.indexed));
    c.retiredIcons.push_back(std::move(c.icons));
    c.indexed.clear();
    c.icons.clear();
}

} // namespace platform

// BNodeInfo asks for icons through storage's lookups; these are they from before main on.
// CMakeLists.txt names the flag, so the linker keeps this file in every program of the layer
// though no code calls into it by name.
extern "C" {
extern const bool murvatek_desktop_icons_installed;
const bool murvatek_desktop_icons_installed = [] {
    platform::set_node_icon_lookups(
        platform::NodeIconLookups{&platform::GetDesktopIcon, &platform::GetOwnIcon});
    return true;
}();
}
