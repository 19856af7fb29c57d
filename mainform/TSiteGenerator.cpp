// The site generator: one HTML index page per folder of a tree.
//
// A run walks the source folder in two passes, folders then regular files. For every folder it
// meets, Dir2HTML first writes that folder's page (and, recursively, every page below it), then
// the folder's row is built; so pages are written deepest first and the root page last. All pages
// lie flat in the target folder; icons are exported as JPEG pictures into its "pic" folder.
//
// The conversions leave their results in process-wide slots that every row overwrites, so each
// row's values are computed right before the row is built and consumed at once.
#include "mainform/TSiteGenerator.h"

#include "mainform/TFileWriter.h"
#include "mainform/TReadAhead.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BZipReader.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

BString k1, k2, k3, k3b, r0, r1, des, kep;
int64 ksize = 0;
int32 o1 = 1;
int32 o2 = 0;
int32 o3 = 0;
bool kikon = true;
bool tikon = true;
bool mini = true;
int32 mit = 0;
BDirectory BDir;

namespace {

constexpr size_t kDescriptionLength = 1024;

struct Entity {
    uint32 codePoint;
    const char* text;
};

// The Hungarian accented letters, written as named entities; the double-acute letters use the
// tilde entities, as pages of this kind always have.
constexpr Entity kEntities[] = {
    {0xE1, "&aacute;"}, {0xE9, "&eacute;"}, {0xED, "&iacute;"}, {0xF3, "&oacute;"},
    {0xFA, "&uacute;"}, {0xF6, "&ouml;"},   {0xFC, "&uuml;"},   {0x151, "&otilde;"},
    {0x171, "&utilde;"}, {0xC1, "&Aacute;"}, {0xC9, "&Eacute;"}, {0xCD, "&Iacute;"},
    {0xD3, "&Oacute;"}, {0xDA, "&Uacute;"}, {0xD6, "&Ouml;"},   {0xDC, "&Uuml;"},
    {0x150, "&Otilde;"}, {0x170, "&Utilde;"},
};

const char* html_escape_of(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// Escapes text that came from the file system or an archive; every other byte stays.
BString escaped(const char* text)
{
    BString out;
    if (!text)
        return out;
    const char* run = text;
    for (const char* p = text; *p; p++) {
        if (const char* entity = html_escape_of(*p)) {
            out.Append(run, int32(p - run));
            out += entity;
            run = p + 1;
        }
    }
    out += run;
    return out;
}

// Decodes one UTF-8 character at p (well-formed sequences only, as the WHATWG decoder does).
// Returns the bytes taken; a malformed sequence takes its maximal valid prefix, at least one
// byte, and gives U+FFFD.
int decode_utf8(const unsigned char* p, uint32* codePoint)
{
    unsigned char c = p[0];
    int need;
    uint32 value;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2, value = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3, value = c & 0x07;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        *codePoint = 0xFFFD;
        return 1;
    }
    int taken = 1;
    for (int i = 0; i < need; i++) {
        unsigned char next = p[taken];
        if (next < low || next > high) {
            *codePoint = 0xFFFD;
            return taken;
        }
        low = 0x80, high = 0xBF;
        value = (value << 6) | (next & 0x3F);
        taken++;
    }
    *codePoint = value;
    return taken;
}

bool link_keeps(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("-._~/!$'()*+,;=@", c) != nullptr && c != 0;
}

// A path as the value of an href or src attribute. Pages declare no character set, so every
// byte outside plain ASCII is percent-encoded and the link reaches the file however the
// browser reads the page.
BString link_text(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    BString out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (link_keeps(*p)) {
            out += char(*p);
        } else if (*p == '&') {
            out += "&amp;";
        } else {
            char encoded[4] = {'%', kHex[*p >> 4], kHex[*p & 15], 0};
            out += encoded;
        }
    }
    return out;
}

