// The conversions of names and paths into page text, shared by the builders and the written
// operations.
#include "mainform/PageText.h"

#include "mainform/HtmlText.h"

#include <algorithm>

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

// What a link keeps as it is: letters, digits and the characters with no meaning to change in a
// path; 0 ends the text.
struct LinkBytes {
    bool keeps[256] = {};
    constexpr LinkBytes()
    {
        for (int c = 'A'; c <= 'Z'; c++)
            keeps[c] = keeps[c + ('a' - 'A')] = true;
        for (int c = '0'; c <= '9'; c++)
            keeps[c] = true;
        for (const char* p = "-._~/!$'()*+,;=@"; *p; p++)
            keeps[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr LinkBytes kLinkBytes;

// The text up to its first NUL: names and paths end there, as they do in the file system.
std::string_view up_to_nul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// A path's components one after another, empty ones and "." left out.
class Components
{
public:
    explicit Components(std::string_view path) : fPath(path) {}
    // The next component, or false at the end.
    bool Next(std::string_view* part)
    {
        while (fAt < fPath.size()) {
            size_t end = fPath.find('/', fAt);
            if (end == std::string_view::npos)
                end = fPath.size();
            std::string_view found = fPath.substr(fAt, end - fAt);
            fAt = end + 1;
            if (!found.empty() && found != ".") {
                *part = found;
                return true;
            }
        }
        return false;
    }

private:
    std::string_view fPath;
    size_t fAt = 0;
};

// Whether an absolute path is written the one way its components allow: no empty component, no
// ".", no "/" at the end (but for the root itself).
bool plain_path(std::string_view path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    for (size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        std::string_view next = path.substr(slash + 1);
        if (next.empty() || next[0] == '/' ||
            (next[0] == '.' && (next.size() == 1 || next[1] == '/')))
            return false;
    }
    return true;
}

// The way from `base` to `path`, both plain: their common components are a common prefix of
// their bytes that ends where a component of each does.
std::string plain_relative_path(std::string_view path, std::string_view base)
{
    size_t common = 0;
    size_t shorter = std::min(path.size(), base.size());
    while (common < shorter && path[common] == base[common])
        common++;
    auto ends_here = [](std::string_view p, size_t at) { return at == p.size() || p[at] == '/'; };
    if (!(ends_here(path, common) && ends_here(base, common)))
        common = path.rfind('/', common == 0 ? 0 : common - 1);
    if (path.size() == 1 || base.size() == 1)
        common = 0; // the root shares no component with anything
    size_t ups = base.size() == 1 ? 0 : size_t(std::count(base.begin() + common, base.end(), '/'));
    std::string_view rest = common < path.size() ? path.substr(common + 1) : std::string_view();
    if (ups == 0 && rest.empty())
        return std::string(1, '.');
    std::string work;
    work.reserve(3 * ups + rest.size());
    for (size_t i = 0; i < ups; i++)
        work += i == 0 ? ".." : "/..";
    if (ups != 0 && !rest.empty())
        work += '/';
    work += rest;
    return work;
}

} // namespace

std::string_view path_leaf(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view path_parent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string_view();
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string json_name_of(std::string_view pageName)
{
    constexpr std::string_view kPage = ".html";
    std::string name(pageName);
    if (name.size() > kPage.size() && name.compare(name.size() - kPage.size(), kPage.size(), kPage) == 0)
        name.resize(name.size() - kPage.size());
    return name + ".json";
}

std::string page_file_name(std::string_view text)
{
    std::string name(text);
    for (char& c : name) {
        if (c == ' ')
            c = '_';
    }
    return name;
}

void append_shown_name(std::string& out, std::string_view text)
{
    text = up_to_nul(text);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t run = 0;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = bytes[i];
        if (c < 0x80) {
            const char* entity = html_escape_of(char(c));
            i++;
            if (entity) {
                out.append(text, run, i - 1 - run);
                out += entity;
                run = i;
            }
            continue;
        }
        out.append(text, run, i - run);
        // A sequence is at most four bytes; one cut by the end of the text is decoded as
        // though the text ended in a NUL there.
        uint32 codePoint;
        if (text.size() - i >= 4) {
            i += size_t(decode_utf8(bytes + i, &codePoint));
        } else {
            unsigned char last[5] = {};
            std::copy(bytes + i, bytes + text.size(), last);
            i += size_t(decode_utf8(last, &codePoint));
        }
        append_code_point_html(out, codePoint);
        run = i;
    }
    out.append(text, run, std::string_view::npos);
}

std::string shown_name(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    append_shown_name(out, text);
    return out;
}

void append_link_text(std::string& out, std::string_view text)
{
    // Pages of the written format declare no character set, so every byte outside plain ASCII
    // is percent-encoded and the link reaches the file however the browser reads the page.
    static const char kHex[] = "0123456789ABCDEF";
    text = up_to_nul(text);
    size_t run = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (kLinkBytes.keeps[c])
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        if (c == '&') {
            out += "&amp;";
        } else {
            const char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.append(escape, 3);
        }
    }
    out.append(text, run, std::string_view::npos);
}

std::string link_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    append_link_text(out, text);
    return out;
}

