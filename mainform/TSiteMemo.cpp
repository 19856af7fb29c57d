// The pages a run finds as their memos say: what a page is made from, checked against the
// memo an earlier run kept of it, so a page whose folder did not change is not made again.
//
// The walk (TSiteWalk.cpp) works out a page's inputs and asks TakeMemo; where a worker read the
// folder ahead, PrepareFiles has checked its files already and TakePrepared looks at the rest.
// A page found so counts as made; its rows' pictures are handed to the writer as claims, which
// it settles in their turn among the other pictures of their names.
#include "mainform/TSiteGenerator.h"

#include "mainform/PageInputs.h"
#include "mainform/PageText.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

uint64_t TSiteGenerator::PageInputs(const TFolderFacts& facts, uint64_t files,
                                    size_t fileRows) const
{
    InputDigest digest{fMemoSettings};
    digest.Add(uint64_t(facts.root));
    digest.Add(facts.title);
    digest.Add(facts.path);
    digest.Add(facts.holderName);
    digest.Add(facts.pageName);
    digest.Add(facts.pageFolder);
    digest.Add(uint64_t(facts.way.size()));
    for (const TCrumb& crumb : facts.way) {
        digest.Add(crumb.name);
        digest.Add(crumb.pageName);
    }
    for (const TRowFacts& row : facts.rows) {
        if (!row.folder)
            continue;
        digest.Add(row.name);
        digest.Add(row.OwnPath());
        digest.Add(row.target);
        digest.Add(uint64_t(row.link));
        digest.Add(row.pageName);
        digest.Add(uint64_t(row.modified));
        digest.Add(row.picture);
    }
    digest.Add(uint64_t(fileRows));
    digest.Add(files);
    return digest.value;
}

bool TSiteGenerator::IconAsMemoSays(const MadeIcon& made, int32_t index,
                                    const TSiteTarget::PageMemo& memo, const TLookOptions& look)
{
    // Only an icon made anew this run (of a file the record did not know) has a say.
    bool fresh = made.side == (look.mini ? 16 : 32) && made.tracker == look.tracker &&
                 made.transparent == look.transparent;
    if (!fresh)
        return true;
    if (index < 0)
        return made.iconStatus != B_OK;
    return made.iconStatus == B_OK && made.encodeStatus == B_OK && made.picture &&
           TSiteTarget::Digest(made.picture->data(), made.picture->size()) ==
               memo.pictures[size_t(index)].second;
}

TFileWriter::PictureClaim TSiteGenerator::ClaimOf(const TSiteTarget::PageMemo& memo,
                                                  int32_t index, std::string target,
                                                  const TLookOptions& look)
{
    // The classic page names a picture after its row, the modern one after its bytes.
    const auto& [name, digest] = memo.pictures[size_t(index)];
    std::string file = name.empty() ? fitted_name(path_leaf(target), look.mini ? "_m.jpg" : ".jpg")
                                    : name;
    size_t hash = TFileWriter::NameHash(file);
    return TFileWriter::PictureClaim{std::move(file), digest, std::move(target), hash};
}

bool TSiteGenerator::TakePageInPlace(const TFolderFacts& facts)
{
    if (fUsersPages.count(facts.pageName) || !fWriter)
        return false;
    std::string json = fSettings.json ? json_name_of(facts.pageName) : std::string();
    if (!fTarget->PageInPlace(facts.pageName) || (!json.empty() && !fTarget->PageInPlace(json)))
        return false;
    fTarget->KeepMemo(facts.pageName);
    BString target = TargetText();
    if (!json.empty())
        Written(true, (BString(target) << "/" << json.c_str()).String(), B_OK, false, true);
    Written(true, (BString(target) << "/" << facts.pageName.c_str()).String(), B_OK, false, true);
    return true;
}

void TSiteGenerator::HandOverClaims(TFileWriter::ClaimGroups claims)
{
    // The writer finds out in its turn whether each is in place, and makes again what is not.
    // The modern page's pictures are named after their bytes: one this run wrote or claimed
    // already is in place.
    bool any = false;
    for (auto& group : claims) {
        if (fSettings.style == TPageStyle::Modern) {
            group.erase(std::remove_if(group.begin(), group.end(),
                                       [&](const TFileWriter::PictureClaim& claim) {
                                           std::string_view name = claim.name;
                                           return !fPicturesWritten
                                                       .emplace(name.substr(0, name.rfind('.')))
                                                       .second;
                                       }),
                        group.end());
        }
        any = any || !group.empty();
    }
    if (any)
        fWriter->ClaimPictures(fSettings.target + "/" + PictureFolder(), std::move(claims));
}