// The first 1024 bytes of an archive's FILE_ID.DIZ, up to a NUL byte; "" for anything else.
BString read_description(const char* path)
{
    BString text;
    BZipReader archive(path, "FILE_ID.DIZ");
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

// The entry's icon at the size asked for, or null when the entry cannot be opened.
BBitmap* icon_of(const BEntry& entry, bool trackerIcon, bool small)
{
    BNode node;
    BNodeInfo info;
    if (node.SetTo(&entry) != B_OK || info.SetTo(&node) != B_OK)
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

// The bitmap as a picture of the given type; takes the bitmap.
status_t encode_picture(BBitmap* bitmap, uint32 type, BMallocIO* out)
{
    BBitmapStream stream(bitmap);
    return BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, out, type);
}

// The icon as a JPEG picture; takes the icon. Most files show one of a few icons: each
// thread encodes an icon once and hands out the same bytes for it after.
std::shared_ptr<const std::vector<uint8>> shared_picture(BBitmap* icon, status_t* status)
{
    struct Encoded {
        std::shared_ptr<const std::vector<uint8>> picture;
        status_t status;
    };
    thread_local std::unordered_map<std::string, Encoded> encoded;
    // Icons of their own may differ for every file: the memory stays bounded.
    constexpr size_t kMostIcons = 1024;
    std::string key;
    key.reserve(size_t(icon->BitsLength()) + 16);
    key += std::to_string(int(icon->ColorSpace())) + ":" + std::to_string(icon->BytesPerRow()) + ":";
    key.append(static_cast<const char*>(icon->Bits()), size_t(icon->BitsLength()));
    auto known = encoded.find(key);
    if (known != encoded.end()) {
        delete icon;
        *status = known->second.status;
        return known->second.picture;
    }
    BMallocIO picture;
    *status = encode_picture(icon, make_type_code("JPEG"), &picture);
    const uint8* bytes = static_cast<const uint8*>(picture.Buffer());
    auto shared =
        std::make_shared<const std::vector<uint8>>(bytes, bytes + picture.BufferLength());
    if (encoded.size() >= kMostIcons)
        encoded.clear();
    encoded.emplace(std::move(key), Encoded{shared, *status});
    return shared;
}

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        i = end + 1;
    }
    return parts;
}

// The sub-folder the walk is about to descend into, as its parent's listing found it. The
// listing names it by a path that holds no link and has looked at it already, so its page
// opens it from that entry and takes that look, instead of finding it again by path and
// asking the kernel for its canonical path; with workers, its listing may be made already.
struct FolderHint {
    const char* path = nullptr;
    const BEntry* entry = nullptr;
    struct stat st {};
    TReadAhead::FolderRef folder;
};

thread_local FolderHint tFolderHint;

// Lists a folder in the walk's order. With `lookAtKinds`, every entry that may be a folder is
// looked at now; otherwise that waits for the entry's turn.
void list_folder(const BEntry& folder, TFolderListing* listing, bool lookAtKinds)
{
    listing->entries.clear();
    BDirectory dir(&folder);
    listing->status = dir.InitCheck();
    if (listing->status != B_OK)
        return;
    dir.GetEntry(&listing->self);
    listing->entries.reserve(size_t(dir.CountEntries()));
    BEntry entry;
    while (dir.GetNextEntry(&entry, true) == B_OK) {
        TListedEntry& item = listing->entries.emplace_back();
        item.entry = std::move(entry);
        mode_t kind = item.entry.KnownKind();
        if (lookAtKinds && (kind == 0 || kind == S_IFDIR))
            item.statStatus = item.entry.GetStat(&item.st);
    }
}

} // namespace

TSiteGenerator::TSiteGenerator(TRunHost* host) : fHost(host) {}

TSiteGenerator::~TSiteGenerator() = default;

// ---- Text conversions -------------------------------------------------------------------

void TSiteGenerator::konv1(const char* text)
{
    BString work(text);
    work.ReplaceAll(" ", "_", 0);
    k1 = std::move(work);
}

void TSiteGenerator::konv2(const char* text)
{
    BString work;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        if (*p < 0x80) {
            const char* entity = html_escape_of(char(*p));
            if (entity)
                work += entity;
            else
                work += char(*p);
            p++;
            continue;
        }
        uint32 codePoint;
        p += decode_utf8(p, &codePoint);
        const char* named = nullptr;
        for (const Entity& e : kEntities) {
            if (e.codePoint == codePoint)
                named = e.text;
        }
        if (named)
            work += named;
        else
            work << "&#" << static_cast<unsigned int>(codePoint) << ";";
    }
    k2 = std::move(work);
}

void TSiteGenerator::konv3(const char* text)
{
    k3 = link_text(text);
}

void TSiteGenerator::konv3b(const char* text)
{
    k3b = link_text(text);
}

// ---- Relative paths ---------------------------------------------------------------------

