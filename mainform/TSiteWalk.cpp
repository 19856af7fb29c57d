// The walk of a generation run: the source tree, folder by folder, depth first, into facts.
//
// The walk keeps a stack of the folders it is in, each open: a folder's sub-folders are
// entered one by one before its files are looked at, so every folder's page is built and
// written before the page of the folder above it, and the root page is the last file of a run.
// Everything is reached relative to its folder's descriptor, so a tree deeper than the longest
// path the system takes is walked whole, and the stack, not recursion, holds the depth.
//
// Every real folder (device and inode) is published once, at the first path that reaches it;
// later rows for it, links back up included, link to that page. Folders of the kernel's own
// file systems (and with "one file system" of any other file system) keep their row and get an
// empty page, but are not walked. Whatever could not be read is said and counted. In the target
// folder, what runs wrote (pages, the picture folder, the lock and the record) is never a row.
// Each folder's rows go into its facts; TSitePages.cpp hands them to a page builder
// (TClassicPage, TModernPage), whole or while the rows of a folder of many entries are made.
#include "mainform/TSiteGenerator.h"

#include "mainform/PageInputs.h"
#include "mainform/PageText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// Folders held open by the walk at most; deeper ones close the descriptors of folders far
// above, which are opened again on the way back up.
constexpr size_t kMostOpenFolders = 256;




int open_folder_at(int dirfd, const char* name)
{
    return openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
}

// The folder a thread looked at files of last, kept open for the next file of it.
struct OpenFolder {
    std::string path;
    int fd = -1;
    void Close()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        path.clear();
    }
    ~OpenFolder() { Close(); }
};
thread_local OpenFolder tLookFolder;

} // namespace

void TSiteGenerator::ForgetLookFolder()
{
    // The walk's own thread may have looked at files too, when no worker had yet: a run
    // ends holding no folder open, or a folder removed after it would stay on the disk.
    tLookFolder.Close();
}

void TSiteGenerator::LookAt(const std::string& path, TEntryLook* look, bool withIcon) const
{
    // Runs on a worker thread (or the walk's, for a look no worker took yet): it reads the
    // file system and the run's copies of the options, never a result slot or the host. A
    // worker looks at the files of one folder after another, so it keeps the folder open and
    // reaches each file by its name in it.
    OpenFolder& folder = tLookFolder;
    // Files an earlier run probed and left unchanged are not opened again.
    TLookOptions options = fRunLook;
    options.sources = fInRun ? fTarget.get() : nullptr;
    options.iconsOfKnownFiles = options.iconsOfKnownFiles || withIcon;
    std::string_view full(path);
    std::string_view parent = path_parent(full);
    std::string_view name = path_leaf(full);
    if (parent.empty() || name.empty() || name.size() != full.size() - full.rfind('/') - 1) {
        look_at_entry(AT_FDCWD, path.c_str(), path, options, look);
        return;
    }
    if (folder.fd < 0 || folder.path != parent) {
        if (folder.fd >= 0)
            close(folder.fd);
        folder.path = parent;
        folder.fd = open_folder_at(AT_FDCWD, folder.path.c_str());
    }
    if (folder.fd < 0) {
        look_at_entry(AT_FDCWD, path.c_str(), path, options, look);
        return;
    }
    // The name is the path's last component, its end the path's end.
    look_at_entry(folder.fd, path.c_str() + (path.size() - name.size()), path, options, look);
}

void TSiteGenerator::ReadFailed(const std::string& path, status_t status, bool folder)
{
    TReadFailure failure{path.c_str(), status, strerror_status(status), folder};
    if (folder)
        fReport.unreadFolders++;
    else
        fReport.unreadFiles++;
    fReport.readFailures.push_back(failure);
    fHost->ReadFailed(failure);
}

bool TSiteGenerator::IsExcluded(const TListedEntry& item, bool folder) const
{
    const TExclusions& exclusions = fSettings.exclusions;
    if (exclusions.Empty())
        return false;
    std::string below = fPathBelow.empty() ? item.name : fPathBelow + "/" + item.name;
    return exclusions.Excludes(item.name, below, folder);
}

