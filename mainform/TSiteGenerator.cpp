// The generator's written operations, and what the walk hands to the file system.
//
// A run is made of the walk (TSiteWalk.cpp: the tree, folder by folder, into facts), the page
// builders (TClassicPage, TModernPage: facts into bytes) and the writer (TFileWriter: bytes
// into files). The operations konv1 ... Dir2HTML keep their names, their signatures and their
// result slots for whoever calls them one by one; each is the pure conversion of PageText with
// its result left in its slot, or a look at the file system by path.
#include "mainform/TSiteGenerator.h"

#include "mainform/PageText.h"
#include "mainform/TFileWriter.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BEntry.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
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

// The bitmap as a picture of the given type; takes the bitmap.
status_t encode_picture(BBitmap* bitmap, uint32 type, BMallocIO* out)
{
    BBitmapStream stream(bitmap);
    return BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, out, type);
}

std::shared_ptr<const std::vector<uint8>> bytes_of(const BMallocIO& io)
{
    const uint8* bytes = static_cast<const uint8*>(io.Buffer());
    return std::make_shared<const std::vector<uint8>>(bytes, bytes + io.BufferLength());
}


BString text_of(const std::string& text)
{
    return BString(text.c_str());
}

} // namespace

TSiteGenerator::TSiteGenerator(TRunHost* host) : fHost(host) {}

TSiteGenerator::~TSiteGenerator() = default;

// ---- Text conversions and relative paths ------------------------------------------------

void TSiteGenerator::konv1(const char* text)
{
    k1 = text_of(page_file_name(text ? text : ""));
}

void TSiteGenerator::konv2(const char* text)
{
    k2 = text_of(shown_name(text ? text : ""));
}

void TSiteGenerator::konv3(const char* text)
{
    k3 = text_of(link_text(text ? text : ""));
}

void TSiteGenerator::konv3b(const char* text)
{
    k3b = text_of(link_text(text ? text : ""));
}

void TSiteGenerator::relative0(const char* path, const char* folder)
{
    r0 = text_of(picture_path_in(path ? path : "", folder ? folder : ""));
}

void TSiteGenerator::relative(const char* path, const char* base)
{
    r1 = text_of(relative_path(path ? path : "", base ? base : ""));
}

// ---- Sizes and descriptions -------------------------------------------------------------

void TSiteGenerator::getsize(const char* path)
{
    // A plain stat: opening the file would need rights the size does not.
    struct stat st;
    ksize = path && stat(path, &st) == 0 ? int64(st.st_size) : -1;
}

void TSiteGenerator::ByteSizeStr(int64 size, BString& text)
{
    text = text_of(byte_size_text(size));
}

void TSiteGenerator::Des(const char* path)
{
    des = path ? read_description_of(path) : BString();
}

// ---- Icons ------------------------------------------------------------------------------

void TSiteGenerator::getikon(const char* path, bool trackerIcon)
{
    TLookOptions options{true, mini, trackerIcon};
    kep = text_of(ExportIcon(path ? path : "", nullptr, options,
                             fHost->RunInput(TRunInput::Target).String(), TPageStyle::Classic));
}

std::string TSiteGenerator::ExportIcon(const std::string& path, const TEntryLook* look,
                                       const TLookOptions& options, const std::string& target,
                                       TPageStyle style, uint64_t* digest)
{
    if (digest)
        *digest = 0;
    // The picture made ahead when there is one, else the entry's icon now.
    std::shared_ptr<const std::vector<uint8>> data;
    status_t status;
    bool ahead = look && look->iconSide == (options.mini ? 16 : 32) &&
                 look->iconTracker == options.tracker && look->iconTransparent == options.transparent;
    if (ahead) {
        if (look->iconStatus != B_OK)
            return std::string();
        data = look->picture;
        status = look->encodeStatus;
    } else {
        status = MakePicture(path, options, &data);
        if (status == B_ENTRY_NOT_FOUND)
            return std::string();
    }
    // The classic page names each picture after its entry, as the written format does; the
    // modern page names it after its content, so a tree of thousands of rows writes the few
    // dozen pictures it shows.
    std::string name;
    bool known = false;
    if (style == TPageStyle::Modern && status == B_OK && data) {
        std::string& hash = fDigests[data.get()];
        if (hash.empty()) {
            gchar* text = g_compute_checksum_for_data(G_CHECKSUM_SHA256, data->data(), data->size());
            hash.assign(text, 32);
            g_free(text);
            known = !fPicturesWritten.insert(hash).second;
        } else {
            known = true;
        }
        name = hash + (options.transparent ? ".png" : ".jpg");
        fDigestHolders[data.get()] = data;
    } else {
        name = fitted_name(path_leaf(path), options.mini ? "_m.jpg" : ".jpg");
    }
    std::string_view folder = PictureFolder();
    std::string picture;
    picture.reserve(target.size() + folder.size() + name.size() + 2);
    picture.append(target).append(1, '/').append(folder).append(1, '/').append(name);
    if (status != B_OK)
        Failed(text_of(picture), status);
    else if (!known)
        WritePicture(picture.c_str(), data);
    if (digest && status == B_OK && data)
        *digest = PictureDigest(data);
    return picture;
}