void TSiteGenerator::relative0(const char* path, const char* folder)
{
    BString work(path);
    BString search(folder);
    search += "/";
    work.ReplaceAll(search.String(), "", 0);
    r0 = std::move(work);
}

void TSiteGenerator::relative(const char* path, const char* base)
{
    // Component by component, so the link reaches the file from any base folder.
    if (!path || path[0] != '/' || !base || base[0] != '/') {
        r1 = path;
        return;
    }
    std::vector<std::string_view> to = components(path);
    std::vector<std::string_view> from = components(base);
    size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common])
        common++;
    std::vector<std::string_view> parts(from.size() - common, "..");
    parts.insert(parts.end(), to.begin() + std::ptrdiff_t(common), to.end());
    BString work;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0)
            work += "/";
        work.Append(parts[i].data(), int32(parts[i].size()));
    }
    if (work.IsEmpty())
        work = ".";
    r1 = std::move(work);
}

// ---- Sizes and descriptions -------------------------------------------------------------

const TEntryLook* TSiteGenerator::LookFor(const char* path) const
{
    if (fLook && path && fLookPath && std::strcmp(path, fLookPath) == 0)
        return fLook;
    return nullptr;
}

void TSiteGenerator::getsize(const char* path)
{
    if (const TEntryLook* look = LookFor(path)) {
        bool file = look->statStatus == B_OK && S_ISREG(look->st.st_mode);
        ksize = file ? int64(look->st.st_size) : -1;
        return;
    }
    // A plain stat: opening the file would need rights the size does not. The listing hands
    // over paths with links already followed, so the link case costs a second look only.
    BEntry entry(path, false);
    struct stat st;
    status_t status = entry.GetStat(&st);
    if (status == B_OK && S_ISLNK(st.st_mode)) {
        entry.SetTo(path, true);
        status = entry.GetStat(&st);
    }
    ksize = status == B_OK && !S_ISLNK(st.st_mode) ? int64(st.st_size) : -1;
}

void TSiteGenerator::ByteSizeStr(int64 size, BString& text)
{
    BString work;
    if (size <= 1023)
        work << static_cast<long long>(size) << " B";
    else if (size <= 1048575)
        work << static_cast<long long>((size + 512) / 1024) << " KB";
    else
        work << float(size) / 1048576.0f << " MB";
    text = std::move(work);
}

void TSiteGenerator::Des(const char* path)
{
    des = "";
    if (const TEntryLook* look = LookFor(path))
        des = look->description;
    else
        des = read_description(path);
}

// ---- Icons ------------------------------------------------------------------------------

void TSiteGenerator::getikon(const char* path, bool trackerIcon)
{
    BString picture;
    BEntry entry(path, false);
    BPath entryPath(&entry);
    auto picture_path = [&] {
        picture = fHost->RunInput(TRunInput::Target);
        picture << "/pic/" << entryPath.Leaf() << (mini ? "_m.jpg" : ".jpg");
    };
    const TEntryLook* look = LookFor(path);
    if (look && look->iconSide == (mini ? 16 : 32) && look->iconTracker == trackerIcon) {
        // Read ahead: the picture is made; what is left is to write it, in walk order.
        if (look->iconStatus == B_OK) {
            picture_path();
            if (look->encodeStatus == B_OK)
                WritePicture(picture.String(), look->picture);
            else
                Failed(picture, look->encodeStatus);
        }
    } else if (BBitmap* icon = icon_of(entry, trackerIcon, mini)) {
        picture_path();
        saveBitmap(icon, picture.String(), make_type_code("JPEG"));
    }
    kep = std::move(picture);
}

void TSiteGenerator::saveBitmap(BBitmap* bitmap, const char* path, unsigned long type)
{
    BMallocIO picture;
    status_t status = encode_picture(bitmap, uint32(type), &picture);
    if (status != B_OK) {
        Failed(path, status);
        return;
    }
    const uint8* bytes = static_cast<const uint8*>(picture.Buffer());
    WritePicture(path, std::make_shared<const std::vector<uint8>>(
                           bytes, bytes + picture.BufferLength()));
}

void TSiteGenerator::WritePicture(const char* path,
                                  const std::shared_ptr<const std::vector<uint8>>& data)
{
    BString folder = fHost->RunInput(TRunInput::Target);
    folder += "/pic";
    if (fWriter) {
        fWriter->WritePicture(path, folder.String(), data);
        return;
    }
    Written(false, path, write_picture_file(path, folder.String(), data->data(), data->size()));
}

