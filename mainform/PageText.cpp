// The conversions of names and paths into page text, shared by the builders and the written
// operations.
#include "mainform/PageText.h"

#include "mainform/HtmlText.h"

#include <cstring>
#include <vector>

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

bool link_keeps(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("-._~/!$'()*+,;=@", c) != nullptr;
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

std::string shown_name(std::string_view text)
{
    BString work;
    std::string bytes(text);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
    while (*p) {
        if (*p < 0x80) {
            if (const char* entity = html_escape_of(char(*p)))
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
    return std::string(work.View());
}

std::string link_text(std::string_view text)
{
    // Pages of the written format declare no character set, so every byte outside plain ASCII
    // is percent-encoded and the link reaches the file however the browser reads the page.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (unsigned char c : text) {
        if (c == 0)
            break;
        if (link_keeps(c)) {
            out += char(c);
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string relative_path(std::string_view path, std::string_view base)
{
    // Component by component, so the link reaches the file from any base folder.
    if (path.empty() || path[0] != '/' || base.empty() || base[0] != '/')
        return std::string(path);
    std::vector<std::string_view> to = components(path);
    std::vector<std::string_view> from = components(base);
    size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common])
        common++;
    std::string work;
    for (size_t i = common; i < from.size(); i++)
        work += work.empty() ? ".." : "/..";
    for (size_t i = common; i < to.size(); i++) {
        if (!work.empty())
            work += '/';
        work += to[i];
    }
    if (work.empty())
        work = ".";
    return work;
}

std::string picture_path_in(std::string_view path, std::string_view folder)
{
    BString work(std::string(path).c_str());
    std::string search(folder);
    search += '/';
    work.ReplaceAll(search.c_str(), "", 0);
    return std::string(work.View());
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

std::string escaped_text(std::string_view text)
{
    std::string bytes(text);
    BString out = with_entities(bytes.c_str(), html_escape_of);
    return std::string(out.View());
}