status_t TSiteGenerator::MakePicture(const std::string& path, const TLookOptions& options,
                                     std::shared_ptr<const std::vector<uint8>>* data)
{
    BBitmap* icon = entry_icon(path, options.tracker, options.mini);
    if (!icon)
        return B_ENTRY_NOT_FOUND;
    BMallocIO picture;
    status_t status = encode_picture(icon, picture_format(options), &picture);
    *data = bytes_of(picture);
    return status;
}

uint64_t TSiteGenerator::PictureDigest(const std::shared_ptr<const std::vector<uint8>>& data)
{
    auto found = fPictureDigests.find(data.get());
    if (found != fPictureDigests.end())
        return found->second.second;
    uint64_t digest = TSiteTarget::Digest(data->data(), data->size());
    // Most rows share a few pictures; those of their own are not all kept.
    constexpr size_t kMostKept = 4096;
    if (fPictureDigests.size() < kMostKept)
        fPictureDigests.try_emplace(data.get(), data, digest);
    return digest;
}

void TSiteGenerator::saveBitmap(BBitmap* bitmap, const char* path, unsigned long type)
{
    BMallocIO picture;
    status_t status = encode_picture(bitmap, uint32(type), &picture);
    if (status != B_OK) {
        Failed(path, status);
        return;
    }
    WritePicture(path, bytes_of(picture));
}

// ---- Writing ----------------------------------------------------------------------------

BString TSiteGenerator::TargetText()
{
    return fInRun ? text_of(fSettings.target) : fHost->RunInput(TRunInput::Target);
}

void TSiteGenerator::WritePicture(const char* path,
                                  const std::shared_ptr<const std::vector<uint8>>& data)
{
    // In a run the target is as typed at its start: no need to ask for it again.
    std::string folder = fInRun ? fSettings.target : std::string(TargetText().String());
    folder.append(1, '/').append(PictureFolder());
    if (fWriter) {
        fWriter->WritePicture(path, std::move(folder), data);
        return;
    }
    Written(false, path, write_picture_file(path, folder.c_str(), data->data(), data->size()));
}