std::string relative_path(std::string_view path, std::string_view base)
{
    // Component by component, so the link reaches the file from any base folder.
    if (path.empty() || path[0] != '/' || base.empty() || base[0] != '/')
        return std::string(path);
    if (plain_path(path) && plain_path(base))
        return plain_relative_path(path, base);
    Components to(path);
    Components from(base);
    std::string_view toPart, fromPart;
    bool moreTo = to.Next(&toPart);
    bool moreFrom = from.Next(&fromPart);
    while (moreTo && moreFrom && toPart == fromPart) {
        moreTo = to.Next(&toPart);
        moreFrom = from.Next(&fromPart);
    }
    size_t ups = 0;
    for (; moreFrom; moreFrom = from.Next(&fromPart))
        ups++;
    if (ups == 0 && !moreTo)
        return std::string(1, '.');
    std::string work;
    work.reserve(3 * ups + path.size());
    for (size_t i = 0; i < ups; i++)
        work += i == 0 ? ".." : "/..";
    for (; moreTo; moreTo = to.Next(&toPart)) {
        if (!work.empty())
            work += '/';
        work += toPart;
    }
    return work;
}

std::string picture_path_in(std::string_view path, std::string_view folder)
{
    // Both end at a NUL, as texts of the file system do; a folder cut there is searched for
    // without its "/".
    path = up_to_nul(path);
    std::string search(up_to_nul(folder));
    if (search.size() == folder.size())
        search += '/';
    std::string work;
    if (search.empty()) {
        work.assign(path);
        return work;
    }
    work.reserve(path.size());
    size_t copied = 0;
    for (size_t at = path.find(search); at != std::string_view::npos;
         at = path.find(search, copied)) {
        work.append(path, copied, at - copied);
        copied = at + search.size();
    }
    work.append(path, copied, std::string_view::npos);
    return work;
}

std::string byte_size_text(int64 size)
{
    BString work;
    if (size <= 1023)
        work << static_cast<long long>(size) << " B";
    else if (size <= 1048575)
        work << static_cast<long long>((size + 512) / 1024) << " KB";
    else
        work << float(size) / 1048576.0f << " MB";
    return std::string(work.View());
}

void append_escaped_text(std::string& out, std::string_view text)
{
    text = up_to_nul(text);
    size_t run = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (const char* entity = html_escape_of(text[i])) {
            out.append(text, run, i - run);
            out += entity;
            run = i + 1;
        }
    }
    out.append(text, run, std::string_view::npos);
}

std::string escaped_text(std::string_view text)
{
    std::string out;
    append_escaped_text(out, text);
    return out;
}
