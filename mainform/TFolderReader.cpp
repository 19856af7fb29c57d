// What the walk and the read-ahead read of a folder and its files, by descriptor.
#include "mainform/TFolderReader.h"

#include "mainform/TSiteTarget.h"

#include "platform/interface/BBitmap.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BZipReader.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <mutex>
#include <sstream>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr size_t kDescriptionLength = 1024;

// Joins a folder and a name with exactly one "/".
std::string joined(const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The canonical path of what an open descriptor refers to, as the kernel tells it; "" when it
// cannot (no /proc, or a path longer than the kernel hands out).
std::string path_of_descriptor(int fd)
{
    char link[32];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink(link, buffer, PATH_MAX);
    if (length <= 0 || buffer[0] != '/')
        return std::string();
    return std::string(buffer, size_t(length));
}

// The path a link in `folder` leads to. A link to a sibling (the most common kind) is its
// folder and the target's name, once the target is known to be no link itself; any other is
// opened and the kernel asked where it landed. A link that leads nowhere keeps its own path.
// `entries` is the folder's listing, sorted by name: the kind it gave the target, when it is
// known and no link's, makes a look at the target needless.
std::string resolve_link(int dirfd, const std::string& folder, const std::string& name,
                         const std::vector<TListedEntry>& entries)
{
    char target[PATH_MAX + 1];
    ssize_t length = readlinkat(dirfd, name.c_str(), target, PATH_MAX);
    if (length > 0) {
        std::string_view text(target, size_t(length));
        struct stat st;
        if (text.find('/') == std::string_view::npos && text != "." && text != "..") {
            auto at = std::lower_bound(
                entries.begin(), entries.end(), text,
                [](const TListedEntry& e, std::string_view n) { return e.name < n; });
            mode_t listed = at != entries.end() && at->name == text ? at->kind : 0;
            if ((listed != 0 && listed != S_IFLNK) ||
                (fstatat(dirfd, std::string(text).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 !S_ISLNK(st.st_mode)))
                return joined(folder, std::string(text));
        }
    }
    int fd = openat(dirfd, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        std::string real = path_of_descriptor(fd);
        close(fd);
        if (!real.empty())
            return real;
    }
    return joined(folder, name);
}

} // namespace

namespace {

// The icon of a node that is set (16 or 32 pixels).
BBitmap* node_icon(BNode* node, bool trackerIcon, bool small)
{
    BNodeInfo info;
    if (info.SetTo(node) != B_OK)
        return nullptr;
    int32 side = small ? 16 : 32;
    auto* icon = new BBitmap(BRect(0, 0, float(side - 1), float(side - 1)), B_CMAP8);
    icon_size which = small ? B_MINI_ICON : B_LARGE_ICON;
    // Without an icon the bitmap stays blank, and a blank picture is written.
    if (trackerIcon)
        info.GetTrackerIcon(icon, which);
    else
        info.GetIcon(icon, which);
    return icon;
}

} // namespace

BBitmap* entry_icon(const std::string& path, bool trackerIcon, bool small)
{
    BEntry entry(path.c_str());
    BNode node;
    if (node.SetTo(&entry) != B_OK)
        return nullptr;
    return node_icon(&node, trackerIcon, small);
}

namespace {

status_t encode_picture(BBitmap* bitmap, uint32 format, BMallocIO* out)
{
    BBitmapStream stream(bitmap);
    return BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, out, format);
}

// The icon as a picture of the given format; takes the icon. Most files show one of a few
// icons: each thread encodes an icon once and hands out the same bytes for it after.
std::shared_ptr<const std::vector<uint8>> shared_picture(BBitmap* icon, uint32 format,
                                                         status_t* status)
{
    struct Encoded {
        std::shared_ptr<const std::vector<uint8>> picture;
        status_t status;
    };
    thread_local std::unordered_map<std::string, Encoded> encoded;
    // Icons of their own may differ for every file: the memory stays bounded.
    constexpr size_t kMostIcons = 1024;
    // The key is made in the same place each time: only a new icon's is kept.
    thread_local std::string key;
    key.clear();
    for (int64 part : {int64(format), int64(icon->ColorSpace()), int64(icon->BytesPerRow())}) {
        char number[24]; // any 64-bit number
        auto end = std::to_chars(number, number + sizeof(number), part).ptr;
        key.append(number, size_t(end - number)).append(1, ':');
    }
    key.append(static_cast<const char*>(icon->Bits()), size_t(icon->BitsLength()));
    auto known = encoded.find(key);
    if (known != encoded.end()) {
        delete icon;
        *status = known->second.status;
        return known->second.picture;
    }
    BMallocIO picture;
    *status = encode_picture(icon, format, &picture);
    const uint8* bytes = static_cast<const uint8*>(picture.Buffer());
    auto shared =
        std::make_shared<const std::vector<uint8>>(bytes, bytes + picture.BufferLength());
    if (encoded.size() >= kMostIcons)
        encoded.clear();
    encoded.emplace(key, Encoded{shared, *status});
    return shared;
}

// Descriptors name a path the system can always take, however deep the folder lies: the path
// itself when the system takes it whole, else one made in `made`.
const std::string& reachable_path(int dirfd, const char* name, const std::string& path,
                                  std::string* made)
{
    if (path.size() < PATH_MAX || dirfd == AT_FDCWD)
        return path;
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d/", dirfd);
    *made = std::string(link) + name;
    return *made;
}

} // namespace

