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

#include "mainform/HtmlText.h"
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
#include <fcntl.h>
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
    return with_entities(text, html_escape_of);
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

// The bitmap as a picture of the given type; takes the bitmap.
status_t encode_picture(BBitmap* bitmap, uint32 type, BMallocIO* out)
{
    BBitmapStream stream(bitmap);
    return BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, out, type);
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
        append_code_point_html(work, codePoint);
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
        des = read_description_of(path);
}

// ---- Icons ------------------------------------------------------------------------------

void TSiteGenerator::getikon(const char* path, bool trackerIcon)
{
    BString picture;
    auto picture_path = [&] {
        // A name at the length limit still gets a picture name the file system takes.
        std::string_view full(path ? path : "");
        while (full.size() > 1 && full.back() == '/')
            full.remove_suffix(1);
        std::string_view leaf = full.substr(full.rfind('/') + 1);
        picture = fHost->RunInput(TRunInput::Target);
        picture << "/pic/" << fitted_name(leaf, mini ? "_m.jpg" : ".jpg").c_str();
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
    } else if (BBitmap* icon = entry_icon(path, trackerIcon, mini)) {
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

void TSiteGenerator::Record(const char* path)
{
    // The record names what lies in the target by its name there.
    if (!fTarget)
        return;
    std::string_view written(path);
    std::string_view folder = fTargetText.View();
    if (written.size() > folder.size() + 1 && written.compare(0, folder.size(), folder) == 0 &&
        written[folder.size()] == '/')
        fTarget->Record(std::string(written.substr(folder.size() + 1)));
}

void TSiteGenerator::Written(bool page, const char* path, status_t status)
{
    if (status != B_OK) {
        Failed(path, status);
    } else if (page) {
        Record(path);
        fReport.pages++;
        fHost->PageWritten(path);
    } else {
        Record(path);
        fReport.pictures++;
    }
}

// ---- Pages ------------------------------------------------------------------------------

BString TSiteGenerator::BodyAttributes()
{
    // Typed texts are written so that they cannot end the attribute they stand in.
    BString body;
    if (o3 == 1)
        body << " background=\"" << picture_url(fHost->RunInput(TRunInput::BackgroundImage).String())
             << "\"";
    if (o1 == 1)
        body << " bgcolor=\""
             << color_attribute(fHost->RunInput(TRunInput::BackgroundColor).String()) << "\"";
    return body;
}

void TSiteGenerator::AppendHead(BString& page, const char* title)
{
    page << "<html>\n<head>\n\t<title>" << title << "</title>\n</head>\n<body" << fBody
         << " link=\"#1144AA\" vlink=\"#7744AA\" alink=\"#FF0000\">\n<table border=\"0\">\n";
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
    return TakePageName(std::string(base.View()), ".html");
}

BString TSiteGenerator::TakePageName(const std::string& stem, const char* suffix)
{
    // A name is free when no page of this run has it and, with the target inside the
    // published tree, no file of the tree either: a page replaces only what runs wrote.
    auto free_name = [&](const std::string& name) {
        if (!fTakenPages.insert(name).second)
            return false;
        struct stat st;
        if (fTargetInTree && fTarget && !fTarget->Recorded(name) &&
            fstatat(fTarget->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (fKeptName.empty())
                fKeptName = name;
            // The name stays the file's: no page has it, and the file is a row.
            fTakenPages.erase(name);
            return false;
        }
        return true;
    };
    fKeptName.clear();
    std::string name = fitted_name(stem, suffix);
    if (!free_name(name)) {
        // Each name remembers its next number, so a thousand "DocsDocs" cost no more than one.
        int& next = fNextSuffix[stem];
        do
            name = fitted_name(stem + "_" + std::to_string(next < 2 ? (next = 2) : next), suffix);
        while (next++, !free_name(name));
    }
    if (!fKeptName.empty()) {
        BString kept(fTargetReal.c_str());
        kept << "/" << fKeptName.c_str();
        fReport.kept.push_back(kept);
        fHost->FileKept(kept.String(), name.c_str());
    }
    return BString(name.c_str());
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

