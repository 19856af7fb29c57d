// TSiteGenerator: the generator's operations, as members of the main form class.
//
// The main form inherits this class, so the operations are members of the form; the command
// line uses it on its own. Every operation leaves its result in its process-wide result slot
// and returns nothing. A run reads its inputs and reports its progress through a TRunHost.
#pragma once

#include "mainform/TFileWriter.h"
#include "mainform/TFolderFacts.h"
#include "mainform/TReadAhead.h"
#include "mainform/TSiteTarget.h"
#include "mainform/TRunHost.h"
#include "platform/storage/BDirectory.h"
#include "platform/support/BString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BBitmap;

// What a worker found of a folder's files where they are as the folder page's memo says: the
// digest of their facts, how many rows they make, and the pictures of those rows as the memo
// names them.
struct TPreparedFiles {
    uint64_t files = 0;
    size_t rows = 0;
    TFileWriter::ClaimGroups claims;
};

// Result slots, each written by one operation.
extern BString k1, k2, k3, k3b, r0, r1, des, kep;
// The last size read by getsize; -1 when none could be read.
extern int64 ksize;
// Options, set by the main window: on only when they hold exactly 1.
extern int32 o1; // use the background colour
extern int32 o2; // absolute links
extern int32 o3; // use the background image
extern bool kikon; // rows show icons
extern bool tikon; // the desktop's icon rather than the entry's own
extern bool mini;  // 16 x 16 rather than 32 x 32 icons
// The file panel opened last: 1 source, 2 target, 5 background image; 0 before any.
extern int32 mit;
// Never set to a folder: it creates folders by absolute path.
extern BDirectory BDir;

class TSiteGenerator {
public:
    explicit TSiteGenerator(TRunHost* host);
    virtual ~TSiteGenerator();

    // Blanks to "_" (page file names) into k1.
    void konv1(const char* text);
    // The shown form of a name into k2: HTML-escaped, the Hungarian letters as named entities,
    // every other non-ASCII character as a numeric reference.
    void konv2(const char* text);
    // A path as a link value into k3 / k3b: percent-encoded, "&" as "&amp;".
    void konv3(const char* text);
    void konv3b(const char* text);

    // The picture path relative to the target folder into r0: "folder/" removed.
    void relative0(const char* path, const char* folder);
    // The path as seen from the folder `base` ("../src/a.txt") into r1.
    void relative(const char* path, const char* base);

    // The file's size into ksize (-1 when it cannot be read).
    void getsize(const char* path);
    // "512 B", "3 KB", "1.50 MB".
    void ByteSizeStr(int64 size, BString& text);

    // The first 1024 bytes of the archive's FILE_ID.DIZ into des, up to a NUL byte.
    void Des(const char* path);

    // Exports the entry's icon as a JPEG picture; its path into kep ("" when none was made).
    void getikon(const char* path, bool trackerIcon);
    // Writes the bitmap as a picture of the given type; takes ownership of the bitmap.
    void saveBitmap(BBitmap* bitmap, const char* path, unsigned long type);

    // Writes the page of the folder at `path` and every page below it.
    void Dir2HTML(const char* path);

    // The whole generation run: target folder, root page, every folder page.
    void GenerateSite();

    const TRunReport& LastRun() const { return fReport; }

    // Stays on the source folder's file system: folders on others keep their row but are not
    // walked, as find -xdev does.
    void SetOneFileSystem(bool on) { fOneFileSystem = on; }
    // The page style, the modern page's language ("hu", "en"), the order of rows and whether a
    // folder's README is shown; the window keeps the defaults (the classic page).
    void SetPageStyle(TPageStyle style) { fOptions.style = style; }
    void SetLanguage(const std::string& language) { fOptions.language = language; }
    void SetSort(TSortKey key, bool reverse) { fOptions.sort = key, fOptions.reverse = reverse; }
    void SetReadme(bool on) { fOptions.readme = on; }
    // Entries left out of the pages (and folders not walked), by pattern or as dotfiles.
    void SetExclusions(const TExclusions& exclusions) { fOptions.exclusions = exclusions; }
    // Removes what earlier runs wrote into the target and this one did not make.
    void SetPrune(bool on) { fOptions.prune = on; }
    // Writes beside each page the same folder as JSON.
    void SetJson(bool on) { fOptions.json = on; }
    // Where the pages lie: flat in the target (the default), or one per folder at its place.
    void SetLayout(TPageLayout layout) { fOptions.layout = layout; }