void TSiteGenerator::CollectWritten(bool wait)
{
    if (!fWriter)
        return;
    if (wait)
        fWriter->Flush();
    for (const TFileWriter::Outcome& outcome : fWriter->TakeOutcomes())
        Written(outcome.kind == TFileWriter::kPage, outcome.path.c_str(), outcome.status);
}

bool TSiteGenerator::SettleBeforeListing(const BString& listPath, const char* canonical)
{
    // The run writes into the target folder and its pictures' folder: when they lie inside
    // the tree, they are listed at their turn, once the writer is done with them, or a listing
    // could miss a page or show one half-way through its writing. A folder is known for sure
    // by its canonical path; the source as typed may name the target by another one, and
    // counts as written into until it is opened.
    std::string pictures = fTargetReal + "/pic";
    bool written;
    if (canonical) {
        written = canonical == fTargetReal || canonical == pictures;
    } else {
        BPath path(listPath.String());
        std::string_view listed(path.Path() ? path.Path() : "");
        written = listPath == fRootListPath || listed == fTargetReal || listed == pictures;
    }
    if (written)
        CollectWritten(true);
    return written;
}

void TSiteGenerator::Written(bool page, const char* path, status_t status)
{
    if (status != B_OK) {
        Failed(path, status);
    } else if (page) {
        fReport.pages++;
        fHost->PageWritten(path);
    } else {
        fReport.pictures++;
    }
}

// ---- Pages ------------------------------------------------------------------------------

void TSiteGenerator::AppendHead(BString& page, const char* title)
{
    page << "<html>\n<head>\n\t<title>" << title << "</title>\n</head>\n<body";
    if (o3 == 1)
        page << " background=\"" << fHost->RunInput(TRunInput::BackgroundImage) << "\"";
    if (o1 == 1)
        page << " bgcolor=\"" << fHost->RunInput(TRunInput::BackgroundColor) << "\"";
    page << " link=\"#1144AA\" vlink=\"#7744AA\" alink=\"#FF0000\">\n<table border=\"0\">\n";
}

void TSiteGenerator::ReservePage(BString& page, const TFolderListing& listing) const
{
    // A page of many rows would otherwise double its room several times over; the room of a
    // piece is bounded, since a page goes on in a new piece past kPagePiece bytes.
    constexpr size_t kHead = 512, kRowWithIcon = 512, kRow = 336;
    size_t room = kHead + listing.entries.size() * (kikon ? kRowWithIcon : kRow);
    page.Reserve(int32(std::min(room, kPagePiece + kPieceSlack)));
}

void TSiteGenerator::SealPiece(BString& page, TPageText& sealed) const
{
    if (size_t(page.Length()) < kPagePiece)
        return;
    sealed.push_back(page.Detach());
    page.Reserve(int32(kPagePiece + kPieceSlack));
}

void TSiteGenerator::AppendIconLink(const char* path)
{
    getikon(path, tikon);
    if (o2 == 1)
        r0 = kep;
    else
        relative0(kep.String(), fHost->RunInput(TRunInput::Target).String());
    konv3b(r0.String());
}

void TSiteGenerator::AppendFolderRow(BString& page, const char* holderName, const char* path,
                                     const BString& pageName)
{
    BPath folder(path);
    BString joined(holderName);
    joined += folder.Leaf();
    konv1(joined.String());
    konv2(folder.Leaf());
    // The row links to the page actually written for the folder, which k1 names unless the
    // name was taken already or the folder lies elsewhere.
    BString link = link_text(pageName.String());
    if (kikon) {
        AppendIconLink(path);
        const char* side = mini ? "16" : "32";
        page << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"" << side
             << "\"><img src=\"" << k3b << "\" width=\"" << side << "\" height=\"" << side
             << "\" border=\"0\"></td>\n\t\t<td valign=\"middle\">&nbsp;<a href=\"" << link
             << "\">" << k2 << "</a></td>\n\t</tr>\n";
    } else {
        page << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\" "
                "valign=\"middle\">&nbsp;<a href=\""
             << link << "\">" << k2 << "</a></td>\n\t</tr>\n";
    }
}