std::string canonical_path(const char* path)
{
    char* real = realpath(path, nullptr);
    if (!real)
        return path;
    std::string text = real;
    std::free(real);
    return text;
}

uint32 picture_format(const TLookOptions& options)
{
    return options.transparent ? make_type_code("PNG ") : make_type_code("JPEG");
}

std::string entry_path(const std::string& folder, const TListedEntry& item)
{
    return item.path.empty() ? joined(folder, item.name) : item.path;
}

status_t stat_entry(int dirfd, const char* name, struct stat* st)
{
    return fstatat(dirfd, name, st, 0) == 0 ? B_OK : errno_status();
}

namespace {

// Lists the folder open at `fd`, whose stat `listing->self` holds.
void list_opened_folder(int fd, const std::string& path, TFolderListing* listing,
                        bool lookAtKinds)
{
    listing->status = B_OK;
    // Read with getdents64 itself: readdir would look at the folder again first.
    alignas(struct dirent64) char buffer[32768];
    struct Found {
        size_t at;
        uint32_t length;
        unsigned char type;
    };
    std::string names;
    std::vector<Found> found;
    for (;;) {
        ssize_t length = getdents64(fd, buffer, sizeof(buffer));
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0) {
            // A folder that fails half-way lists what it gave; the failure is said.
            listing->status = errno_status();
            break;
        }
        if (length == 0)
            break;
        for (ssize_t at = 0; at < length;) {
            auto* d = reinterpret_cast<struct dirent64*>(buffer + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            // The names first, one after another, so a folder of a million entries is held
            // once, in order, as entries, and not grown and moved about as entries.
            size_t size = std::strlen(name);
            found.push_back(Found{names.size(), uint32_t(size), d->d_type});
            names.append(name, size);
        }
    }
    auto name_of = [&](const Found& f) { return std::string_view(names).substr(f.at, f.length); };
    std::sort(found.begin(), found.end(),
              [&](const Found& a, const Found& b) { return name_of(a) < name_of(b); });
    listing->entries.reserve(found.size());
    for (const Found& f : found) {
        TListedEntry& item = listing->entries.emplace_back();
        item.name = name_of(f);
        item.kind = f.type == DT_UNKNOWN || f.type == DT_LNK ? 0 : DTTOIF(f.type);
        if (f.type == DT_LNK)
            item.kind = S_IFLNK;
    }
    std::string().swap(names);
    std::vector<Found>().swap(found);
    for (TListedEntry& item : listing->entries) {
        bool link = item.kind == S_IFLNK;
        if (item.kind == 0) {
            struct stat own;
            if (fstatat(fd, item.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0) {
                link = S_ISLNK(own.st_mode);
                item.kind = link ? 0 : (own.st_mode & S_IFMT);
            }
        }
        if (link) {
            item.kind = 0;
            item.path = resolve_link(fd, path, item.name, listing->entries);
        }
        if (lookAtKinds && (item.kind == 0 || item.kind == S_IFDIR)) {
            struct stat st;
            item.statStatus = stat_entry(fd, item.name.c_str(), &st);
            if (item.statStatus == B_OK)
                item.st = TListedStat(st);
        }
    }
}

} // namespace

void list_folder_at(int fd, const std::string& path, TFolderListing* listing, bool lookAtKinds)
{
    listing->entries.clear();
    listing->path = path;
    if (fstat(fd, &listing->self) != 0) {
        listing->status = errno_status();
        return;
    }
    list_opened_folder(fd, path, listing, lookAtKinds);
}

void list_folder_path(const std::string& path, TFolderListing* listing, bool lookAtKinds,
                      const TLookOptions* files, size_t mostLooked)
{
    listing->looks.clear();
    listing->looked = false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing->entries.clear();
        listing->path = path;
        listing->status = errno_status();
        return;
    }
    // Workers read ahead of the walk, which never enters the kernel's own file systems: they
    // must not either (some of their files take long to read, or never end).
    listing->entries.clear();
    listing->path = path;
    if (fstat(fd, &listing->self) != 0)
        listing->status = errno_status();
    else if (listing->parentDevice != listing->self.st_dev &&
             kernel_file_system(fd, listing->self))
        listing->status = B_NOT_ALLOWED;
    else
        list_opened_folder(fd, path, listing, lookAtKinds);
    // A folder of many files is left to the chunks of looks, which many workers share.
    if (files && listing->status == B_OK && listing->entries.size() <= mostLooked) {
        for (const TListedEntry& item : listing->entries) {
            if (!item.MayBeFile())
                continue;
            TEntryLook& look = listing->looks.emplace_back();
            item.Brief(&look);
            look_at_entry(fd, item.name.c_str(), entry_path(path, item), *files, &look);
        }
        listing->looked = true;
    }
    if (listing->holdCount && listing->status == B_OK)
        listing->held = THeldFolder(fd, listing->holdCount);
    else
        close(fd);
}

