// The folder as JSON: one object with the folder's place in the site and its rows.
//
// Names are bytes on disk, and JSON text must be Unicode; so each field that carries bytes from
// the file system is written as text (valid UTF-8 kept, anything else as U+FFFD) with a partner
// field "<field>Bytes" that holds the exact bytes percent-encoded when the text could not carry
// them, null otherwise. Links are URL references, percent-encoded, so a script can hand them to
// a URL resolver with the JSON file's own address as the base and reach the same file the
// HTML page's link reaches.
#include "mainform/TJsonPage.h"

#include "mainform/DescriptionText.h"
#include "mainform/PageText.h"

#include <cstdio>
#include <ctime>

namespace {

// The length of the well-formed UTF-8 sequence at `at` (and its code point), 0 when the byte
// there does not start one: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8_sequence(std::string_view bytes, size_t at, uint32_t* point)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        *point = lead;
        return 1;
    }
    size_t length;
    uint32_t value;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    *point = value;
    return length;
}

bool well_formed(std::string_view bytes)
{
    uint32_t point;
    for (size_t at = 0; at < bytes.size();) {
        size_t length = utf8_sequence(bytes, at, &point);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

void escaped_point(uint32_t point, std::string* out)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(point));
    *out += buffer;
}

// A text field and its "Bytes" partner: `"name":"...","nameBytes":null`.
void text_field(std::string_view key, std::string_view bytes, std::string* out)
{
    *out += '"';
    *out += key;
    *out += "\":";
    *out += json_string(bytes);
    *out += ",\"";
    *out += key;
    *out += "Bytes\":";
    if (well_formed(bytes))
        *out += "null";
    else
        *out += '"' + json_percent_encoded(bytes) + '"';
}

// A URL reference, or null for an empty one (no page above the root).
std::string link_or_null(std::string_view link)
{
    return link.empty() ? std::string("null") : '"' + json_percent_encoded(link) + '"';
}

// The description as the modern page shows it, with its line breaks as "\n" and the blank
// lines at its end left out; "" when there is none.
std::string description_text(std::string_view bytes)
{
    if (bytes.empty())
        return std::string();
    const std::string decoded = description_utf8(bytes);
    std::string text;
    for (size_t i = 0; i < decoded.size(); i++) {
        if (decoded[i] == '\r') {
            text += '\n';
            if (i + 1 < decoded.size() && decoded[i + 1] == '\n')
                i++;
        } else {
            text += decoded[i];
        }
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void row_json(const TFolderFacts& folder, const TRowFacts& row, const TSiteSettings& settings,
              std::string* out)
{
    // The links the pages make: a folder's row leads to its page, a file's to the file (a
    // link's row to the link itself), from the page's folder unless links are absolute.
    const std::string page = row.folder ? site_link(folder, row.pageName) : std::string();
    const std::string link =
        row.folder
            ? page
            : (settings.absoluteLinks ? row.OwnPath()
                                      : relative_path(row.OwnPath(), page_base(folder, settings)));
    *out += '{';
    text_field("name", row.name, out);
    *out += row.folder ? ",\"kind\":\"folder\"" : ",\"kind\":\"file\"";
    *out += ",\"link\":" + link_or_null(link);
    *out += ",\"page\":" + (row.folder ? link_or_null(page) : std::string("null"));
    *out += ",\"size\":";
    *out += !row.folder && row.size >= 0 ? std::to_string(row.size) : std::string("null");
    const std::string modified = rfc3339_utc(row.modified);
    *out += ",\"modified\":" + (modified.empty() ? std::string("null") : '"' + modified + '"');
    const std::string description = description_text(row.description);
    *out += ",\"description\":" +
            (description.empty() ? std::string("null") : json_string(description));
    *out += row.link ? ",\"symlink\":true}" : ",\"symlink\":false}";
}

} // namespace

std::string json_string(std::string_view bytes)
{
    std::string out = "\"";
    uint32_t point;
    for (size_t at = 0; at < bytes.size();) {
        size_t length = utf8_sequence(bytes, at, &point);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at++;
            continue;
        }
        if (point == '"' || point == '\\') {
            out += '\\';
            out += static_cast<char>(point);
        } else if (point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 ||
                   point == 0x2029) {
            // JSON requires C0 escaped; the rest are escaped so that no reader shows an
            // invisible control and the text can stand in a script as it is.
            escaped_point(point, &out);
        } else {
            out.append(bytes.substr(at, length));
        }
        at += length;
    }
    out += '"';
    return out;
}

std::string json_percent_encoded(std::string_view bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~' || b == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string rfc3339_utc(int64 seconds)
{
    const time_t when = time_t(seconds);
    struct tm parts;
    if (int64(when) != seconds || !gmtime_r(&when, &parts))
        return std::string();
    const long long year = static_cast<long long>(parts.tm_year) + 1900;
    if (year < 0 || year > 9999)
        return std::string();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02dZ", year,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

namespace {

class JsonPage final : public TPageBuilder {
public:
    explicit JsonPage(const TSiteSettings& settings) : fSettings(settings) {}

    void Begin(const TFolderFacts& folder, TPageOut& out) override
    {
        fRows = 0;
        std::string title = folder.root ? fSettings.title : folder.title;
        if (folder.root && title.empty())
            title = folder.holderName;
        std::string text = "{\"version\":1,";
        text_field("title", title, &text);
        text += ',';
        text_field("path", folder.path, &text);
        text += ",\"page\":" + link_or_null(site_link(folder, folder.pageName));
        text += ",\"parent\":" + (folder.root || folder.way.empty()
                                      ? std::string("null")
                                      : link_or_null(site_link(folder, folder.way.back().pageName)));
        text += ",\"way\":[";
        for (size_t i = 0; i < folder.way.size(); i++) {
            text += i == 0 ? "{" : ",{";
            text_field("name", folder.way[i].name, &text);
            text += ",\"page\":" + link_or_null(site_link(folder, folder.way[i].pageName)) + '}';
        }
        text += "],\"rows\":[";
        out << text;
    }

    void Row(const TFolderFacts& folder, const TRowFacts& row, TPageOut& out) override
    {
        fText.clear();
        fText += fRows++ == 0 ? "\n" : ",\n";
        row_json(folder, row, fSettings, &fText);
        out << fText;
    }

    void End(const TFolderFacts&, TPageOut& out) override { out << "\n]}\n"; }

private:
    const TSiteSettings& fSettings;
    size_t fRows = 0;
    std::string fText;
};

} // namespace

std::unique_ptr<TPageBuilder> json_page_builder(const TSiteSettings& settings)
{
    return std::make_unique<JsonPage>(settings);
}

void build_json_page(const TFolderFacts& folder, const TSiteSettings& settings, TPageOut* out)
{
    JsonPage(settings).Build(folder, *out);
}
