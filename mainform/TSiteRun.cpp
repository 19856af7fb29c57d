// The run: its settings read once, its source and target made sure of, then the walk.
//
// A run that cannot use its source (empty, missing, no folder, unreadable) or its target
// (cannot be made or written, or another run holds it and the host will not wait) writes
// nothing at all and says why in its report. Otherwise the target is locked for the whole
// run, cleared of what a killed run left, its record of earlier runs read; the walk
// (TSiteWalk.cpp) publishes the tree, the root page last; and the record is written anew.
#include "mainform/TSiteGenerator.h"

#include "mainform/PageText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>


namespace {

// The processors this process may run on: on a machine of many cores a run confined to two
// (taskset, a container's cpuset) must not start threads for all of them.
int usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, int(std::thread::hardware_concurrency()));
}

bool folder_is_empty(const char* path)
{
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    bool empty = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

} // namespace

status_t TSiteGenerator::PrepareTarget(const BString& target)
{
    auto refuse = [&](TRunRefusal why, status_t status) {
        fReport.refusal = why;
        // The folder at fault when it is known: a parent in the way, or the picture folder.
        fReport.refusedPath = fTarget && !fTarget->FailedPath().empty()
                                  ? BString(fTarget->FailedPath().c_str())
                                  : target;
        fReport.refusedStatus = status;
        fTarget.reset();
        return status;
    };
    fTarget = std::make_unique<TSiteTarget>();
    bool tree = fSettings.layout == TPageLayout::Tree;
    const char* pictures = tree ? TSiteTarget::kTreePictureFolder : TSiteTarget::kPictureFolder;
    // In the tree layout the picture folder stands among the user's folders: one of theirs of
    // that name is never taken for ours.
    BString picturePath = target;
    picturePath << "/" << pictures;
    struct stat before;
    bool pictureFolderThere = lstat(picturePath.String(), &before) == 0;
    status_t status = fTarget->Prepare(target.String(), pictures);
    if (status != B_OK)
        return refuse(TRunRefusal::Target, status);
    status = fTarget->TryLock();
    if (status == B_BUSY) {
        if (!fHost->WaitForTarget(target.String()))
            return refuse(TRunRefusal::Busy, B_BUSY);
        status = fTarget->Lock();
    }
    if (status != B_OK)
        return refuse(TRunRefusal::Target, status);
    // A record that cannot be read is an empty one: nothing is taken for ours then, and it is
    // said, since every file of the target is then kept as somebody else's.
    status_t record = fTarget->LoadRecord();
    if (record != B_OK)
        ReadFailed(fTarget->Path() + "/" + TSiteTarget::kRecordName, record, false);
    // A picture folder as the last run left it holds nothing a killed run left: a temporary
    // file made or renamed there would have changed its times.
    fTarget->RemoveLeftovers(!fTarget->PicturesInPlace());
    if (tree && pictureFolderThere && S_ISDIR(before.st_mode) &&
        !fTarget->RecordsAny(std::string(pictures) + "/") && !folder_is_empty(picturePath.String())) {
        fReport.refusedReason = "a folder of this name that earlier runs did not make is in the "
                                "way of the pictures";
        fTarget.reset();
        fReport.refusal = TRunRefusal::Target;
        fReport.refusedPath = picturePath;
        fReport.refusedStatus = B_FILE_EXISTS;
        return B_FILE_EXISTS;
    }
    struct stat st;
    if (fstat(fTarget->Fd(), &st) != 0)
        return refuse(TRunRefusal::Target, errno_status());
    fTargetDevice = st.st_dev;
    fTargetInode = st.st_ino;
    return B_OK;
}