void THeldFolder::Reset(int fd)
{
    if (fd >= 0)
        close(fd);
}

namespace {

BString read_description(BZipReader& archive)
{
    BString text;
    if (archive.InitCheck() != B_OK)
        return text;
    char buffer[kDescriptionLength + 1];
    ssize_t length = archive.ReadMember("FILE_ID.DIZ", buffer, kDescriptionLength);
    if (length < 0)
        return text;
    buffer[length] = 0;
    text += buffer;
    return text;
}

} // namespace

BString read_description_at(int fd, bool anyCase)
{
    BZipReader archive(fd, "FILE_ID.DIZ", anyCase);
    return read_description(archive);
}

BString read_description_at(int fd, const struct stat& st, bool anyCase)
{
    BZipReader archive(fd, st, "FILE_ID.DIZ", anyCase);
    return read_description(archive);
}

namespace {

// The icon part of a look. `fd` is the entry, open, when the look opened it (-1 otherwise): the
// type attribute is read through it, else relative to the folder; the look's stat tells the
// entry's kind, so the entry is not looked at again. A look whose stat was not taken (a
// folder's own icon) asks by path.
void make_icon(int dirfd, const char* name, const std::string& path, int fd,
               const TLookOptions& options, TEntryLook* look)
{
    look->iconSide = options.mini ? 16 : 32;
    look->iconTracker = options.tracker;
    look->iconTransparent = options.transparent;
    std::string made;
    const std::string& reachable = reachable_path(dirfd, name, path, &made);
    BBitmap* icon = nullptr;
    if (look->st.st_mode == 0) {
        icon = entry_icon(reachable, options.tracker, options.mini);
    } else {
        // One node a thread, set to each file in turn: its names keep their room.
        thread_local BNode node;
        if (node.SetTo(dirfd, name, reachable.c_str(), look->st, fd) == B_OK)
            icon = node_icon(&node, options.tracker, options.mini);
        node.Unset();
    }
    look->iconStatus = icon ? B_OK : B_ENTRY_NOT_FOUND;
    if (!icon)
        return;
    look->picture = shared_picture(icon, picture_format(options), &look->encodeStatus);
}

} // namespace

