// The classic page from a folder's facts: the last step of a classic run before the writer.
#include "mainform/TClassicPage.h"

#include "mainform/HtmlText.h"
#include "mainform/PageText.h"

namespace {

// A row's text as it is put together, handed to the page in one piece.
class RowText
{
public:
    explicit RowText(std::string& text) : fText(text) { fText.clear(); }
    RowText& operator<<(std::string_view bytes)
    {
        fText.append(bytes);
        return *this;
    }

private:
    std::string& fText;
};

class ClassicPage final : public TPageBuilder {
public:
    explicit ClassicPage(const TSiteSettings& settings) : fSettings(settings) {}

    void Begin(const TFolderFacts& folder, TPageOut& out) override
    {
        fBase = page_base(folder, fSettings);
        // The root's title is typed and made safe; a folder's is its name, shown as rows show it.
        std::string title = folder.root ? std::string(title_html(folder.title.c_str()).View())
                                        : shown_name(folder.title);
        out << "<html>\n<head>\n\t<title>" << title << "</title>\n</head>\n<body";
        if (fSettings.useImage)
            out << " background=\"" << picture_url(fSettings.image.c_str()).View() << "\"";
        if (fSettings.useColor)
            out << " bgcolor=\"" << color_attribute(fSettings.color.c_str()).View() << "\"";
        out << " link=\"#1144AA\" vlink=\"#7744AA\" alink=\"#FF0000\">\n<table border=\"0\">\n";
    }

    void Row(const TFolderFacts& folder, const TRowFacts& row, TPageOut& out) override
    {
        if (row.folder)
            FolderRow(folder, row);
        else
            FileRow(folder, row);
        out << fRow;
    }

    void End(const TFolderFacts&, TPageOut& out) override
    {
        out << "</table>\n</body>\n</html>\n";
    }

private:
    // The icon's link: the picture as seen from the page, or its full path with absolute links.
    const std::string& IconLink(const TFolderFacts& folder, const TRowFacts& row)
    {
        fIcon.clear();
        append_link_text(fIcon, picture_link(folder, row, fSettings));
        return fIcon;
    }

    // The name a row shows: the name of what it is.
    const std::string& Name(const TRowFacts& row)
    {
        fName.clear();
        append_shown_name(fName, path_leaf(row.target));
        return fName;
    }

    // A row's beginning and its icon's cell, up to the next cell: alike for folders and files.
    void IconCell(RowText& out, const TFolderFacts& folder, const TRowFacts& row)
    {
        const char* side = fSettings.mini ? "16" : "32";
        out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"" << side
            << "\"><img src=\"" << IconLink(folder, row) << "\" width=\"" << side << "\" height=\""
            << side << "\" border=\"0\"></td>\n\t\t";
    }

    void FolderRow(const TFolderFacts& folder, const TRowFacts& row)
    {
        // The row links to the page written for the folder.
        fLink.clear();
        append_link_text(fLink, site_link(folder, row.pageName));
        RowText out(fRow);
        if (fSettings.icons) {
            IconCell(out, folder, row);
            out << "<td valign=\"middle\">&nbsp;<a href=\"" << fLink << "\">" << Name(row)
                << "</a></td>\n\t</tr>\n";
        } else {
            out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\" "
                   "valign=\"middle\">&nbsp;<a href=\""
                << fLink << "\">" << Name(row) << "</a></td>\n\t</tr>\n";
        }
    }

    void FileRow(const TFolderFacts& folder, const TRowFacts& row)
    {
        std::string size = row.size >= 0 ? byte_size_text(row.size) : std::string();
        fLink.clear();
        if (fSettings.absoluteLinks)
            append_link_text(fLink, row.target);
        else
            append_link_text(fLink, relative_path(row.target, fBase));
        fDescription.clear();
        append_escaped_text(fDescription, row.description);
        RowText out(fRow);
        if (fSettings.icons) {
            IconCell(out, folder, row);
            out << "<td width=\"400\" align=\"left\" valign=\"middle\">&nbsp;<a href=\"" << fLink
                << "\">" << Name(row)
                << "</a></td>\n\t\t<td width=\"80\" align=\"right\" valign=\"middle\">" << size
                << "</td>\n\t\t<td width=\"10\" align=\"left\" "
                   "valign=\"middle\">&nbsp;</td>\n\t\t<td "
                   "align=\"left\" valign=\"middle\">"
                << fDescription << "</td>\n\t</tr>\n";
        } else {
            out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\">&nbsp;<a href=\""
                << fLink << "\">" << Name(row)
                << "</a></td>\n\t\t<td  width=\"80\" align=\"right\" valign=\"middle\">" << size
                << "</td>\n\t\t<td width=\"10\">&nbsp;</td>\n\t\t<td align=\"left\" "
                   "valign=\"middle\">"
                << fDescription << "</td>\n\t</tr>\n";
        }
    }

    const TSiteSettings& fSettings;
    // The folder the page's links to files start from.
    std::string fBase;
    // A row's text and its parts, kept from row to row so a page of many rows makes them once.
    std::string fRow;
    std::string fIcon;
    std::string fLink;
    std::string fName;
    std::string fDescription;
};

} // namespace

std::unique_ptr<TPageBuilder> classic_page_builder(const TSiteSettings& settings)
{
    return std::make_unique<ClassicPage>(settings);
}

void build_classic_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out)
{
    ClassicPage(settings).Build(folder, *out);
}
