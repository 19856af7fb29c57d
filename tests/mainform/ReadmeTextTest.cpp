// A folder's README as the part of a modern page above its table.
#include "mainform/ReadmeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds small README texts to readme_html and checks the HTML that comes back. The second argument
// chooses the path: true renders Markdown, false wraps the escaped text in one pre element.
// Markdown cases look only for fragments that must or must not appear, so the markup around them
// may change freely. Plain text cases compare the whole result, down to the final newline.
struct Case {
    const char* readme;
    std::vector<std::string> shown;   // fragments the rendering holds
    std::vector<std::string> unshown; // fragments it must not hold
};

} // namespace

TEST(ReadmeText, MarkdownIsRenderedWithoutRawHtmlOrOutsidePictures)
{
    const Case cases[] = {
        {"# Music\n\nSome *old* **songs**.\n\n- one\n- two\n",
         {"<h2>Music</h2>", "<em>old</em>", "<strong>songs</strong>", "<li>one</li>"},
         {"<h1>"}},
        {"###### Deep\n", {"<h6>Deep</h6>"}, {"<h7>"}},
        {"#\n\nafter an empty heading\n", {"<p>after an empty heading</p>"}, {"<h2"}},
        {"<script>alert(1)</script>\n\ntext\n", {"<p>text</p>"}, {"<script", "alert"}},
        {"a <b onclick=\"x()\">bold</b> <img src=x onerror=y>\n", {"bold"},
         {"<b", "onclick", "<img", "onerror"}},
        {"[run](javascript:alert(1)) [mail](mailto:a@b.hu)\n",
         {"href=\"mailto:a@b.hu\""}, {"javascript"}},
        {"![a cat](http://example.com/cat.png) ![](/etc/x.png)\n", {"a cat"},
         {"<img", "example.com", "/etc/x.png"}},
        {"`<code>` &amp; & <\n", {"<code>&lt;code&gt;</code>", "&amp; &amp; &lt;"}, {}},
        // Links beside the README start at its folder; others stay as written.
        {"[notes](notes.txt) [sub](docs/a%20b.md#top) [web](https://example.org/x) "
         "[here](#top) [root](/srv/x)\n",
         {"href=\"../Music/My%20Docs/notes.txt\"", "href=\"../Music/My%20Docs/docs/a%20b.md#top\"",
          "href=\"https://example.org/x\"", "href=\"#top\"", "href=\"/srv/x\""},
         {}},
        // Bad bytes and controls would be errors in the page.
        {"bad \xff byte\x01\n", {"bad \uFFFD byte</p>"}, {"\x01"}},
    };
    for (const Case& c : cases) {
        // The link folder holds a space on purpose. "notes.txt" must come out below
        // "../Music/My%20Docs/", while the "%20" already written in "docs/a%20b.md" must stay as
        // it is and not be escaped a second time.
        std::string html = readme_html(c.readme, true, "../Music/My Docs");
        for (const std::string& fragment : c.shown)
            EXPECT_NE(html.find(fragment), std::string::npos) << c.readme << "\n" << html;
        for (const std::string& fragment : c.unshown)
            EXPECT_EQ(html.find(fragment), std::string::npos) << c.readme << "\n" << html;
    }
}

TEST(ReadmeText, PlainTextIsEscapedAndPreformatted)
{
    // Bytes that are not UTF-8 are expected here as line-drawing characters and letters, unlike
    // the Markdown case above, where such a byte becomes U+FFFD. An empty README still gives an
    // empty pre element.
    const std::pair<std::string, std::string> cases[] = {
        {"Read <me> & \"you\"\n  indented\n", "<pre>Read &lt;me&gt; &amp; &quot;you&quot;\n  indented\n</pre>\n"},
        {"<script>alert(1)</script>", "<pre>&lt;script&gt;alert(1)&lt;/script&gt;</pre>\n"},
        {"# not a heading *here*", "<pre># not a heading *here*</pre>\n"},
        {"\xC9\xCD\xBB DOS \x94", "<pre>╔═╗ DOS ö</pre>\n"},
        {"", "<pre></pre>\n"},
    };
    for (const auto& [readme, html] : cases)
        EXPECT_EQ(readme_html(readme, false, "../Music"), html) << readme;
}