namespace {

// The archive probe of the file open at `fd`, as `st` shows it: its description, and the
// record's note of it when `noted`.
void probe_opened(int fd, const struct stat& st, const std::string& path, bool noted,
                  const TLookOptions& options, TEntryLook* look)
{
    look->description = read_description_at(fd, st, options.anyCase);
    if (noted && options.sources)
        options.sources->ProbedSource(path, st, options.anyCase, look->description);
}

} // namespace

void look_at_entry(int dirfd, const char* name, const std::string& path,
                   const TLookOptions& options, TEntryLook* look)
{
    // A regular file of a run that knows no file from before is opened first: the stat of
    // what was opened is the look's, so no stat by name comes before it, and what is read is
    // the very file looked at. A link swapped in meanwhile is not followed here: it, and any
    // failure, takes the way below. A link the listing found leading to a regular file is
    // opened as well, followed, as the way below would open it after a stat of its own.
    bool file = look->listedKind == S_IFREG || (look->listedKind == 0 && look->listedFile);
    if (file && !(options.sources && options.sources->KnowsAny())) {
        int follow = look->listedKind == S_IFREG ? O_NOFOLLOW : 0;
        int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow);
        if (fd >= 0 && fstat(fd, &look->st) == 0) {
            look->statStatus = B_OK;
            if (S_ISREG(look->st.st_mode)) {
                look->readStatus = B_OK;
                if (look->st.st_size >= 22)
                    probe_opened(fd, look->st, path, true, options, look);
                if (options.icons)
                    make_icon(dirfd, name, path, fd, options, look);
            }
            close(fd);
            return;
        }
        if (fd >= 0)
            close(fd);
        look->st = {};
    }
    look->statStatus = stat_entry(dirfd, name, &look->st);
    if (look->statStatus != B_OK || !S_ISREG(look->st.st_mode))
        return;
    look->readStatus = B_OK;
    // A file shorter than a zip's end record is no archive: not even opened. One that is
    // opened never blocks (a pipe swapped in meanwhile opens at once), and the reader takes
    // nothing but a regular file from the descriptor, reading only through it.
    // A file probed by an earlier run and unchanged since (same size, times and inode) keeps
    // what it gave then, and is not opened.
    int fd = -1;
    bool known = look->st.st_size >= 22 && options.sources &&
                 options.sources->KnownSource(path, look->st, options.anyCase, &look->description);
    if (look->st.st_size >= 22 && !known) {
        fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                look->readStatus = errno_status();
        } else {
            // The stat of the file opened, from before it is read, serves the archive reader
            // and the record: a file swapped in meanwhile is not taken for the one looked at,
            // and one changed while it is read has another time by the next run.
            struct stat opened;
            if (fstat(fd, &opened) != 0) {
                close(fd);
                fd = -1;
            } else {
                bool same = opened.st_ino == look->st.st_ino && opened.st_dev == look->st.st_dev;
                probe_opened(fd, opened, path, same, options, look);
                // The type attribute is the looked-at file's, not another's swapped in.
                if (!same) {
                    close(fd);
                    fd = -1;
                }
            }
        }
    }
    // The icon while the file is open, so its type attribute is read through the descriptor.
    if (options.icons && (known ? options.iconsOfKnownFiles : true))
        make_icon(dirfd, name, path, fd, options, look);
    if (fd >= 0)
        close(fd);
}

void look_at_icon(int dirfd, const char* name, const std::string& path,
                  const TLookOptions& options, TEntryLook* look)
{
    make_icon(dirfd, name, path, -1, options, look);
}

