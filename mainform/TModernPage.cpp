// The modern page: one folder's facts as an HTML5 page in UTF-8.
//
// Layout of a page: the head (charset, viewport, title, the inline style sheet with the
// page's own colour and picture after it); a heading with the way down from the root as links;
// the README when there is one; the filter box (shown by the script); the table, with a row up
// in a body of its own and the rows in the order the settings gave them; a line of counts;
// the script. Nothing in it changes from run to run (no date of writing, times in UTC), so the
// same facts always give the same bytes.
#include "mainform/TModernPage.h"

#include "mainform/DescriptionText.h"
#include "mainform/HtmlText.h"
#include "mainform/ModernStyle.h"
#include "mainform/PageText.h"
#include "mainform/ReadmeText.h"
#include "mainform/Utf8Text.h"

#include <cstdio>
#include <ctime>

namespace {

// The words of a page, in its language.
struct Labels {
    const char* lang;
    const char* name;
    const char* size;
    const char* modified;
    const char* description;
    const char* up;
    const char* filter;
    const char* folder;
    const char* file;
    const char* folderLink;
    const char* fileLink;
    const char* folders; // "%s mappa"
    const char* folderOne;
    const char* files;
    const char* fileOne;
    const char* bytes; // "%s bájt"
    const char* byteOne;
    char decimal;
    const char* thousands;
};

constexpr Labels kHungarian = {
    "hu", "Név", "Méret", "Módosítva", "Leírás", "Fel", "Szűrés", "mappa", "fájl",
    "mappára mutató link", "fájlra mutató link", "%s mappa", "%s mappa", "%s fájl", "%s fájl",
    "%s bájt", "%s bájt", ',', "\u00a0",
};

constexpr Labels kEnglish = {
    "en", "Name", "Size", "Modified", "Description", "Up", "Filter", "folder", "file",
    "link to a folder", "link to a file", "%s folders", "%s folder", "%s files", "%s file",
    "%s bytes", "%s byte", '.', ",",
};

const Labels& labels_for(const std::string& language)
{
    return language == "en" ? kEnglish : kHungarian;
}

// The crumbs kept of a deep way: the root's and the last ones, so a folder thousands of
// levels down still gets a short heading.
constexpr size_t kLastCrumbs = 8;

std::string grouped(uint64 value, const Labels& words)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += words.thousands;
        out += digits[i];
    }
    return out;
}

std::string counted(const char* many, const char* one, uint64 count, const Labels& words)
{
    std::string number = grouped(count, words);
    const char* form = count == 1 ? one : many;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, form, number.c_str());
    return buffer;
}

// "512 B", "3 KB", "1.50 MB" ("1,50 MB" in Hungarian), on to TB; integer arithmetic, so the
// text is the same on every machine.
std::string size_text(int64 size, const Labels& words)
{
    if (size < 1024)
        return std::to_string(size) + " B";
    if (size < (int64(1) << 20))
        return std::to_string((size + 512) / 1024) + " KB";
    static const char* const kUnits[] = {"MB", "GB", "TB"};
    int unit = 0;
    int64 scale = int64(1) << 20;
    while (unit < 2 && size >= scale * 1024) {
        scale *= 1024;
        unit++;
    }
    int64 whole = size / scale;
    int64 hundredths = ((size % scale) * 100 + scale / 2) / scale;
    if (hundredths == 100) {
        whole++;
        hundredths = 0;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld%c%02lld %s", static_cast<long long>(whole),
                  words.decimal, static_cast<long long>(hundredths), kUnits[unit]);
    return buffer;
}

// `<time datetime="2001-09-09T01:46Z">2001-09-09 01:46</time>`, in UTC.
std::string time_html(int64 seconds)
{
    time_t when = time_t(seconds);
    struct tm parts;
    if (!gmtime_r(&when, &parts))
        return std::string();
    char buffer[128];
    std::snprintf(buffer, sizeof buffer,
                  "<time datetime=\"%04d-%02d-%02dT%02d:%02dZ\">%04d-%02d-%02d %02d:%02d</time>",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min);
    return buffer;
}