void TSiteGenerator::AppendFileRow(BString& page, const char* path)
{
    getsize(path);
    BString sizeText;
    if (ksize >= 0)
        ByteSizeStr(ksize, sizeText);
    if (o2 == 1)
        r1 = path;
    else
        relative(path, fTargetReal.c_str());
    konv3(r1.String());
    BPath file(path);
    konv2(file.Leaf());
    Des(path);
    BString description = escaped(des.String());
    if (kikon) {
        AppendIconLink(path);
        const char* side = mini ? "16" : "32";
        page << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"" << side
             << "\"><img src=\"" << k3b << "\" width=\"" << side << "\" height=\"" << side
             << "\" border=\"0\"></td>\n\t\t<td width=\"400\" align=\"left\" "
                "valign=\"middle\">&nbsp;<a href=\""
             << k3 << "\">" << k2
             << "</a></td>\n\t\t<td width=\"80\" align=\"right\" valign=\"middle\">" << sizeText
             << "</td>\n\t\t<td width=\"10\" align=\"left\" valign=\"middle\">&nbsp;</td>\n\t\t<td "
                "align=\"left\" valign=\"middle\">"
             << description << "</td>\n\t</tr>\n";
    } else {
        page << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\">&nbsp;<a href=\""
             << k3 << "\">" << k2
             << "</a></td>\n\t\t<td  width=\"80\" align=\"right\" valign=\"middle\">" << sizeText
             << "</td>\n\t\t<td width=\"10\">&nbsp;</td>\n\t\t<td align=\"left\" "
                "valign=\"middle\">"
             << description << "</td>\n\t</tr>\n";
    }
    fReport.files++;
}

BString TSiteGenerator::TakePageName(const BString& base)
{
    std::string stem(base.View());
    std::string name = stem + ".html";
    if (!fTakenPages.insert(name).second) {
        // Each name remembers its next number, so a thousand "DocsDocs" cost no more than one.
        int& next = fNextSuffix[stem];
        do
            name = stem + "_" + std::to_string(next < 2 ? (next = 2) : next) + ".html";
        while (next++, !fTakenPages.insert(name).second);
    }
    return BString(name.c_str());
}

BString TSiteGenerator::PageOfFolder(const struct stat& st, const char* path)
{
    // A folder already on the way down from the source is not walked again: its row links to
    // the page that is being written for it.
    for (const WalkFrame& frame : fWalk) {
        if (frame.device == st.st_dev && frame.inode == st.st_ino)
            return frame.page;
    }
    Dir2HTML(path);
    return fLastPage;
}

TFolderListing* TSiteGenerator::ListingOf(const BEntry* folder, TReadAhead::FolderRef& job,
                                          bool settled, TFolderListing* own)
{
    // A folder the run writes into is listed now, not ahead.
    if (job && settled) {
        fReadAhead->Forget(job);
        job = nullptr;
    }
    if (job)
        return &fReadAhead->Listing(job);
    if (!folder)
        return own;
    bool ahead = fReadAhead && fReadAhead->Enabled();
    list_folder(*folder, own, ahead);
    if (!ahead)
        return own;
    // Listed here, its sub-folders and files still go to the workers.
    std::vector<TReadAhead::Inode> above;
    for (const WalkFrame& frame : fWalk)
        above.emplace_back(frame.device, frame.inode);
    struct stat st;
    if (own->status == B_OK && own->self.GetStat(&st) == B_OK)
        above.emplace_back(st.st_dev, st.st_ino);
    job = fReadAhead->Adopt(std::move(*own), std::move(above));
    return &fReadAhead->Listing(job);
}