bool TSiteGenerator::TakeMemo(TFolderFacts& facts, uint64_t inputs,
                              const std::vector<MadeIcon>& icons)
{
    const TSiteTarget::PageMemo* memo = fTarget->Memo(facts.pageName);
    if (!memo || memo->inputs != inputs || (fSettings.icons ? memo->rows.size() != icons.size()
                                                            : !memo->rows.empty()))
        return false;
    for (size_t i = 0; fSettings.icons && i < icons.size(); i++) {
        if (!IconAsMemoSays(icons[i], memo->rows[i], *memo, fRunLook))
            return false;
    }
    if (!TakePageInPlace(facts))
        return false;
    TFileWriter::ClaimGroups claims;
    size_t next = 0;
    for (TRowFacts& row : facts.rows) {
        if (row.folder || !fSettings.icons)
            continue;
        int32_t index = memo->rows[next++];
        if (index < 0)
            continue;
        TFileWriter::PictureClaim claim = ClaimOf(*memo, index, std::move(row.target), fRunLook);
        claims[TFileWriter::GroupOf(claim)].push_back(std::move(claim));
    }
    HandOverClaims(std::move(claims));
    return true;
}

bool TSiteGenerator::TakePrepared(TFolderFacts& facts, uint64_t inputs, TPreparedFiles& prepared)
{
    // The worker went by the memo of the folder's path: the page's must be that very one.
    const TSiteTarget::PageMemo* memo = fTarget->Memo(facts.pageName);
    if (!memo || memo->inputs != inputs || memo != fTarget->MemoOfFolder(facts.path) ||
        !TakePageInPlace(facts))
        return false;
    HandOverClaims(std::move(prepared.claims));
    return true;
}

void TSiteGenerator::PrepareFiles(const std::string& folder, TFolderListing* listing) const
{
    // On a worker: only what the walk reads the same way, from the listing and the record.
    if (!listing->looked || listing->status != B_OK || !fTarget)
        return;
    const TSiteTarget::PageMemo* memo = fTarget->MemoOfFolder(folder);
    if (!memo)
        return;
    bool modern = fSettings.style == TPageStyle::Modern;
    auto prepared = std::make_shared<TPreparedFiles>();
    uint64_t files = TSiteTarget::kDigestSeed;
    size_t extras = 0;
    size_t next = 0;
    for (const TListedEntry& item : listing->entries) {
        if (modern && is_extra_name(item.name))
            extras++;
        if (item.kind != 0 && item.kind != S_IFREG)
            continue;
        if (!item.MayBeFile()) {
            // A folder, a device or a link that leads nowhere makes no row; anything else
            // the walk looks at itself.
            if (item.statStatus == B_OK || item.statStatus == B_ENTRY_NOT_FOUND)
                continue;
            return;
        }
        const TEntryLook& look = listing->looks[next++];
        std::string target = entry_path(folder, item);
        if (target.size() > TReadAhead::kLongestPath)
            return;
        // What the walk would say it could not read, it must say itself.
        if (look.statStatus != B_OK) {
            if (look.statStatus == B_ENTRY_NOT_FOUND)
                continue;
            return;
        }
        if (look.readStatus != B_OK && look.readStatus != B_NO_INIT)
            return;
        if (!S_ISREG(look.st.st_mode))
            continue;
        files = file_facts_digest(files, item.name, target, !item.path.empty(),
                                  std::string_view(look.description.String(),
                                                   size_t(look.description.Length())),
                                  look.st);
        if (modern && is_extra_name(item.name))
            extras--;
        if (fSettings.icons) {
            size_t row = prepared->rows;
            MadeIcon made{look.picture, look.iconSide, look.iconTracker, look.iconTransparent,
                          look.iconStatus, look.encodeStatus};
            if (row >= memo->rows.size() || !IconAsMemoSays(made, memo->rows[row], *memo, fRunLook))
                return;
            if (memo->rows[row] >= 0) {
                TFileWriter::PictureClaim claim =
                    ClaimOf(*memo, memo->rows[row], std::move(target), fRunLook);
                prepared->claims[TFileWriter::GroupOf(claim)].push_back(std::move(claim));
            }
        }
        prepared->rows++;
    }
    if (extras != 0 || files != memo->files ||
        (fSettings.icons ? memo->rows.size() != prepared->rows : !memo->rows.empty()))
        return;
    prepared->files = files;
    listing->prepared = std::move(prepared);
}