bool TSiteGenerator::IsOwnOutput(const WalkFrame& frame, const TListedEntry& item) const
{
    if (!frame.inTarget)
        return false;
    if (frame.isTarget) {
        // The picture folder; after a change of layout, the other one while it holds ours.
        if (item.name == PictureFolder())
            return true;
        if (item.name == TSiteTarget::kPictureFolder && fTarget &&
            fTarget->RecordsAny(std::string(TSiteTarget::kPictureFolder) + "/"))
            return true;
    }
    if (TSiteTarget::IsOurs(item.name))
        return true;
    // Pages lie in the target itself, and in the tree layout in the folders below it too.
    std::string name = frame.place.empty() ? item.name : frame.place + "/" + item.name;
    return fTakenPages.count(name) > 0 || (fTarget && fTarget->Recorded(name));
}

int TSiteGenerator::DescriptorOf(size_t depth)
{
    WalkFrame& frame = *fWalk[depth];
    if (frame.fd >= 0)
        return frame.fd;
    auto adopt = [&](int fd) {
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == frame.device &&
            st.st_ino == frame.inode) {
            frame.fd = fd;
            fOpenFolders++;
            return true;
        }
        if (fd >= 0)
            close(fd);
        return false;
    };
    // A folder is the ".." of the folder below it, unless a link led there.
    if (depth + 1 < fWalk.size() && fWalk[depth + 1]->fd >= 0 &&
        adopt(open_folder_at(fWalk[depth + 1]->fd, "..")))
        return frame.fd;
    // Else down again from the nearest folder above that is open, by the names on the way.
    size_t from = depth;
    while (from > 0 && fWalk[from]->fd < 0)
        from--;
    int fd = fWalk[from]->fd;
    for (size_t d = from + 1; d <= depth && fd >= 0; d++) {
        int next = open_folder_at(fd, fWalk[d]->name.c_str());
        if (d - 1 != from)
            close(fd);
        fd = next;
    }
    adopt(fd);
    return frame.fd;
}

void TSiteGenerator::SpareDescriptors()
{
    // The folders right above the walk are needed first on the way back: the highest go.
    for (size_t d = 1; fOpenFolders > kMostOpenFolders && d + 1 < fWalk.size(); d++) {
        if (fWalk[d]->fd >= 0) {
            close(fWalk[d]->fd);
            fWalk[d]->fd = -1;
            fOpenFolders--;
        }
    }
}