void TSiteGenerator::GenerateSite()
{
    fReport = TRunReport();
    fTakenPages.clear();
    fNextSuffix.clear();
    fWalk.clear();
    fPublished.clear();
    fTargetInTree = false;
    fOpenFolders = 0;
    fDigests.clear();
    fDigestHolders.clear();
    fPicturesWritten.clear();
    fUsersPages.clear();
    fPageFolders.clear();
    fPictureDigests.clear();
    fMemosUsable = false;
    fPrepareFiles = false;
    fMemoSettings = 0;
    fSettings = ReadSettings();

    // An empty source names no folder: it must not become "/" and publish the whole disk,
    // and one that cannot be opened must not replace a site with an empty page.
    BString source(fSettings.source.c_str());
    int sourceFd = source.IsEmpty()
                       ? -1
                       : open(source.String(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    struct stat sourceStat {};
    if (sourceFd < 0 || fstat(sourceFd, &sourceStat) != 0) {
        fReport.refusal = TRunRefusal::Source;
        fReport.refusedPath = source;
        fReport.refusedStatus = source.IsEmpty() ? B_ENTRY_NOT_FOUND : errno_status();
        if (sourceFd >= 0)
            close(sourceFd);
        fHost->RunEnded(fReport);
        return;
    }
    BString target(fSettings.target.c_str());
    fTargetText = target;
    if (PrepareTarget(target) != B_OK) {
        close(sourceFd);
        fHost->RunEnded(fReport);
        return;
    }
    // File links are made relative to where the pages really lie.
    fTargetReal = canonical_path(target.String());
    fSettings.targetReal = fTargetReal;
    fRootTyped = source.String();
    std::string root = canonical_path(source.String());
    fSourceDevice = sourceStat.st_dev;
    fTargetInTree = fTargetReal == root ||
                    (fTargetReal.size() > root.size() &&
                     fTargetReal.compare(0, root.size(), root) == 0 &&
                     (root == "/" || fTargetReal[root.size()] == '/'));

    fHost->RunStarted();

    fRunLook = TLookOptions{fSettings.icons, fSettings.mini, fSettings.trackerIcons,
                            fSettings.style == TPageStyle::Modern,
                            fSettings.style == TPageStyle::Modern};
    // Pages whose inputs did not change since a run of the same settings are not made again,
    // nor are the icons of their files looked at.
    fMemoSettings = MemoSettings();
    // A record of the older digests has memos of them too: every page is made once more, and
    // found unchanged by its bytes.
    fMemosUsable = fTarget->MemoSettings() == fMemoSettings && !fTarget->OlderDigests();
    fTarget->SetMemoSettings(fMemoSettings);
    fRunLook.iconsOfKnownFiles = !fMemosUsable;
    fPrepareFiles = fMemosUsable && fSettings.exclusions.Empty() && !fTargetInTree;
    fInRun = true;
    // Only rows in the walk's own order can go out as they are made.
    fStreamsWide = fSettings.sort == TSortKey::Name && !fSettings.reverse;
    int workers = fWorkers;
    if (workers < 0)
        workers = std::clamp(usable_processors() - 1, 1, 6);
    if (workers > 0) {
        fReadAhead = std::make_unique<TReadAhead>(
            workers,
            [this, workers](const std::string& folder, TFolderListing* listing) {
                // Where pages are found as their memos say, a file's look is a stat and a
                // look-up in the record: the lister makes them too, through the folder it has
                // open, instead of handing them on in chunks.
                TLookOptions files = fRunLook;
                files.sources = fTarget.get();
                // So does a lone worker, which has nobody to share the looks with: each chunk
                // handed on would cost it and the walk a meeting at the lock, and a wake. With
                // more workers, a folder of a few entries is looked at as it is listed too: as
                // a chunk of its own it would be opened again, by whoever took the chunk.
                bool looks = fMemosUsable || workers == 1;
                constexpr size_t kFewEntries = 32;
                list_folder_path(folder, listing, true, &files,
                                 looks ? kMostFilesLookedAtOnce : kFewEntries);
                if (fPrepareFiles)
                    PrepareFiles(folder, listing);
                // The folder's own row needs its icon: made here, off the walk's way.
                if (fRunLook.icons && listing->status == B_OK) {
                    listing->icon.statStatus = B_OK;
                    // The folder's own stat, taken as it was listed: the icon needs no other.
                    listing->icon.st = listing->self;
                    look_at_icon(AT_FDCWD, folder.c_str(), folder, fRunLook, &listing->icon);
                }
            },
            [this](const std::string& path, size_t listed, TEntryLook* look) {
                // A page written while its rows are made has no memo to wait for.
                LookAt(path, look, fStreamsWide && listed > fStreamedEntries);
            });
    }
    // The writer leaves alone what the target's record shows to be in place already.
    try {
        // Names made in the picture folder take turns at its lock. On two processors one lane
        // makes its links itself; on more, a thread of their own makes them while the lane
        // goes on with its books: on fifteen that wins most of what a second lane linking
        // beside the first won (a lane alone takes about a tenth longer), without the fifth
        // more processor time the two spent spinning at the lock. A run from a cold cache
        // gains nothing from it, but needs the six read-ahead workers.
        bool many = usable_processors() > 2;
        fWriter =
            std::make_unique<TFileWriter>(fTarget.get(), std::string(fTargetText.View()), 1, many);
        // A picture a page found in place shows, missing from its name, is made again there.
        TLookOptions look = fRunLook;
        fWriter->SetRemaker([look](const std::string& entry) {
            std::shared_ptr<const std::vector<uint8>> data;
            return MakePicture(entry, look, &data) == B_OK ? data : nullptr;
        });
    } catch (const std::system_error&) {
        // No thread to spare: the walk writes its files itself, every one of them.
    }

    // The root page keeps the name typed for it, unless a file of the tree has it.
    std::string index = fSettings.indexName;
    BString rootPage;
    if (!index.empty() && fSettings.layout == TPageLayout::Tree) {
        rootPage = TakeTreePage(std::string());
    } else if (!index.empty()) {
        size_t dot = index.rfind('.');
        std::string suffix = dot == std::string::npos || dot == 0 ? "" : index.substr(dot);
        rootPage = TakePageName(index.substr(0, index.size() - suffix.size()), suffix.c_str());
    }
    fPath.clear();
    fPathBelow.clear();
    Enter(sourceFd, std::string(), &root, sourceStat, rootPage, fSettings.title.c_str(), nullptr);
    Walk(0, true);

    fReadAhead.reset();
    ForgetLookFolder();
    CollectWritten(true);
    fWriter.reset();
    if (fTarget) {
        fTarget->PagesInPlaceMade();
        // Only a run that went all the way knows what it did not make.
        if (fSettings.prune)
            // Folders of the tree layout emptied by the removal go with their pages, unless
            // they are the user's own folders (a site inside its tree).
            fReport.pruned = fTarget->Prune(fSettings.layout == TPageLayout::Tree &&
                                            !fTargetInTree);
        else
            fReport.stale = fTarget->Stale();
        status_t saved = fTarget->SaveRecord();
        if (saved != B_OK)
            Failed(BString(fTargetReal.c_str()) << "/.murvatek-manifest", saved);
    }
    fTarget.reset();
    fInRun = false;
    fMemosUsable = false;
    fPictureDigests.clear();
    fHost->RunEnded(fReport);
}

uint64_t TSiteGenerator::MemoSettings() const
{
    // Everything of the run's settings a page's bytes may follow from, what the icons follow
    // from beside the files, and the program that makes them. A change to any of them makes
    // every page again.
    constexpr std::string_view kMemoVersion = "murvatek " MURVATEK_VERSION " pages 1";
    uint64_t digest = TSiteTarget::kDigestSeed;
    auto add = [&](std::string_view text) {
        uint64_t size = text.size();
        digest = TSiteTarget::Digest(&size, sizeof size, digest);
        digest = TSiteTarget::Digest(text.data(), text.size(), digest);
    };
    const TSiteSettings& s = fSettings;
    add(kMemoVersion);
    for (const std::string* text : {&s.source, &s.target, &s.targetReal, &s.indexName, &s.title,
                                    &s.color, &s.image, &s.language})
        add(*text);
    const int64_t flags[] = {s.useColor, s.useImage, s.absoluteLinks, s.icons, s.trackerIcons,
                             s.mini, s.oneFileSystem, int64_t(s.style), int64_t(s.sort),
                             s.reverse, s.readme, s.json, int64_t(s.layout)};
    digest = TSiteTarget::Digest(flags, sizeof flags, digest);
    if (s.icons) {
        uint64_t stamp = icon_sources_stamp();
        digest = TSiteTarget::Digest(&stamp, sizeof stamp, digest);
    }
    // Never 0: that is "no memos".
    return digest == 0 ? 1 : digest;
}

TSiteSettings TSiteGenerator::ReadSettings()
{
    // The inputs the window has fields for, and its option variables, as they are now; the
    // options it has none for, as set on the generator.
    TSiteSettings settings = fOptions;
    settings.source = fHost->RunInput(TRunInput::Source).String();
    settings.target = fHost->RunInput(TRunInput::Target).String();
    settings.indexName = page_file_name(fHost->RunInput(TRunInput::IndexName).View());
    settings.title = fHost->RunInput(TRunInput::Title).String();
    settings.color = fHost->RunInput(TRunInput::BackgroundColor).String();
    settings.image = fHost->RunInput(TRunInput::BackgroundImage).String();
    settings.useColor = o1 == 1;
    settings.useImage = o3 == 1;
    settings.absoluteLinks = o2 == 1;
    settings.icons = kikon;
    settings.trackerIcons = tikon;
    settings.mini = mini;
    settings.oneFileSystem = fOneFileSystem;
    return settings;
}