uint64_t icon_sources_stamp()
{
    // The record's digest over the facts: the same on every machine and in every run.
    uint64_t stamp = TSiteTarget::kDigestSeed;
    auto add = [&](const void* data, size_t size) {
        stamp = TSiteTarget::Digest(data, size, stamp);
    };
    auto add_file = [&](const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            return;
        add(path.data(), path.size());
        const int64_t facts[] = {int64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                                 int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
                                 int64_t(st.st_ctim.tv_nsec)};
        add(facts, sizeof(facts));
    };
    std::vector<std::string> folders{g_get_user_data_dir()};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; dir++)
        folders.emplace_back(*dir);
    for (const std::string& folder : folders) {
        add_file(folder + "/mime/mime.cache");
        std::string icons = folder + "/icons";
        DIR* themes = opendir(icons.c_str());
        if (!themes)
            continue;
        std::vector<std::string> names;
        while (dirent* entry = readdir(themes)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(themes);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            add_file(icons + "/" + name + "/index.theme");
    }
    return stamp;
}

BString read_description_of(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return BString();
    struct stat st;
    BString text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 22)
        text = read_description_at(fd);
    close(fd);
    return text;
}

std::string fitted_name(std::string_view stem, std::string_view suffix)
{
    std::string name;
    if (stem.size() + suffix.size() <= NAME_MAX) {
        name.reserve(stem.size() + suffix.size());
        name.append(stem).append(suffix);
        return name;
    }
    // FNV-1a: stable from run to run and machine to machine, which a library hash is not.
    uint32 digest = 2166136261u;
    for (unsigned char c : stem)
        digest = (digest ^ c) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof(tail), "~%08x", digest);
    size_t keep = NAME_MAX - suffix.size() - std::strlen(tail);
    // Cut between characters, never inside one.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
        keep--;
    name.assign(stem.substr(0, keep));
    name += tail;
    name += suffix;
    return name;
}

namespace {

// The kernel's own file systems, by the magic numbers statfs gives them.
struct KernelSystem {
    uint32 magic;
    const char* name;
};

constexpr KernelSystem kKernelSystems[] = {
    {0x9fa0, "proc"},          {0x62656572, "sysfs"},    {0x1cd1, "devpts"},
    {0x27e0eb, "cgroup"},      {0x63677270, "cgroup2"},  {0x64626720, "debugfs"},
    {0x74726163, "tracefs"},   {0x73636673, "securityfs"}, {0xcafe4a11, "bpf"},
    {0x6165676c, "pstore"},    {0x62656570, "configfs"}, {0x19800202, "mqueue"},
    {0x42494e4d, "binfmt_misc"}, {0x65735543, "fusectl"}, {0xde5e81e4, "efivarfs"},
    {0xf97cff8c, "selinuxfs"}, {0x6e736673, "nsfs"},     {0x67596969, "rpc_pipefs"},
    {0x958458f6, "hugetlbfs"},
};
constexpr uint32 kTmpfsMagic = 0x01021994;

// Whether the mount of this device is the kernel's device folder: it shares its magic number
// with every tmpfs, so only the mount table tells them apart.
bool is_devtmpfs(dev_t device)
{
    static std::mutex lock;
    static std::unordered_map<dev_t, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(device);
    if (it != known.end())
        return it->second;
    bool devtmpfs = false;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "%u:%u", major(device), minor(device));
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted)
            continue;
        size_t dash = line.find(" - ");
        if (dash != std::string::npos && line.compare(dash + 3, 9, "devtmpfs ") == 0)
            devtmpfs = true;
        break;
    }
    known.emplace(device, devtmpfs);
    return devtmpfs;
}

} // namespace

const char* kernel_file_system(int fd, const struct stat& st)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return nullptr;
    // The kernel keeps magic numbers of 32 bits; the field is wider.
    uint32 magic = uint32(static_cast<unsigned long>(fs.f_type));
    for (const KernelSystem& system : kKernelSystems) {
        if (magic == system.magic)
            return system.name;
    }
    if (magic == kTmpfsMagic && is_devtmpfs(st.st_dev))
        return "devtmpfs";
    return nullptr;
}