void TSiteGenerator::Enter(int fd, std::string name, const std::string* linkPath,
                           const struct stat& st, BString pageName, const char* title,
                           TReadAhead::FolderRef job)
{
    // Frames are used again: a walk enters thousands of folders, a few at a time.
    std::unique_ptr<WalkFrame> made;
    if (fSpareFrames.empty()) {
        made = std::make_unique<WalkFrame>();
    } else {
        made = std::move(fSpareFrames.back());
        fSpareFrames.pop_back();
    }
    WalkFrame& frame = *made;
    frame.fd = fd;
    frame.pathBefore = fPath.size();
    frame.belowBefore = fPathBelow.size();
    if (!fWalk.empty()) {
        if (!fPathBelow.empty())
            fPathBelow += '/';
        fPathBelow += name;
    }
    if (linkPath) {
        frame.byLink = true;
        frame.replacedPath = std::move(fPath);
        fPath = *linkPath;
    } else {
        if (fPath.empty() || fPath.back() != '/')
            fPath += '/';
        fPath += name;
    }
    frame.name = std::move(name);
    frame.device = st.st_dev;
    frame.inode = st.st_ino;
    frame.pageName = pageName;
    frame.isTarget = fTarget && st.st_dev == fTargetDevice && st.st_ino == fTargetInode;
    // Reached through a link, the target lies in the tree all the same.
    if (frame.isTarget)
        fTargetInTree = true;
    if (frame.isTarget) {
        frame.inTarget = true;
    } else if (!fWalk.empty() && fWalk.back()->inTarget && !linkPath) {
        const std::string& above = fWalk.back()->place;
        frame.inTarget = true;
        frame.place = above.empty() ? frame.name : above + "/" + frame.name;
    }
    fPublished[{st.st_dev, st.st_ino}] = pageName;

    // A listing made ahead serves only when it is of the very folder opened here.
    if (job) {
        TFolderListing& ahead = fReadAhead->Listing(job);
        if (ahead.status == B_OK && ahead.self.st_dev == st.st_dev &&
            ahead.self.st_ino == st.st_ino) {
            frame.listing = &ahead;
            frame.job = std::move(job);
        } else {
            fReadAhead->Forget(job);
        }
    }
    if (!frame.job) {
        // Below the longest path the workers take, nothing is handed over.
        bool ahead = fReadAhead && fReadAhead->Enabled() && fPath.size() <= TReadAhead::kLongestPath;
        list_folder_at(fd, fPath, &frame.own, ahead);
        if (ahead && frame.own.status == B_OK) {
            // Listed here, its sub-folders and files still go to the workers.
            std::vector<TReadAhead::Inode> above;
            for (const auto& f : fWalk)
                above.emplace_back(f->device, f->inode);
            above.emplace_back(st.st_dev, st.st_ino);
            frame.job = fReadAhead->Adopt(std::move(frame.own), std::move(above));
            frame.listing = &fReadAhead->Listing(frame.job);
        } else {
            // The walk knows its path; the listing need not hold it too.
            std::string().swap(frame.own.path);
        }
    }
    if (frame.listing->status != B_OK)
        ReadFailed(fPath, frame.listing->status, true);

    fOpenFolders++;
    fReport.folders++;
    fHost->FolderStarted(fPath.c_str(), fReport);
    frame.facts.root = fWalk.empty() && fInRun;
    frame.facts.title = title;
    frame.facts.pageName = std::string(pageName.View());
    frame.facts.pageFolder = PageFolderOf(frame.facts.pageName);
    fWalk.push_back(std::move(made));
    SpareDescriptors();
}

std::string TSiteGenerator::PageFolderOf(const std::string& pageName) const
{
    if (fSettings.layout != TPageLayout::Tree || !fInRun)
        return std::string();
    size_t slash = pageName.rfind('/');
    return slash == std::string::npos ? std::string() : pageName.substr(0, slash);
}

BString TSiteGenerator::PageNameOf(const std::string& path)
{
    // The conversion konv1 makes, without its process-wide slot: two runs at once in one
    // process would write the slot at once, and take each other's names from it.
    std::string joined(path_leaf(path_parent(path)));
    joined += path_leaf(path);
    return TakePageName(BString(page_file_name(joined).c_str()));
}

BString TSiteGenerator::PageOfFolder(const TListedEntry& item, const std::string& path)
{
    if (fSettings.layout == TPageLayout::Tree && fInRun)
        return TakeTreePage(PlaceOf(item));
    return PageNameOf(path);
}

BString TSiteGenerator::EmptyPage(const TListedEntry& item, const struct stat& st)
{
    std::string path = PathOf(item);
    BString pageName = PageOfFolder(item, path);
    fPublished[{st.st_dev, st.st_ino}] = pageName;
    TFolderFacts facts;
    facts.title = path_leaf(path);
    facts.path = path;
    facts.holderName = path_leaf(path);
    facts.pageName = std::string(pageName.View());
    facts.pageFolder = PageFolderOf(facts.pageName);
    BuildAndWrite(facts);
    return pageName;
}

std::string TSiteGenerator::LinkItselfOf(const TListedEntry& item) const
{
    TListedEntry named;
    named.name = item.name;
    return entry_path(fPath, named);
}