void TSiteGenerator::CollectWritten(bool wait)
{
    if (!fWriter)
        return;
    // A window's progress goes on moving while the last files are written.
    if (wait)
        fWriter->Flush([this] { fHost->EntryDone(fReport); });
    // The writer noted in the record what it wrote or found in place, from its own threads.
    fReport.pictures += fWriter->TakeClaimed();
    for (const TFileWriter::Outcome& outcome : fWriter->TakeOutcomes())
        Written(outcome.kind == TFileWriter::kPage, outcome.path.c_str(), outcome.status,
                outcome.written, true);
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

void TSiteGenerator::Written(bool page, const char* path, status_t status, bool written,
                             bool noted)
{
    if (status != B_OK) {
        Failed(path, status);
        return;
    }
    if (!noted)
        Record(path);
    if (page) {
        fReport.pages++;
        fReport.pagesWritten += written ? 1 : 0;
        fHost->PageWritten(path);
    } else {
        fReport.pictures++;
        fReport.picturesWritten += written ? 1 : 0;
    }
}

const char* TSiteGenerator::PictureFolder() const
{
    return fInRun && fTarget ? fTarget->PictureFolder().c_str() : TSiteTarget::kPictureFolder;
}

status_t TSiteGenerator::MakePageFolder(const std::string& folder)
{
    // Each folder on the way is made or found as a folder of its own, the one above it first:
    // a link planted in the target never leads a page out of it.
    if (folder.empty() || fPageFolders.count(folder))
        return B_OK;
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos) {
        if (status_t status = MakePageFolder(folder.substr(0, slash)); status != B_OK)
            return status;
    }
    if (!fTarget)
        return B_NO_INIT;
    // Looked at first: once a site exists, its folders are all there.
    struct stat st;
    if (fstatat(fTarget->Fd(), folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT ||
            (mkdirat(fTarget->Fd(), folder.c_str(), 0777) != 0 && errno != EEXIST) ||
            fstatat(fTarget->Fd(), folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno_status();
    }
    if (!S_ISDIR(st.st_mode))
        return B_NOT_A_DIRECTORY;
    fPageFolders.insert(folder);
    return B_OK;
}

bool TSiteGenerator::PagePlace(const BString& name, BString* path)
{
    *path = TargetText();
    *path << "/" << name;
    if (name.IsEmpty()) {
        Failed(*path, B_BAD_VALUE, "the index file name is empty");
        return false;
    }
    if (fInRun && fSettings.layout == TPageLayout::Tree) {
        std::string inTarget(name.View());
        if (fUsersPages.count(inTarget))
            return false;
        size_t slash = inTarget.rfind('/');
        status_t status = MakePageFolder(slash == std::string::npos ? std::string()
                                                                    : inTarget.substr(0, slash));
        if (status != B_OK) {
            Failed(*path, status, status == B_NOT_A_DIRECTORY
                                      ? "a link or a file stands where the page's folder goes"
                                      : nullptr);
            return false;
        }
    }
    return true;
}

void TSiteGenerator::WritePage(const BString& name, TPageText text, const char* type)
{
    BString path;
    if (!PagePlace(name, &path))
        return;
    if (fWriter) {
        fWriter->WritePage(path.String(), std::move(text), type);
        return;
    }
    Written(true, path.String(), write_page_file(path.String(), text, type));
}

uint64_t TSiteGenerator::BeginPage(const BString& name, const char* type)
{
    BString path;
    if (!fWriter || !PagePlace(name, &path))
        return 0;
    return fWriter->BeginPage(path.String(), type);
}

// ---- Page names -------------------------------------------------------------------------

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
    // The folder's JSON takes its page's name with another ending: ours too, never a row.
    if (fSettings.json)
        fTakenPages.insert(json_name_of(name));
    if (!fKeptName.empty()) {
        BString kept(fTargetReal.c_str());
        kept << "/" << fKeptName.c_str();
        fReport.kept.push_back(kept);
        fHost->FileKept(kept.String(), name.c_str());
    }
    return BString(name.c_str());
}

BString TSiteGenerator::TakeTreePage(const std::string& place)
{
    std::string name = place.empty() ? fSettings.indexName : place + "/" + fSettings.indexName;
    // A file of the user's at the page's name (or its JSON's) is theirs: the page that would
    // replace it is not written, and its rows still lead there.
    auto users = [&](const std::string& file) {
        fTakenPages.insert(file);
        struct stat st;
        if (!fTarget || fTarget->Recorded(file) ||
            fstatat(fTarget->Fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        fUsersPages.insert(file);
        BString kept(fTargetReal.c_str());
        kept << "/" << file.c_str();
        fReport.kept.push_back(kept);
        fHost->FileKept(kept.String(), "");
        return true;
    };
    users(name);
    if (fSettings.json)
        users(json_name_of(name));
    return BString(name.c_str());
}

std::string TSiteGenerator::PlaceOf(const TListedEntry& item) const
{
    return fPathBelow.empty() ? item.name : fPathBelow + "/" + item.name;
}

void TSiteGenerator::Failed(const BString& path, status_t status, const char* reason)
{
    TWriteFailure failure{path, status, BString(reason ? reason : strerror_status(status))};
    fReport.failures.push_back(failure);
    fHost->WriteFailed(failure);
}