std::string name_html(std::string_view name)
{
    return utf8_html(name, TControls::Pictures);
}

void head(const TFolderFacts& folder, const TSiteSettings& settings, const Labels& words,
          TPageOut& out)
{
    std::string title = folder.root ? settings.title : folder.title;
    if (folder.root && title.empty())
        title = folder.holderName;
    out << "<!DOCTYPE html>\n<html lang=\"" << words.lang
        << "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        << name_html(title) << "</title>\n<style>\n"
        << kModernStyle;
    // The page's own colour is the light theme's backdrop (a dark theme keeps its own, so its
    // light text stays readable); its picture lies behind the page in both. Only a real colour
    // is written, and the picture's path cannot end its string or the style sheet.
    if (settings.useColor && is_html_color(settings.color.c_str()))
        out << "body{--page:" << settings.color << "}\n";
    if (settings.useImage && !settings.image.empty()) {
        std::string url(picture_url(settings.image.c_str()).View());
        std::string safe;
        for (char c : url)
            safe += c == '\\' ? std::string("%5C") : std::string(1, c);
        out << "body{background-image:url(\"" << safe << "\")}\n";
    }
    out << "</style>\n</head>\n<body>\n<main>\n";
}

void heading(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut& out)
{
    out << "<h1>";
    const size_t count = folder.way.size();
    for (size_t i = 0; i < count; i++) {
        if (i == 1 && count > kLastCrumbs + 1) {
            out << "<span class=\"sep\">…</span><span class=\"sep\" aria-hidden=\"true\"> / "
                   "</span>";
            i = count - kLastCrumbs;
        }
        const TCrumb& crumb = folder.way[i];
        out << "<a href=\"" << link_text(site_link(folder, crumb.pageName)) << "\">" << name_html(crumb.name)
            << "</a><span class=\"sep\" aria-hidden=\"true\"> / </span>";
    }
    std::string here = folder.root && !settings.title.empty() ? settings.title
                       : folder.root                          ? folder.holderName
                                                              : folder.title;
    out << name_html(here) << "</h1>\n";
}

std::string icon_html(const TFolderFacts& folder, const TRowFacts& row,
                      const TSiteSettings& settings, const Labels& words)
{
    if (!settings.icons || row.picture.empty())
        return std::string();
    std::string link = link_text(picture_link(folder, row, settings));
    const char* alt = row.folder ? (row.link ? words.folderLink : words.folder)
                                 : (row.link ? words.fileLink : words.file);
    const char* side = settings.mini ? "16" : "32";
    return "<img src=\"" + link + "\" alt=\"" + alt + "\" width=\"" + side + "\" height=\"" +
           side + "\">";
}

void row_html(const TFolderFacts& folder, const TRowFacts& row, const TSiteSettings& settings,
              const Labels& words, TPageOut& out)
{
    // A link is shown under its own name; a file's row leads to the link itself, a folder's
    // to the page of what it leads to.
    std::string link =
        row.folder ? link_text(site_link(folder, row.pageName))
                   : link_text(settings.absoluteLinks
                                   ? row.OwnPath()
                                   : relative_path(row.OwnPath(), page_base(folder, settings)));
    out << (row.folder ? "<tr class=\"dir\">" : "<tr>") << "<td class=\"name\"><a href=\""
        << link << "\">" << icon_html(folder, row, settings, words) << name_html(row.name)
        << "</a></td>";
    if (row.size >= 0 && !row.folder) {
        std::string exact = counted(words.bytes, words.byteOne, uint64(row.size), words);
        out << "<td class=\"size\" data-v=\"" << std::to_string(row.size) << "\" title=\""
            << exact << "\">" << size_text(row.size, words) << "</td>";
    } else {
        out << "<td class=\"size\"></td>";
    }
    out << "<td class=\"time\" data-v=\"" << std::to_string(row.modified) << "\">"
        << time_html(row.modified) << "</td>";
    if (row.description.empty()) {
        out << "<td class=\"desc\"></td></tr>\n";
    } else {
        std::string text = description_html(row.description);
        bool lines = text.find("<br>") != std::string::npos;
        out << (lines ? "<td class=\"desc lines\">" : "<td class=\"desc\">") << text
            << "</td></tr>\n";
    }
}