void TSiteGenerator::AppendRowOfFolder(size_t depth, const TListedEntry& item,
                                       const struct stat& st, const BString& pageName,
                                       const TEntryLook* icon)
{
    WalkFrame& frame = *fWalk[depth];
    TRowFacts& row = frame.facts.rows.emplace_back();
    row.folder = true;
    row.name = item.name;
    row.target = PathOf(item);
    row.path = item.path.empty() ? row.target : LinkItselfOf(item);
    row.link = !item.path.empty();
    row.pageName = std::string(pageName.View());
    row.modified = int64(st.st_mtime);
    if (fSettings.icons) {
        // A folder deeper than the system's longest path gets its icon through its folder's
        // descriptor; any other by its path, as a row of its own always did.
        TEntryLook look;
        bool deep = !icon && row.target.size() >= PATH_MAX;
        if (deep) {
            look.statStatus = B_OK;
            look_at_icon(DescriptorOf(depth), item.name.c_str(), row.target, fRunLook, &look);
            icon = &look;
        }
        row.picture = ExportIcon(row.target, icon, fRunLook, fSettings.target, fSettings.style);
    }
    CollectWritten(false);
    fHost->EntryDone(fReport);
}

bool TSiteGenerator::StepFolders(size_t depth)
{
    WalkFrame& frame = *fWalk[depth];
    const std::vector<TListedEntry>& entries = frame.listing->entries;
    while (frame.next < entries.size()) {
        if (fHost->StopRequested())
            return false;
        size_t i = frame.next++;
        const TListedEntry& item = entries[i];
        // A kind the listing knows to be something else needs no look.
        if ((item.kind != 0 && item.kind != S_IFDIR) || IsOwnOutput(frame, item))
            continue;
        struct stat st = item.st->Full();
        status_t status = item.statStatus;
        if (status == B_NO_INIT)
            status = stat_entry(DescriptorOf(depth), item.name.c_str(), &st);
        if (status != B_OK || !S_ISDIR(st.st_mode))
            continue;
        TReadAhead::FolderRef job = fReadAhead ? fReadAhead->SubFolder(frame.job, i) : nullptr;
        // An excluded folder gets no row and is not walked.
        if (IsExcluded(item, true)) {
            if (job)
                fReadAhead->Forget(job);
            continue;
        }
        auto forget_job = [&] {
            if (job)
                fReadAhead->Forget(job);
        };
        auto known = fPublished.find({st.st_dev, st.st_ino});
        if (known != fPublished.end()) {
            forget_job();
            AppendRowOfFolder(depth, item, st, known->second);
            return true;
        }
        const char* skipped = nullptr;
        if (fOneFileSystem && st.st_dev != fSourceDevice)
            skipped = "another file system";
        if (fSettings.layout == TPageLayout::Tree) {
            // The target below the source holds the site itself: walked, it would grow a
            // copy of the site in the site with every run.
            if (fTarget && st.st_dev == fTargetDevice && st.st_ino == fTargetInode) {
                forget_job();
                std::string path = PathOf(item);
                fReport.skipped.push_back(path.c_str());
                fHost->FolderSkipped(path.c_str(), "the target folder");
                continue;
            }
            // A link in the target: the page at its place would be written through it, out of
            // the target maybe. Its row leads to that place all the same, where a web server
            // following the link finds the page of the folder it leads to, when it has one.
            if (frame.inTarget && !item.path.empty()) {
                forget_job();
                std::string path = PathOf(item);
                fReport.skipped.push_back(path.c_str());
                fHost->FolderSkipped(path.c_str(), "a link in the target: its page would be "
                                                   "written through it");
                std::string place = PlaceOf(item);
                AppendRowOfFolder(depth, item, st, BString((place + "/" + fSettings.indexName).c_str()));
                return true;
            }
        }
        int fd = -1;
        status_t opened = B_OK;
        if (!skipped && job) {
            // The folder its lister left open, when it is the very one the entry named then:
            // a folder has one parent, so the same inode is the same folder.
            TFolderListing& ahead = fReadAhead->Listing(job);
            if (ahead.held.Held() && ahead.status == B_OK && ahead.self.st_dev == st.st_dev &&
                ahead.self.st_ino == st.st_ino) {
                fd = ahead.held.Take();
                st = ahead.self;
            }
        }
        if (!skipped && fd < 0) {
            fd = open_folder_at(DescriptorOf(depth), item.name.c_str());
            struct stat now;
            if (fd < 0)
                opened = errno_status();
            else if (fstat(fd, &now) == 0)
                st = now; // what was opened is what is walked, whatever the name holds now
        }
        if (!skipped) {
            // Only a folder on another device can lie on a file system of the kernel's.
            if (fd >= 0 && st.st_dev != frame.device)
                skipped = kernel_file_system(fd, st);
        }
        if (skipped || fd < 0) {
            if (fd >= 0)
                close(fd);
            forget_job();
            std::string path = PathOf(item);
            if (skipped) {
                fReport.skipped.push_back(path.c_str());
                fHost->FolderSkipped(path.c_str(), skipped);
            } else {
                ReadFailed(path, opened, true);
            }
            BString pageName = EmptyPage(item, st);
            AppendRowOfFolder(depth, item, st, pageName);
            return true;
        }
        frame.below = i;
        frame.belowStat = st;
        std::string path = PathOf(item);
        BString pageName = PageOfFolder(item, path);
        Enter(fd, item.name, item.path.empty() ? nullptr : &item.path.str(), st, pageName,
              std::string(path_leaf(path)).c_str(), std::move(job));
        return true;
    }
    return false;
}

