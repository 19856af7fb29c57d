// A page's bytes in pieces, and the order of a folder's rows: between the walk and a builder.
#include "mainform/TFolderFacts.h"

#include "mainform/PageText.h"

#include <algorithm>

std::string site_link(const TFolderFacts& page, std::string_view nameInTarget)
{
    if (page.pageFolder.empty())
        return std::string(nameInTarget);
    // Both from the target, so both are made absolute from it alike.
    std::string path(1, '/');
    path += nameInTarget;
    std::string base(1, '/');
    base += page.pageFolder;
    return relative_path(path, base);
}

std::string page_base(const TFolderFacts& page, const TSiteSettings& settings)
{
    if (page.pageFolder.empty())
        return settings.targetReal;
    return settings.targetReal + (settings.targetReal == "/" ? "" : "/") + page.pageFolder;
}

std::string picture_link(const TFolderFacts& page, const TRowFacts& row,
                         const TSiteSettings& settings)
{
    if (settings.absoluteLinks)
        return row.picture;
    std::string inTarget = picture_path_in(row.picture, settings.target);
    if (page.pageFolder.empty())
        return inTarget;
    return site_link(page, inTarget);
}

void TPageOut::Add(std::string_view bytes)
{
    if (fPieces.empty() || fPieces.back().size() >= kPiece) {
        fPieces.emplace_back();
        fPieces.back().reserve(std::min(kPiece + (64 << 10), std::max(bytes.size(), size_t(4096))));
    }
    fPieces.back().append(bytes);
    if (fSink && fPieces.back().size() >= kPiece)
        Finish();
}

void TPageOut::Finish()
{
    if (!fSink)
        return;
    for (std::string& piece : fPieces)
        fSink(std::move(piece));
    fPieces.clear();
}

std::string TPageOut::Joined() const
{
    std::string all;
    for (const std::string& piece : fPieces)
        all += piece;
    return all;
}

void sort_rows(std::vector<TRowFacts>* rows, const TSiteSettings& settings)
{
    // The walk gives folders first and each group in name order; only another key or the
    // reverse order moves rows, and a stable sort keeps names in order among equals.
    auto firstFile = std::stable_partition(rows->begin(), rows->end(),
                                           [](const TRowFacts& row) { return row.folder; });
    auto order = [&](auto begin, auto end) {
        auto byName = [](const TRowFacts& a, const TRowFacts& b) { return a.name < b.name; };
        std::stable_sort(begin, end, byName);
        if (settings.sort == TSortKey::Size) {
            std::stable_sort(begin, end, [](const TRowFacts& a, const TRowFacts& b) {
                return a.size < b.size;
            });
        } else if (settings.sort == TSortKey::Time) {
            std::stable_sort(begin, end, [](const TRowFacts& a, const TRowFacts& b) {
                return a.modified < b.modified;
            });
        }
        if (settings.reverse)
            std::reverse(begin, end);
    };
    if (settings.sort == TSortKey::Name && !settings.reverse)
        return;
    order(rows->begin(), firstFile);
    order(firstFile, rows->end());
}
