// The classic page from a folder's facts: the last step of a classic run before the writer.
#include "mainform/TClassicPage.h"

#include "mainform/HtmlText.h"
#include "mainform/PageText.h"

namespace {


// The icon's link: the picture as seen from the page, or its full path with absolute links.
std::string icon_link(const TFolderFacts& folder, const TRowFacts& row,
                      const TSiteSettings& settings)
{
    return link_text(picture_link(folder, row, settings));
}

void folder_row(const TFolderFacts& folder, const TRowFacts& row, const TSiteSettings& settings,
                TPageOut& out)
{
    // The row links to the page written for the folder; it shows the name of what it is.
    std::string link = link_text(site_link(folder, row.pageName));
    std::string name = shown_name(path_leaf(row.target));
    if (settings.icons) {
        const char* side = settings.mini ? "16" : "32";
        out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"" << side
            << "\"><img src=\"" << icon_link(folder, row, settings) << "\" width=\"" << side
            << "\" height=\"" << side
            << "\" border=\"0\"></td>\n\t\t<td valign=\"middle\">&nbsp;<a href=\"" << link
            << "\">" << name << "</a></td>\n\t</tr>\n";
    } else {
        out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\" "
               "valign=\"middle\">&nbsp;<a href=\""
            << link << "\">" << name << "</a></td>\n\t</tr>\n";
    }
}

void file_row(const TFolderFacts& folder, const TRowFacts& row, const TSiteSettings& settings,
              TPageOut& out)
{
    std::string size = row.size >= 0 ? byte_size_text(row.size) : std::string();
    std::string link = link_text(settings.absoluteLinks
                                     ? row.target
                                     : relative_path(row.target, page_base(folder, settings)));
    std::string name = shown_name(path_leaf(row.target));
    std::string description = escaped_text(row.description);
    if (settings.icons) {
        const char* side = settings.mini ? "16" : "32";
        out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"" << side
            << "\"><img src=\"" << icon_link(folder, row, settings) << "\" width=\"" << side
            << "\" height=\"" << side
            << "\" border=\"0\"></td>\n\t\t<td width=\"400\" align=\"left\" "
               "valign=\"middle\">&nbsp;<a href=\""
            << link << "\">" << name
            << "</a></td>\n\t\t<td width=\"80\" align=\"right\" valign=\"middle\">" << size
            << "</td>\n\t\t<td width=\"10\" align=\"left\" valign=\"middle\">&nbsp;</td>\n\t\t<td "
               "align=\"left\" valign=\"middle\">"
            << description << "</td>\n\t</tr>\n";
    } else {
        out << "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\">&nbsp;<a href=\""
            << link << "\">" << name
            << "</a></td>\n\t\t<td  width=\"80\" align=\"right\" valign=\"middle\">" << size
            << "</td>\n\t\t<td width=\"10\">&nbsp;</td>\n\t\t<td align=\"left\" "
               "valign=\"middle\">"
            << description << "</td>\n\t</tr>\n";
    }
}

class ClassicPage final : public TPageBuilder {
public:
    explicit ClassicPage(const TSiteSettings& settings) : fSettings(settings) {}

    void Begin(const TFolderFacts& folder, TPageOut& out) override
    {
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
            folder_row(folder, row, fSettings, out);
        else
            file_row(folder, row, fSettings, out);
    }

    void End(const TFolderFacts&, TPageOut& out) override
    {
        out << "</table>\n</body>\n</html>\n";
    }

private:
    const TSiteSettings& fSettings;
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