void TSiteGenerator::Leave(bool lastOfRun)
{
    size_t depth = fWalk.size() - 1;
    WalkFrame& frame = *fWalk[depth];
    TFolderFacts& facts = frame.facts;
    const std::vector<TListedEntry>& entries = frame.listing->entries;
    TLookOptions options = fRunLook;
    options.sources = fInRun ? fTarget.get() : nullptr;
    bool modern = fSettings.style == TPageStyle::Modern;
    // With memos to go by, the pictures of the files' rows wait until it is known whether the
    // page is made again: a page found as its memo says shows the pictures it showed then.
    bool memo = fMemosUsable && !facts.pageName.empty();
    std::vector<MadeIcon> icons;
    // The digest of the files' facts, and each file's picture for the page's memo.
    uint64_t files = TSiteTarget::kDigestSeed;
    std::vector<std::pair<std::string, uint64_t>> shown;
    // The modern page reads a folder's README and descript.ion by name: one that is no row
    // is not in the page's inputs, so the page has no memo.
    size_t extras = 0;
    // The page's place: its folder's path, the name it goes by, the way down to it.
    facts.path = fPath;
    facts.holderName = path_leaf(depth == 0 && fInRun ? fRootTyped : fPath);
    if (modern) {
        // The way down from the root, for the page's heading and its row up. A page far down
        // shows the root and the last steps only: the steps between are not handed over, so
        // a deep tree's pages do not grow with their depth.
        constexpr size_t kLastSteps = 16;
        for (size_t d = 0; d < depth; d++) {
            if (d > 0 && d + kLastSteps < depth)
                continue;
            const TFolderFacts& above = fWalk[d]->facts;
            facts.way.push_back(TCrumb{d == 0 && fInRun ? std::string(path_leaf(fRootTyped))
                                                        : above.title,
                                       above.pageName});
        }
    }
    // Files a worker found as the page's memo says: when the rest of the page is as it was
    // too, no file of it needs the walk.
    bool taken = false;
    if (TPreparedFiles* prepared = fPrepareFiles && !frame.inTarget ? frame.listing->prepared.get()
                                                                    : nullptr;
        prepared && !facts.pageName.empty() && !fHost->StopRequested()) {
        taken = TakePrepared(facts, PageInputs(facts, prepared->files, prepared->rows), *prepared);
        if (taken) {
            fReport.files += int32(prepared->rows);
            fHost->EntryDone(fReport);
        }
    }
    // A folder of many entries: its page goes out as its file rows are made, none of them held.
    std::unique_ptr<PageStreams> streams;
    if (!taken && StreamsPage(frame)) {
        streams = BeginStreams(depth, facts);
        memo = false;
        options.iconsOfKnownFiles = true;
    }
    if (!taken && !streams)
        facts.rows.reserve(facts.rows.size() + entries.size());
    TRowFacts streamed;
    for (size_t i = 0; i < entries.size() && !taken; i++) {
        if (fHost->StopRequested())
            break;
        const TListedEntry& item = entries[i];
        if (modern && is_extra_name(item.name))
            extras++;
        if ((item.kind == 0 || item.kind == S_IFREG) && !IsOwnOutput(frame, item) &&
            !IsExcluded(item, false)) {
            std::string path = PathOf(item);
            TEntryLook look;
            bool looked = fReadAhead && fReadAhead->TakeLook(frame.job, i, &look);
            item.Brief(&look);
            if (!looked)
                look_at_entry(DescriptorOf(depth), item.name.c_str(), path, options, &look);
            // A link that leads nowhere or an entry gone meanwhile is no row and no fault.
            if (look.statStatus != B_OK && look.statStatus != B_ENTRY_NOT_FOUND)
                ReadFailed(path, look.statStatus, false);
            else if (look.statStatus == B_OK && look.readStatus != B_OK &&
                     look.readStatus != B_NO_INIT)
                ReadFailed(path, look.readStatus, false);
            if (look.statStatus == B_OK && S_ISREG(look.st.st_mode)) {
                TRowFacts& row = streams ? (streamed = TRowFacts()) : facts.rows.emplace_back();
                row.name = item.name;
                row.link = !item.path.empty();
                if (row.link)
                    row.path = LinkItselfOf(item);
                row.target = std::move(path);
                row.size = int64(look.st.st_size);
                row.modified = int64(look.st.st_mtime);
                row.description.assign(look.description.String(), size_t(look.description.Length()));
                files = file_facts_digest(files, row.name, row.target, row.link, row.description,
                                          look.st);
                if (modern && is_extra_name(item.name))
                    extras--;
                if (fSettings.icons && memo) {
                    icons.push_back(MadeIcon{std::move(look.picture), look.iconSide,
                                             look.iconTracker, look.iconTransparent,
                                             look.iconStatus, look.encodeStatus});
                } else if (fSettings.icons) {
                    uint64_t digest = 0;
                    row.picture = ExportIcon(row.target, &look, fRunLook, fSettings.target,
                                             fSettings.style, &digest);
                    if (!streams)
                        shown.emplace_back(row.picture, digest);
                }
                if (streams)
                    StreamRow(*streams, facts, row);
                fReport.files++;
            }
        }
        // What the writer did is taken now and then: it has a lock per lane to meet.
        if (i % 64 == 63)
            CollectWritten(false);
        fHost->EntryDone(fReport);
    }
    CollectWritten(false);
    // The icon its row shows, when the folder was listed ahead with it; taken before what was
    // read ahead goes.
    TEntryLook icon = std::move(frame.listing->icon);
    bool hasIcon = icon.iconSide != 0;
    if (frame.job)
        fReadAhead->Forget(frame.job);
    size_t fileRows = 0;
    for (const TRowFacts& row : facts.rows)
        fileRows += row.folder ? 0 : 1;
    bool memoable = !taken && !streams && fInRun && fTarget && fMemoSettings != 0 &&
                    !facts.pageName.empty() && extras == 0 && !fHost->StopRequested();
    uint64_t inputs = memoable ? PageInputs(facts, files, fileRows) : 0;
    if (!taken)
        taken = memo && memoable && TakeMemo(facts, inputs, icons);
    if (!taken && memo && fSettings.icons) {
        // Made again after all: the pictures of its files, as they would have been made.
        size_t next = 0;
        for (TRowFacts& row : facts.rows) {
            if (row.folder)
                continue;
            const MadeIcon& made = icons[next++];
            TEntryLook look;
            look.iconSide = made.side;
            look.iconTracker = made.tracker;
            look.iconTransparent = made.transparent;
            look.iconStatus = made.iconStatus;
            look.encodeStatus = made.encodeStatus;
            look.picture = made.picture;
            uint64_t digest = 0;
            row.picture = ExportIcon(row.target, &look, fRunLook, fSettings.target,
                                     fSettings.style, &digest);
            shown.emplace_back(row.picture, digest);
            CollectWritten(false);
        }
    }
    if (!taken && memoable) {
        // What the page is made from, for the next run: its inputs and its files' pictures,
        // each distinct one once. A picture that could not be made leaves the page without
        // a memo, so the next run makes it again.
        TSiteTarget::PageMemo made;
        made.inputs = inputs;
        made.files = files;
        made.folder = fPath;
        bool whole = true;
        std::unordered_map<uint64_t, int32_t> distinct;
        std::string prefix = fSettings.target + "/" + PictureFolder() + "/";
        for (const auto& [picture, digest] : shown) {
            if (picture.empty()) {
                made.rows.push_back(-1);
                continue;
            }
            if (digest == 0 || picture.compare(0, prefix.size(), prefix) != 0) {
                whole = false;
                break;
            }
            auto [at, fresh] = distinct.try_emplace(digest, int32_t(made.pictures.size()));
            if (fresh) {
                // The classic page names a picture after its row, the modern one after its
                // bytes: only those names need keeping.
                made.pictures.emplace_back(modern ? picture.substr(prefix.size()) : std::string(),
                                           digest);
            }
            made.rows.push_back(at->second);
        }
        if (whole && fUsersPages.count(facts.pageName) == 0)
            fTarget->KeepMemo(facts.pageName, std::move(made));
    }
    if (!taken && !streams && modern)
        ReadFolderExtras(depth, facts);
    if (lastOfRun) {
        // Every other file is in place before the root page, the last file of a run, appears.
        CollectWritten(true);
    }
    if (streams)
        EndStreams(*streams, facts);
    if (taken || streams)
        facts.rows.clear();
    else
        BuildAndWrite(facts);

    BString pageName = frame.pageName;
    // The folder above is opened again, when it was closed, while this one is still open.
    if (depth > 0)
        DescriptorOf(depth - 1);
    if (frame.fd >= 0) {
        close(frame.fd);
        fOpenFolders--;
    }
    if (frame.byLink)
        fPath = std::move(frame.replacedPath);
    else
        fPath.resize(frame.pathBefore);
    fPathBelow.resize(frame.belowBefore);
    // What the frame held goes now; the frame itself waits for the next folder.
    *fWalk.back() = WalkFrame();
    fWalk.back()->listing = &fWalk.back()->own;
    fSpareFrames.push_back(std::move(fWalk.back()));
    fWalk.pop_back();
    if (!fWalk.empty()) {
        WalkFrame& above = *fWalk.back();
        if (above.below != SIZE_MAX) {
            size_t below = above.below;
            above.below = SIZE_MAX;
            AppendRowOfFolder(fWalk.size() - 1, above.listing->entries[below], above.belowStat,
                              pageName, hasIcon ? &icon : nullptr);
        }
    }
}

void TSiteGenerator::Walk(size_t bottom, bool rootOfRun)
{
    while (fWalk.size() > bottom) {
        if (StepFolders(fWalk.size() - 1))
            continue;
        Leave(rootOfRun && fWalk.size() == bottom + 1);
    }
}

void TSiteGenerator::Dir2HTML(const char* path)
{
    // The page of one folder and every page below it, as the walk of a run writes them.
    std::string listed(path ? path : "");
    int fd = open_folder_at(AT_FDCWD, listed.c_str());
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        ReadFailed(listed, errno_status(), true);
        return;
    }
    std::string real = canonical_path(listed.c_str());
    if (!fInRun) {
        fSettings = ReadSettings();
        fRunLook = TLookOptions{fSettings.icons, fSettings.mini, fSettings.trackerIcons,
                            fSettings.style == TPageStyle::Modern,
                            fSettings.style == TPageStyle::Modern};
    }
    BString pageName = PageNameOf(real);
    size_t bottom = fWalk.size();
    Enter(fd, std::string(path_leaf(real)), &real, st, pageName,
          std::string(path_leaf(real)).c_str(), nullptr);
    Walk(bottom, false);
}
