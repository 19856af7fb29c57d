// README.md through cmark, a plain README as escaped preformatted text.
#include "mainform/ReadmeText.h"

#include "mainform/DescriptionText.h"
#include "mainform/Utf8Text.h"

#include <cmark.h>

#include <memory>
#include <vector>

namespace {

// A link with a scheme ("https:", "mailto:"), to a place in the page or from the root stays.
bool is_relative_link(std::string_view url)
{
    if (url.empty() || url[0] == '#' || url[0] == '/' || url[0] == '?')
        return false;
    for (char c : url) {
        if (c == ':')
            return false;
        if (c == '/' || c == '?' || c == '#')
            break;
    }
    return true;
}

// The folder's path bytes as the start of a URL; cmark escapes what follows it as written.
std::string url_of_folder(std::string_view folder)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : folder) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

void adjust(cmark_node* document, std::string_view folder)
{
    std::vector<cmark_node*> pictures, emptyHeadings;
    std::string base = url_of_folder(folder);
    cmark_iter* iter = cmark_iter_new(document);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING: {
            int level = cmark_node_get_heading_level(node);
            cmark_node_set_heading_level(node, level < 6 ? level + 1 : 6);
            // A heading of nothing ("#" alone) says nothing to a screen reader.
            if (!cmark_node_first_child(node))
                emptyHeadings.push_back(node);
            break;
        }
        case CMARK_NODE_LINK: {
            const char* url = cmark_node_get_url(node);
            if (url && !folder.empty() && is_relative_link(url))
                cmark_node_set_url(node, (base + url).c_str());
            break;
        }
        case CMARK_NODE_IMAGE:
            pictures.push_back(node);
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    // The tree is changed once the walk through it is over.
    for (cmark_node* picture : pictures) {
        while (cmark_node* child = cmark_node_first_child(picture))
            cmark_node_insert_before(picture, child);
        cmark_node_unlink(picture);
        cmark_node_free(picture);
    }
    for (cmark_node* heading : emptyHeadings) {
        cmark_node_unlink(heading);
        cmark_node_free(heading);
    }
}

} // namespace

std::string readme_html(std::string_view bytes, bool markdown, std::string_view folder)
{
    if (!markdown)
        return "<pre>" + utf8_html(description_utf8(bytes), TControls::Dropped) + "</pre>\n";
    // Markdown is UTF-8 (bad bytes become U+FFFD); controls would be errors in the page, so
    // they are left out before cmark reads it.
    std::string text = utf8_cleaned(bytes, TControls::Dropped);
    std::unique_ptr<cmark_node, NodeFree> document(
        cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT));
    if (!document)
        return std::string();
    adjust(document.get(), folder);
    char* html = cmark_render_html(document.get(), CMARK_OPT_DEFAULT);
    if (!html)
        return std::string();
    std::string out(html);
    cmark_get_default_mem_allocator()->free(html);
    return out;
}