void TSiteGenerator::WalkFolder(const TFolderListing& listing, const TReadAhead::FolderRef& job,
                                const BString& listPath, BString& page, TPageText& sealed)
{
    BPath holder(listPath.String());
    BString holderName(holder.Leaf() ? holder.Leaf() : "");

    for (size_t i = 0; i < listing.entries.size(); i++) {
        // One look at the entry tells both whether it is a folder and where it lies; a kind
        // the listing knows to be something else needs none.
        const TListedEntry& item = listing.entries[i];
        mode_t kind = item.entry.KnownKind();
        if (kind != 0 && kind != S_IFDIR)
            continue;
        struct stat st = item.st;
        status_t status = item.statStatus;
        if (status == B_NO_INIT)
            status = item.entry.GetStat(&st);
        if (status != B_OK || !S_ISDIR(st.st_mode))
            continue;
        BPath path(&item.entry);
        tFolderHint = FolderHint{path.Path(), &item.entry, st,
                                 fReadAhead ? fReadAhead->SubFolder(job, i) : nullptr};
        BString pageName = PageOfFolder(st, path.Path());
        tFolderHint = FolderHint();
        AppendFolderRow(page, holderName.String(), path.Path(), pageName);
        SealPiece(page, sealed);
        CollectWritten(false);
        fHost->EntryDone(fReport);
    }

    // The files pass goes over the same listing, and the looks made ahead for it. A folder
    // the run writes into is listed anew, so it shows what came meanwhile (the pages, when the
    // target lies inside the tree); one named by its canonical path is opened by it straight
    // away, any other is found again by the path it was given.
    const TFolderListing* files = &listing;
    TFolderListing again;
    BPath canonical(&listing.self);
    bool opened = listing.status == B_OK && canonical.InitCheck() == B_OK;
    bool fresh = SettleBeforeListing(listPath, opened ? canonical.Path() : nullptr);
    if (fresh) {
        BDirectory finder;
        BEntry found;
        if (opened && listPath.View() == std::string(canonical.Path()) + "/")
            list_folder(listing.self, &again, false);
        else if (!listPath.IsEmpty() && finder.FindEntry(listPath.String(), &found) == B_OK)
            list_folder(found, &again, false);
        files = &again;
    }

    for (size_t i = 0; i < files->entries.size(); i++) {
        const BEntry& entry = files->entries[i].entry;
        BPath path(&entry);
        TEntryLook look;
        bool looked = !fresh && fReadAhead && fReadAhead->TakeLook(job, i, &look);
        bool isFile = looked ? look.statStatus == B_OK && S_ISREG(look.st.st_mode) : entry.IsFile();
        if (isFile) {
            fLook = looked ? &look : nullptr;
            fLookPath = path.Path();
            AppendFileRow(page, path.Path());
            SealPiece(page, sealed);
            fLook = nullptr;
            fLookPath = nullptr;
        }
        CollectWritten(false);
        fHost->EntryDone(fReport);
    }
}

void TSiteGenerator::LookAt(const char* path, TEntryLook* look) const
{
    // Runs on a worker thread: it reads the file system and the run's copies of the options,
    // never a result slot or the host.
    BEntry entry(path, false);
    look->statStatus = entry.GetStat(&look->st);
    if (look->statStatus != B_OK || !S_ISREG(look->st.st_mode))
        return;
    // A file shorter than a zip's end record is no archive: not even opened.
    if (look->st.st_size >= 22)
        look->description = read_description(path);
    if (!fRunIcons)
        return;
    look->iconSide = fRunMini ? 16 : 32;
    look->iconTracker = fRunTracker;
    BBitmap* icon = icon_of(entry, fRunTracker, fRunMini);
    look->iconStatus = icon ? B_OK : B_ENTRY_NOT_FOUND;
    if (!icon)
        return;
    look->picture = shared_picture(icon, &look->encodeStatus);
}

void TSiteGenerator::WritePage(const BString& name, TPageText& sealed, BString& last)
{
    BString path = fHost->RunInput(TRunInput::Target);
    path << "/" << name;
    if (name.IsEmpty()) {
        Failed(path, B_BAD_VALUE, "the index file name is empty");
        return;
    }
    sealed.push_back(last.Detach());
    if (fWriter) {
        fWriter->WritePage(path.String(), std::move(sealed));
        return;
    }
    Written(true, path.String(), write_page_file(path.String(), sealed));
}

void TSiteGenerator::Failed(const BString& path, status_t status, const char* reason)
{
    TWriteFailure failure{path, status, BString(reason ? reason : strerror_status(status))};
    fReport.failures.push_back(failure);
    fHost->WriteFailed(failure);
}

// ---- The walk ---------------------------------------------------------------------------

