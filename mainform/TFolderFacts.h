// TFolderFacts: what one folder's page shows, as the walk found it, and the settings of a run.
//
// The walk reads the file system and fills these; a page builder turns one folder's facts and
// the run's settings into the page's bytes and touches nothing else. So every byte of a page
// can be tested from facts alone, without a file system, and a new page style is one more
// builder.
#pragma once

#include "mainform/TExclusions.h"
#include "platform/support/SupportDefs.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TPageStyle {
    Classic, // the written format, byte for byte
    Modern,  // UTF-8, headings, dates, sorting, themes
};

enum class TSortKey { Name, Size, Time };

// Where the pages lie in the target.
enum class TPageLayout {
    Flat, // every page in the target itself, named after its folder and the one above
    Tree, // one index page per folder at the folder's own place, pictures in murvatek-pic
};

// Everything a run takes from the window or the command line, read once when it starts.
struct TSiteSettings {
    std::string source;     // the source folder as typed
    std::string target;     // the target folder as typed
    std::string targetReal; // the target's canonical path (file links are made from it)
    std::string indexName;  // the root page's file name, blanks already turned into "_"
    std::string title;      // the root page's title as typed
    std::string color;      // background colour as typed
    std::string image;      // background picture as typed
    bool useColor = true;
    bool useImage = false;
    bool absoluteLinks = false;
    bool icons = true;
    bool trackerIcons = true; // the desktop's icon rather than the entry's own
    bool mini = true;         // 16 x 16 rather than 32 x 32
    bool oneFileSystem = false;
    TPageStyle style = TPageStyle::Classic;
    std::string language = "hu"; // "hu" or "en": the modern page's labels and lang
    TSortKey sort = TSortKey::Name;
    bool reverse = false;
    bool readme = false; // show a folder's README above its table (modern page)
    TExclusions exclusions; // entries left out of the pages, and folders not walked
    bool prune = false;     // remove the pages and pictures of earlier runs this one did not make
    bool json = false;      // beside each page, the folder as JSON (the page's name, ".json")
    TPageLayout layout = TPageLayout::Flat;
};

// One row of a page: a sub-folder or a regular file.
struct TRowFacts {
    bool folder = false;
    std::string name;        // the entry's own name in its folder, as bytes
    std::string path; // the entry's own path (the link itself, for a link); "" when it is `target`
    std::string target;      // the path of what it leads to, links followed (= path otherwise)
    bool link = false;       // the entry is a symbolic link
    std::string pageName;    // a folder: the page its row links to
    int64 size = -1;         // a file: its size in bytes, -1 when unknown
    int64 modified = 0;      // seconds since the epoch
    std::string description; // a file: its FILE_ID.DIZ bytes as found (or its descript.ion text)
    std::string picture;     // the path of the row's icon picture as written; "" when none

    // The entry's own path: the link itself for a link, else where it lies. A file's row keeps
    // one path only, so a folder of a million rows sorted for its page holds no second one.
    const std::string& OwnPath() const { return path.empty() ? target : path; }
};

// A step of the way from the root page down to a folder.
struct TCrumb {
    std::string name;     // the folder's name (the root: the source folder's own name)
    std::string pageName; // its page
};

// One folder's page: its place in the site and its rows, folders first, in walk order.
struct TFolderFacts {
    bool root = false;
    std::string title;       // the root: the typed title; a folder: its own name (bytes)
    std::string path;        // the folder's path, links followed
    std::string holderName;  // the name the folder's page names use for it (its own leaf)
    std::string pageName;    // the page being built, named from the target folder
    // The folder the page lies in, from the target ("" for the target itself: every page of
    // the flat layout); the page's links start there.
    std::string pageFolder;
    std::vector<TCrumb> way; // from the root page down to the folder above (empty at the root)
    std::string readme;      // the folder's README, when asked for and found
    bool readmeIsMarkdown = false;
    std::vector<TRowFacts> rows;
};

// A page's bytes as they are built, in pieces of about a megabyte, so a page of many thousand
// rows never needs one block twice its size.
using TPageText = std::vector<std::string>;

class TPageOut {
public:
    // Where full pieces go as they are made, when a page is written while it is built; without
    // one, every piece is kept.
    using Sink = std::function<void(std::string piece)>;
    TPageOut() = default;
    explicit TPageOut(Sink sink) : fSink(std::move(sink)) {}
    void Add(std::string_view bytes);
    TPageOut& operator<<(std::string_view bytes)
    {
        Add(bytes);
        return *this;
    }
    TPageText& Pieces() { return fPieces; }
    // The whole page as one string (tests).
    std::string Joined() const;
    // Hands what is not yet handed over to the sink.
    void Finish();

private:
    static constexpr size_t kPiece = 1 << 20;
    TPageText fPieces;
    Sink fSink;
};

// A page made row by row: its beginning from the folder's place, each row as it comes, in the
// order the page shows them, and its end. A builder keeps what its end tells of the rows.
class TPageBuilder {
public:
    virtual ~TPageBuilder() = default;
    virtual void Begin(const TFolderFacts& folder, TPageOut& out) = 0;
    virtual void Row(const TFolderFacts& folder, const TRowFacts& row, TPageOut& out) = 0;
    virtual void End(const TFolderFacts& folder, TPageOut& out) = 0;
    // The page of the folder's rows as they stand.
    void Build(const TFolderFacts& folder, TPageOut& out)
    {
        Begin(folder, out);
        for (const TRowFacts& row : folder.rows)
            Row(folder, row, out);
        End(folder, out);
    }
};

// How `page` links to a page or picture of the site named from the target folder: the name
// itself for a page in the target, else the way there from the page's own folder.
std::string site_link(const TFolderFacts& page, std::string_view nameInTarget);
// The folder a page's links to files start from, links followed: where the page lies.
std::string page_base(const TFolderFacts& page, const TSiteSettings& settings);
// The link to a row's picture: its path with absolute links, else the way from the page.
std::string picture_link(const TFolderFacts& page, const TRowFacts& row,
                         const TSiteSettings& settings);

// The rows in the order the settings ask: folders first, then files, each group by the sort
// key (names in byte order break ties), reversed on request.
void sort_rows(std::vector<TRowFacts>* rows, const TSiteSettings& settings);
