// The links of a generated page or document, as a browser reads them: for tests that follow
// them.
#pragma once

#include <regex>
#include <string>
#include <vector>

// Every href and src value of a page.
inline std::vector<std::string> links_of(const std::string& page)
{
    std::vector<std::string> links;
    std::regex attribute("(href|src)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), attribute);
         it != std::sregex_iterator(); ++it)
        links.push_back((*it)[2]);
    return links;
}

// A link's percent escapes undone: the bytes it names.
inline std::string percent_decoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What a browser makes of a link value in a page: "&amp;" first, then the percent escapes.
inline std::string decode_link(const std::string& value)
{
    return percent_decoded(std::regex_replace(value, std::regex("&amp;"), "&"));
}