    // Threads that look at files ahead of the walk: 0 for none, -1 (the default) for as many
    // as the machine has cores to spare.
    void SetReadAheadWorkers(int count) { fWorkers = count; }
    // A folder of more entries than this has its page written while its rows are made, and
    // holds none of its files' rows (the pages of a run sorted by name, the default).
    void SetStreamedEntries(size_t entries) { fStreamedEntries = entries; }
    static constexpr size_t kStreamedEntries = 4096;

protected:
    TRunHost* RunHost() const { return fHost; }

private:
    // A folder the walk is in: open, listed, its page growing. The walk keeps a stack of
    // them instead of recursing, so no depth of tree can run it out of stack.
    struct WalkFrame {
        int fd = -1;                  // the folder, open; -1 while closed to spare descriptors
        std::string name;             // its name in the folder above, to open it again
        // The walk's path before this folder was entered: its length when the folder's name
        // was added to it, or the whole path when a link led here and replaced it.
        size_t pathBefore = 0;
        size_t belowBefore = 0;
        std::string replacedPath;
        bool byLink = false;
        dev_t device = 0;
        ino_t inode = 0;
        BString pageName;
        TFolderListing own;
        TFolderListing* listing = &own;
        TReadAhead::FolderRef job;
        size_t next = 0;              // entries of the folders pass gone through
        size_t below = SIZE_MAX;      // the entry whose folder is being walked below this one
        struct stat belowStat {};
        bool isTarget = false;        // the target itself: what the run writes is no row
        // The folder is the target or lies in it by names, no link on the way: then `place`
        // is its path from the target ("" for the target), where the run's pages may lie.
        bool inTarget = false;
        std::string place;
        TFolderFacts facts;
    };

    // Pushes the folder open at `fd` (handed over), with its page's name and title; lists it.
    void Enter(int fd, std::string name, const std::string* linkPath, const struct stat& st,
               BString pageName, const char* title, TReadAhead::FolderRef job);
    // Walks until the stack is `bottom` deep again; `rootOfRun`: the bottom is a run's root.
    void Walk(size_t bottom, bool rootOfRun);
    // The next sub-folder of the folder at `depth`: entered, or its row made; false once
    // none is left.
    bool StepFolders(size_t depth);
    // The files pass, the page written, the folder left; its row goes to the folder above.
    void Leave(bool lastOfRun);
    // The descriptor of the folder at `depth`, opened again when it was closed to spare
    // descriptors.
    int DescriptorOf(size_t depth);
    void SpareDescriptors();
    // Whether the settings leave the entry out.
    bool IsExcluded(const TListedEntry& item, bool folder) const;
    // Whether the entry of the target folder is one of the run's own files.
    bool IsOwnOutput(const WalkFrame& frame, const TListedEntry& item) const;
    // The page name of the folder at `path`: its parent's name and its own.
    BString PageNameOf(const std::string& path);
    // The page of a sub-folder of the folder the walk is in, at `path`, in the run's layout.
    BString PageOfFolder(const TListedEntry& item, const std::string& path);
    // The folder in the target a page lies in, for its links ("" in the flat layout).
    std::string PageFolderOf(const std::string& pageName) const;
    // The path of an entry of the folder the walk is in.
    std::string PathOf(const TListedEntry& item) const { return entry_path(fPath, item); }
    // The page written for a folder the walk does not enter (skipped, or unreadable).
    BString EmptyPage(const TListedEntry& item, const struct stat& st);
    void AppendRowOfFolder(size_t depth, const TListedEntry& item, const struct stat& st,
                           const BString& pageName, const TEntryLook* icon = nullptr);
    void ReadFailed(const std::string& path, status_t status, bool folder);
    // Makes, checks and locks the target; B_OK, or the run's report says why not.
    status_t PrepareTarget(const BString& target);