void TSiteGenerator::Dir2HTML(const char* path)
{
    BString listPath(path);
    listPath += "/";
    BDirectory finder;
    BEntry found;
    const BEntry* entry = nullptr;
    BPath folder;
    FolderHint hint = std::move(tFolderHint);
    tFolderHint = FolderHint();
    bool hinted = hint.entry && hint.path && std::strcmp(hint.path, path) == 0;
    if (hinted)
        entry = hint.entry;
    else if (finder.FindEntry(listPath.String(), &found) == B_OK)
        entry = &found;
    if (entry)
        folder.SetTo(entry);
    // A folder that vanished still gets its (empty) page under the name its row links to.
    if (folder.InitCheck() != B_OK)
        folder.SetTo(path);
    BPath parent;
    folder.GetParent(&parent);

    BString joined(parent.Leaf());
    joined += folder.Leaf();
    konv1(joined.String());
    BString pageName = TakePageName(k1);

    // A folder that cannot be opened lists nothing, as one that is not found does.
    TReadAhead::FolderRef job = hinted ? std::move(hint.folder) : nullptr;
    TFolderListing own;
    bool settled = SettleBeforeListing(listPath, hinted ? folder.Path() : nullptr);
    TFolderListing* listing = ListingOf(entry, job, settled, &own);

    struct stat st;
    // The listing's look at a hinted folder is the folder's own stat: its path holds no link.
    if (hinted)
        st = hint.st;
    bool onWalk = listing->status == B_OK && (hinted || listing->self.GetStat(&st) == B_OK);
    if (onWalk)
        fWalk.push_back(WalkFrame{st.st_dev, st.st_ino, pageName});
    fReport.folders++;
    fHost->FolderStarted(path, fReport);

    konv2(folder.Leaf());
    BString page;
    ReservePage(page, *listing);
    AppendHead(page, k2.String());
    TPageText sealed;
    WalkFolder(*listing, job, listPath, page, sealed);
    page << "</table>\n</body>\n</html>\n";
    WritePage(pageName, sealed, page);

    if (onWalk)
        fWalk.pop_back();
    if (job)
        fReadAhead->Forget(job);
    fLastPage = pageName;
}

void TSiteGenerator::GenerateSite()
{
    fReport = TRunReport();
    fTakenPages.clear();
    fNextSuffix.clear();
    fWalk.clear();

    BString target = fHost->RunInput(TRunInput::Target);
    BEntry targetEntry(target.String());
    if (!targetEntry.Exists())
        BDir.CreateDirectory(target.String(), nullptr);
    // File links are made relative to where the pages really lie.
    BEntry realTarget(target.String(), true);
    BPath realTargetPath(&realTarget);
    fTargetReal = realTargetPath.Path() ? realTargetPath.Path() : target.String();

    fHost->RunStarted();

    fRunIcons = kikon;
    fRunMini = mini;
    fRunTracker = tikon;
    int workers = fWorkers;
    if (workers < 0)
        workers = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 6);
    if (workers > 0) {
        fReadAhead = std::make_unique<TReadAhead>(
            workers,
            [](const BEntry& folder, TFolderListing* listing) {
                list_folder(folder, listing, true);
            },
            [this](const char* path, TEntryLook* look) { LookAt(path, look); });
        try {
            fWriter = std::make_unique<TFileWriter>();
        } catch (const std::system_error&) {
            // No thread to spare: the walk writes its pictures itself.
        }
    }

    // An empty source names no folder: it must not become "/" and publish the whole disk.
    BString listPath = fHost->RunInput(TRunInput::Source);
    if (!listPath.IsEmpty())
        listPath += "/";
    fRootListPath = listPath;
    BDirectory finder;
    BEntry entry;
    bool found = !listPath.IsEmpty() && finder.FindEntry(listPath.String(), &entry) == B_OK;

    konv1(fHost->RunInput(TRunInput::IndexName).String());
    BString rootPage = k1;
    if (!rootPage.IsEmpty())
        fTakenPages.insert(std::string(rootPage.View()));
    TReadAhead::FolderRef job;
    TFolderListing own;
    TFolderListing* listing = ListingOf(found ? &entry : nullptr, job, false, &own);
    struct stat st;
    if (listing->status == B_OK && listing->self.GetStat(&st) == B_OK)
        fWalk.push_back(WalkFrame{st.st_dev, st.st_ino, rootPage});
    fReport.folders++;
    fHost->FolderStarted(listPath.String(), fReport);

    BString page;
    ReservePage(page, *listing);
    AppendHead(page, fHost->RunInput(TRunInput::Title).String());
    TPageText sealed;
    WalkFolder(*listing, job, listPath, page, sealed);
    page << "</table>\n</body>\n</html>\n";
    if (job)
        fReadAhead->Forget(job);
    // Every other file is in place before the root page, the last file of a run, appears.
    CollectWritten(true);
    fWriter.reset();
    WritePage(rootPage, sealed, page);

    fWalk.clear();
    fReadAhead.reset();
    fHost->RunEnded(fReport);
}