// The header of the column the rows are sorted by says so, for the script and screen readers.
const char* sort_mark(TSortKey column, const TSiteSettings& settings)
{
    if (settings.sort != column)
        return "";
    return settings.reverse ? " aria-sort=\"descending\"" : " aria-sort=\"ascending\"";
}

// The table's head, up to where its rows begin.
void table_head(const TFolderFacts& folder, const TSiteSettings& settings, const Labels& words,
                TPageOut& out)
{
    out << "<p class=\"tools\" id=\"tools\" hidden><label>" << words.filter
        << " <input type=\"search\" id=\"filter\" autocomplete=\"off\"></label></p>\n"
           "<table id=\"list\">\n<thead><tr><th scope=\"col\""
        << sort_mark(TSortKey::Name, settings) << ">" << words.name
        << "</th><th scope=\"col\" class=\"size\"" << sort_mark(TSortKey::Size, settings) << ">"
        << words.size << "</th><th scope=\"col\"" << sort_mark(TSortKey::Time, settings) << ">"
        << words.modified << "</th><th scope=\"col\">" << words.description
        << "</th></tr></thead>\n";
    if (!folder.root && !folder.way.empty()) {
        out << "<tbody class=\"up\"><tr><td class=\"name\" colspan=\"4\"><a href=\""
            << link_text(site_link(folder, folder.way.back().pageName))
            << "\"><span aria-hidden=\"true\">↑ </span>" << words.up << "</a></td></tr></tbody>\n";
    }
    out << "<tbody id=\"rows\">\n";
}

class ModernPage final : public TPageBuilder {
public:
    explicit ModernPage(const TSiteSettings& settings)
        : fSettings(settings), fWords(labels_for(settings.language))
    {
    }

    void Begin(const TFolderFacts& folder, TPageOut& out) override
    {
        fFolders = fFiles = fBytes = 0;
        head(folder, fSettings, fWords, out);
        heading(folder, fSettings, out);
        if (!folder.readme.empty()) {
            // The README's links start at its folder, as the file rows' links do.
            std::string base = fSettings.absoluteLinks
                                   ? folder.path
                                   : relative_path(folder.path, page_base(folder, fSettings));
            out << "<section class=\"readme\">\n"
                << readme_html(folder.readme, folder.readmeIsMarkdown, base) << "</section>\n";
        }
        table_head(folder, fSettings, fWords, out);
    }

    void Row(const TFolderFacts& folder, const TRowFacts& row, TPageOut& out) override
    {
        row_html(folder, row, fSettings, fWords, out);
        if (row.folder) {
            fFolders++;
        } else {
            fFiles++;
            if (row.size > 0)
                fBytes += uint64(row.size);
        }
    }

    void End(const TFolderFacts&, TPageOut& out) override
    {
        out << "</tbody>\n</table>\n";
        out << "<p class=\"counts\">" << counted(fWords.folders, fWords.folderOne, fFolders, fWords)
            << ", " << counted(fWords.files, fWords.fileOne, fFiles, fWords);
        if (fFiles > 0)
            out << ", " << size_text(int64(fBytes), fWords);
        out << "</p>\n";
        out << "</main>\n<script>\n" << kModernScript << "</script>\n</body>\n</html>\n";
    }

private:
    const TSiteSettings& fSettings;
    const Labels& fWords;
    uint64 fFolders = 0, fFiles = 0, fBytes = 0;
};

} // namespace

std::unique_ptr<TPageBuilder> modern_page_builder(const TSiteSettings& settings)
{
    return std::make_unique<ModernPage>(settings);
}

void build_modern_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out)
{
    ModernPage(settings).Build(folder, *out);
}