    // `withIcon`: the icon is looked at even for a file the record knows.
    void LookAt(const std::string& path, TEntryLook* look, bool withIcon = false) const;
    // Closes the folder the calling thread keeps open for its looks.
    static void ForgetLookFolder();
    void WritePicture(const char* path, const std::shared_ptr<const std::vector<uint8>>& data);
    void CollectWritten(bool wait);
    // What became of a page or picture; `written` false: it held these very bytes already;
    // `noted`: the writer has noted it in the target's record already.
    void Written(bool page, const char* path, status_t status, bool written = true,
                 bool noted = false);
    // Adds a file the run wrote to the target's record.
    void Record(const char* path);
    BString TakePageName(const BString& base);
    BString TakePageName(const std::string& stem, const char* suffix);
    // The tree layout: the page of the folder at `place` below the source, at that place in
    // the target. Its one name; a file of the user's there keeps it, and the page is not
    // written.
    BString TakeTreePage(const std::string& place);
    // The path of an entry of the folder the walk is in as it lies there (a link itself, not
    // where it leads).
    std::string LinkItselfOf(const TListedEntry& item) const;
    // The place below the source of an entry of the folder the walk is in.
    std::string PlaceOf(const TListedEntry& item) const;
    // The page's folder in the target, made when missing, never through a link. B_OK or why
    // the page cannot go there.
    status_t MakePageFolder(const std::string& folder);
    // The picture folder's name in the target.
    const char* PictureFolder() const;
    // Writes the page; its text is handed over.
    void WritePage(const BString& name, TPageText text, const char* type = "text/html");
    // The page's path in the target, when it is to be written there (its folder made).
    bool PagePlace(const BString& name, BString* path);
    // A page written while it is made, through the writer; 0 when it is not written.
    uint64_t BeginPage(const BString& name, const char* type = "text/html");
    // The entry's icon as a picture in the target's picture folder, written unless this run
    // wrote the same one already; its path, or "" when the entry has no icon. `look` is the
    // look made ahead, when there is one.
    // `digest`, when given, gets the record's digest of the picture's bytes (0 when none
    // could be made).
    std::string ExportIcon(const std::string& path, const TEntryLook* look,
                           const TLookOptions& options, const std::string& target,
                           TPageStyle style, uint64_t* digest = nullptr);
    // The entry's icon as a picture: B_ENTRY_NOT_FOUND when the entry cannot be opened for it,
    // else how the encoding went. Safe from any thread.
    static status_t MakePicture(const std::string& path, const TLookOptions& options,
                                std::shared_ptr<const std::vector<uint8>>* data);
    // The record's digest of a picture's bytes, made once per distinct picture.
    uint64_t PictureDigest(const std::shared_ptr<const std::vector<uint8>>& data);
    // An icon looked at ahead, kept while the walk finds out whether its page is made again.
    struct MadeIcon {
        std::shared_ptr<const std::vector<uint8>> picture;
        int32 side = 0;
        bool tracker = false;
        bool transparent = false;
        status_t iconStatus = B_NO_INIT;
        status_t encodeStatus = B_NO_INIT;
    };
    // What the page is made from, beside its files (`files`: the digest of their facts).
    uint64_t PageInputs(const TFolderFacts& facts, uint64_t files, size_t fileRows) const;
    // On a worker: the files of the folder at `folder` listed and looked at in `listing`, when
    // they are as its page's memo says.
    void PrepareFiles(const std::string& folder, TFolderListing* listing) const;
    // The page as TakeMemo finds it, its files as a worker found them.
    bool TakePrepared(TFolderFacts& facts, uint64_t inputs, TPreparedFiles& prepared);
    // The page is in place with its JSON, as the record has them: they count as made.
    bool TakePageInPlace(const TFolderFacts& facts);
    // Hands the pictures of a page found in place to the writer.
    void HandOverClaims(TFileWriter::ClaimGroups claims);
    // Whether an icon looked at ahead agrees with the memo's picture `index` (-1: none).
    static bool IconAsMemoSays(const MadeIcon& made, int32_t index,
                               const TSiteTarget::PageMemo& memo, const TLookOptions& look);
    // The claim of the memo's picture `index` for the row of the entry at `target`.
    static TFileWriter::PictureClaim ClaimOf(const TSiteTarget::PageMemo& memo, int32_t index,
                                             std::string target, const TLookOptions& look);
    // The page as an earlier run made it from the same inputs, still in place with the
    // pictures of its files: their rows get those pictures and the page counts as made. False
    // when the page must be made again.
    bool TakeMemo(TFolderFacts& facts, uint64_t inputs, const std::vector<MadeIcon>& icons);
    // The digest of the run's settings its pages' memos go by.
    uint64_t MemoSettings() const;
    // The target folder as typed: the run's, or the host's outside a run.
    BString TargetText();
    // The folder's page: its facts sorted and built in the run's style, then written; a page
    // of many rows is handed to the writer piece by piece as it is built.
    void BuildAndWrite(TFolderFacts& facts);
    // What the modern page shows beside the rows: the folder's README and descript.ion.
    void ReadFolderExtras(size_t depth, TFolderFacts& facts);
    // The descriptions a file manager keeps for the folder's files, by name.
    std::unordered_map<std::string, std::string> ReadDescriptIon(size_t depth);
    // The folder's README, when the settings ask for it.
    void ReadReadme(size_t depth, TFolderFacts& facts);
    // A page written while its rows are made, with its JSON: begun with the folder's place
    // and its sub-folders' rows, given each file's row, ended.
    struct PageStreams {
        struct Stream {
            std::unique_ptr<TPageBuilder> builder;
            uint64_t page = 0; // the writer's, 0 when the page is not written
            std::unique_ptr<TPageOut> out;
        };
        Stream html;
        Stream json;
        bool hasJson = false;
        // The modern page's descriptions from the folder's descript.ion.
        std::unordered_map<std::string, std::string> described;
    };
    // A page of `rows` rows goes to the writer piece by piece as it is made.
    bool WritesWhileMade(const TFolderFacts& facts, size_t rows) const;
    bool StreamsPage(const WalkFrame& frame) const;
    std::unique_ptr<PageStreams> BeginStreams(size_t depth, TFolderFacts& facts);
    // The streams begun, and the rows the facts hold so far given to them.
    std::unique_ptr<PageStreams> OpenStreams(const TFolderFacts& facts);
    void StreamRow(PageStreams& streams, const TFolderFacts& facts, TRowFacts& row);
    void EndStreams(PageStreams& streams, const TFolderFacts& facts);
    TSiteSettings ReadSettings();
    void Failed(const BString& path, status_t status, const char* reason = nullptr);

    TRunHost* fHost;
    TRunReport fReport;
    std::string fTargetReal;
    std::string fRootTyped;
    // The path of the folder the walk is in, links followed: one string for the whole stack,
    // so a deep tree holds its long path once and not once per level.
    std::string fPath;
    // The same folder's path below the source, by the names the walk went down by (links
    // included): what exclusion patterns are matched against.
    std::string fPathBelow;
    BString fTargetText;
    std::unordered_set<std::string> fTakenPages;
    std::unordered_map<std::string, int> fNextSuffix;
    std::vector<std::unique_ptr<WalkFrame>> fWalk;
    std::vector<std::unique_ptr<WalkFrame>> fSpareFrames;
    // Every folder published so far, by device and inode, and the page it got.
    std::map<std::pair<dev_t, ino_t>, BString> fPublished;
    dev_t fSourceDevice = 0;
    std::unique_ptr<TSiteTarget> fTarget;
    dev_t fTargetDevice = 0;
    ino_t fTargetInode = 0;
    // The target lies inside the published tree: a page never takes the name of a file there.
    bool fTargetInTree = false;
    size_t fOpenFolders = 0;
    std::string fKeptName;
    // The tree layout: pages whose name a file of the user's holds (never written), and the
    // page folders known to be in place this run.
    std::unordered_set<std::string> fUsersPages;
    std::unordered_set<std::string> fPageFolders;

    int fWorkers = -1;
    size_t fStreamedEntries = kStreamedEntries;
    bool fStreamsWide = false;
    bool fOneFileSystem = false;
    // The options the window has no field for; the run's settings start from them.
    TSiteSettings fOptions;
    std::unique_ptr<TReadAhead> fReadAhead;
    std::unique_ptr<TFileWriter> fWriter;
    // The run's settings, read once when it starts.
    TSiteSettings fSettings;
    bool fInRun = false;
    // Pictures by content (the modern page): each distinct picture's digest, and those written.
    std::unordered_map<const std::vector<uint8>*, std::string> fDigests;
    std::unordered_map<const std::vector<uint8>*, std::shared_ptr<const std::vector<uint8>>>
        fDigestHolders;
    std::unordered_set<std::string> fPicturesWritten;
    // The icon options of the run, for the workers (the walk reads the variables themselves).
    TLookOptions fRunLook;
    // The record's page memos were made with this run's settings: a page whose inputs are
    // unchanged is not made again.
    uint64_t fMemoSettings = 0;
    bool fMemosUsable = false;
    // The workers find out for the walk whether a folder's files are as its memo says: where
    // no exclusion or file of the run's own may leave an entry out, which only the walk knows.
    bool fPrepareFiles = false;
    std::unordered_map<const std::vector<uint8>*,
                       std::pair<std::shared_ptr<const std::vector<uint8>>, uint64_t>>
        fPictureDigests;
};
