// The picture readers behind BTranslationUtils: TGA in every layout it reads, refused cleanly in
// every way a file can lie about itself; PNG through libpng; and the ways to name a picture.
#include "platform/interface/BBitmap.h"
#include "platform/support/BMemoryIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslationUtils.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/TestTree.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The test picture: 3 x 2, every pixel a different colour, alpha falling along the row.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

rgb_color Expected(int x, int y, bool alpha, bool grey)
{
    uint8 r = uint8(10 + 100 * x), g = uint8(200 - 90 * y), b = uint8(40 + 30 * x + 70 * y);
    if (grey)
        return {r, r, r, 255};
    return {r, g, b, alpha ? uint8(255 - 100 * x) : uint8(255)};
}

struct TgaLayout {
    TgaLayout(uint8 imageType = 2, uint8 bits = 24, uint8 flags = 0x20, std::string idField = "",
              uint16 map = 0, bool withFooter = true)
        : type(imageType), depth(bits), descriptor(flags), id(std::move(idField)), mapLength(map),
          footer(withFooter)
    {
    }

    uint8 type;
    uint8 depth;
    uint8 descriptor;
    std::string id;
    uint16 mapLength;  // a colour map of 24-bit entries the reader must skip
    bool footer;
};

void Put16(std::string& s, int v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

std::string Footer(uint32 extension = 0, uint32 developer = 0)
{
    std::string f;
    for (uint32 v : {extension, developer})
        for (int i = 0; i < 4; i++)
            f += char((v >> (8 * i)) & 0xff);
    return f + std::string("TRUEVISION-XFILE.\0", 18);
}

// The test picture written as a TGA of the given layout, the encoder kept as plain as can be.
std::string MakeTga(const TgaLayout& t, int width = kWidth, int height = kHeight)
{
    bool grey = t.type == 3 || t.type == 11;
    bool rle = t.type >= 9;
    std::string s;
    s += char(t.id.size());
    s += char(t.mapLength ? 1 : 0);
    s += char(t.type);
    Put16(s, 0);
    Put16(s, t.mapLength);
    s += char(t.mapLength ? 24 : 0);
    Put16(s, 0);
    Put16(s, 0);
    Put16(s, width);
    Put16(s, height);
    s += char(t.depth);
    s += char(t.descriptor);
    s += t.id;
    s += std::string(size_t(t.mapLength) * 3, '\x5a');

    std::vector<std::string> pixels;
    for (int row = 0; row < height; row++) {
        int y = t.descriptor & 0x20 ? row : height - 1 - row;
        for (int column = 0; column < width; column++) {
            int x = t.descriptor & 0x10 ? width - 1 - column : column;
            rgb_color c = Expected(x % kWidth, y % kHeight, t.depth == 32, grey);
            std::string p;
            if (grey)
                p += char(c.red);
            else
                p += {char(c.blue), char(c.green), char(c.red)};
            if (t.depth == 32)
                p += char(c.alpha);
            pixels.push_back(p);
        }
    }
    for (size_t i = 0; i < pixels.size();) {
        if (!rle) {
            s += pixels[i++];
            continue;
        }
        // A run packet where a pixel repeats, else a raw packet of one.
        size_t n = 1;
        while (i + n < pixels.size() && pixels[i + n] == pixels[i] && n < 128)
            n++;
        s += char(n > 1 ? 0x80 | (n - 1) : 0);
        s += pixels[i];
        i += n;
    }
    if (t.footer)
        s += Footer();
    return s;
}

struct Result {
    status_t status;
    std::unique_ptr<BBitmap> bitmap;
};

Result Translate(const std::string& bytes, BTranslatorRoster* roster = BTranslatorRoster::Default())
{
    BMemoryIO source(bytes.data(), bytes.size());
    BBitmapStream out;
    Result result{roster->Translate(&source, nullptr, nullptr, &out, B_TRANSLATOR_BITMAP), {}};
    if (result.status == B_OK) {
        BBitmap* bitmap = nullptr;
        if (out.DetachBitmap(&bitmap) == B_OK)
            result.bitmap.reset(bitmap);
    }
    return result;
}

std::string Describe(rgb_color c)
{
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ", " + std::to_string(c.alpha) + ")";
}

TEST(TgaTranslator, EveryLayoutGivesTheSamePicture)
{
    struct Case {
        const char* what;
        TgaLayout layout;
    };
    const Case cases[] = {
        {"24-bit, top-down", {2, 24, 0x20}},
        {"24-bit, bottom-up", {2, 24, 0x00}},
        {"24-bit, top-down, right to left", {2, 24, 0x30}},
        {"24-bit, bottom-up, right to left", {2, 24, 0x10}},
        {"24-bit without the footer", {2, 24, 0x20, "", 0, false}},
        {"24-bit with an id and a colour map to skip", {2, 24, 0x20, "made by hand", 4}},
        {"32-bit with alpha, top-down", {2, 32, 0x28}},
        {"32-bit with alpha, bottom-up", {2, 32, 0x08}},
        {"grey, top-down", {3, 8, 0x20}},
        {"grey, bottom-up", {3, 8, 0x00}},
        {"run-length 24-bit, bottom-up", {10, 24, 0x00}},
        {"run-length 32-bit, top-down", {10, 32, 0x28}},
        {"run-length grey, top-down", {11, 8, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Translate(MakeTga(c.layout));
        ASSERT_EQ(r.status, B_OK);
        ASSERT_TRUE(r.bitmap);
        bool alpha = c.layout.depth == 32;
        EXPECT_EQ(r.bitmap->ColorSpace(), alpha ? B_RGBA32 : B_RGB32);
        ASSERT_EQ(r.bitmap->Width(), kWidth);
        ASSERT_EQ(r.bitmap->Height(), kHeight);
        bool grey = c.layout.type == 3 || c.layout.type == 11;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                EXPECT_EQ(Describe(r.bitmap->ColorAt(x, y)), Describe(Expected(x, y, alpha, grey)))
                    << "at " << x << ", " << y;
    }
}

TEST(TgaTranslator, RunsSpanRowsAndRepeatPixels)
{
    // Eight identical rows of the same pixel: one run packet crosses every row boundary.
    std::string s = MakeTga({10, 24, 0x20, "", 0, false}, 1, 1);
    s[12] = 8;  // width 8
    s[14] = 8;  // height 8
    s.resize(18);
    s += {char(0x80 | 63), char(1), char(2), char(3)};
    Result r = Translate(s);
    ASSERT_EQ(r.status, B_OK);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Describe(r.bitmap->ColorAt(7, 7)), Describe({3, 2, 1, 255}));
    EXPECT_EQ(Describe(r.bitmap->ColorAt(0, 4)), Describe({3, 2, 1, 255}));
}

TEST(TgaTranslator, RefusesWhatItCannotReadOrWhatLies)
{
    const std::string good = MakeTga({});
    const std::string goodRle = MakeTga({10, 24, 0x20, "", 0, false});
    auto with = [](std::string s, size_t at, std::initializer_list<int> bytes) {
        for (int b : bytes)
            s[at++] = char(b);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        status_t expected;
    };
    const Case cases[] = {
        {"an empty source", "", B_NO_TRANSLATOR},
        {"a truncated header", good.substr(0, 10), B_NO_TRANSLATOR},
        {"pixels cut short, no footer", MakeTga({2, 24, 0x20, "", 0, false}).substr(0, 18 + 17),
         B_ILLEGAL_DATA},
        {"pixels cut short before a footer", good.substr(0, 18 + 17) + Footer(), B_ILLEGAL_DATA},
        {"width 0", with(good, 12, {0, 0}), B_ILLEGAL_DATA},
        {"height 0", with(good, 14, {0, 0}), B_ILLEGAL_DATA},
        {"width 40000", with(good, 12, {0x40, 0x9c}), B_ILLEGAL_DATA},
        {"32768 x 32768, far beyond the data", with(good, 12, {0, 0x80, 0, 0x80}), B_ILLEGAL_DATA},
        {"a colour-mapped picture", with(good, 1, {1, 1, 0, 0, 2, 0, 24}), B_NO_TRANSLATOR},
        {"a run-length colour-mapped picture", with(good, 1, {1, 9, 0, 0, 2, 0, 24}),
         B_NO_TRANSLATOR},
        {"a colour map type TGA does not define", with(good, 1, {2}), B_NO_TRANSLATOR},
        {"no image at all", with(good, 2, {0}), B_NO_TRANSLATOR},
        {"16-bit true colour", with(good, 16, {16}), B_NO_TRANSLATOR},
        {"an impossible depth", with(good, 16, {7}), B_NO_TRANSLATOR},
        {"alpha bits on 24-bit pixels", with(good, 17, {0x28}), B_ILLEGAL_DATA},
        {"interleaved rows", with(good, 17, {0x60}), B_NO_TRANSLATOR},
        {"a map length without a map", with(good, 5, {4, 0}), B_ILLEGAL_DATA},
        {"a map of an unknown entry size", with(good, 1, {1, 2, 0, 0, 1, 0, 12}), B_ILLEGAL_DATA},
        {"a colour map longer than the file", with(good, 1, {1, 2, 0, 0, 0xff, 0xff, 32}),
         B_ILLEGAL_DATA},
        {"an id field longer than the file", with(good, 0, {0xff}), B_ILLEGAL_DATA},
        {"a run packet past the last pixel", with(goodRle, 18, {0xff}), B_ILLEGAL_DATA},
        {"run-length data that stops mid-packet", goodRle.substr(0, goodRle.size() - 2),
         B_ILLEGAL_DATA},
        {"a footer pointing past the file", good.substr(0, good.size() - 26) + Footer(5000),
         B_ILLEGAL_DATA},
        {"a footer pointing into the header", good.substr(0, good.size() - 26) + Footer(0, 3),
         B_ILLEGAL_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Translate(c.bytes);
        EXPECT_EQ(r.status, c.expected);
        EXPECT_FALSE(r.bitmap);
    }
}

TEST(TgaTranslator, EveryShorterPrefixIsRefused)
{
    // Each prefix ends somewhere else in the header, the id, the map or the pixels; none may be
    // read past its end (the sanitizer build sees an over-read) or taken for a picture.
    for (const TgaLayout& layout : {TgaLayout{2, 32, 0x28, "id", 2, false},
                                    TgaLayout{10, 24, 0x00, "id", 2, false}}) {
        std::string whole = MakeTga(layout);
        ASSERT_EQ(Translate(whole).status, B_OK);
        for (size_t length = 0; length < whole.size(); length++) {
            SCOPED_TRACE("type " + std::to_string(layout.type) + ", " + std::to_string(length) +
                         " bytes");
            EXPECT_NE(Translate(whole.substr(0, length)).status, B_OK);
        }
    }
}

// A PNG written by cairo: red, green and blue along the top row, white then a clear pixel
// below. Only fully opaque or fully clear pixels, so cairo's premultiplying changes nothing.
std::string WritePng(const TestTree& tree, cairo_format_t format)
{
    cairo_surface_t* surface = cairo_image_surface_create(format, 3, 2);
    uint8* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const uint32 pixels[2][3] = {{0xffff0000, 0xff00ff00, 0xff0000ff},
                                 {0xffffffff, 0x00000000, 0xff102030}};
    cairo_surface_flush(surface);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            reinterpret_cast<uint32*>(data + y * stride)[x] = pixels[y][x];
    cairo_surface_mark_dirty(surface);
    std::string path = tree.Path(format == CAIRO_FORMAT_ARGB32 ? "clear.png" : "opaque.png");
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

TEST(PngTranslator, ReadsColoursAndTransparency)
{
    TestTree tree;
    std::unique_ptr<BBitmap> clear(BTranslationUtils::GetBitmapFile(WritePng(tree, CAIRO_FORMAT_ARGB32).c_str()));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->ColorSpace(), B_RGBA32);
    ASSERT_EQ(clear->Width(), 3);
    ASSERT_EQ(clear->Height(), 2);
    EXPECT_EQ(Describe(clear->ColorAt(0, 0)), Describe({255, 0, 0, 255}));
    EXPECT_EQ(Describe(clear->ColorAt(1, 0)), Describe({0, 255, 0, 255}));
    EXPECT_EQ(Describe(clear->ColorAt(2, 0)), Describe({0, 0, 255, 255}));
    EXPECT_EQ(Describe(clear->ColorAt(2, 1)), Describe({0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(clear->ColorAt(1, 1).alpha, 0);

    std::unique_ptr<BBitmap> opaque(BTranslationUtils::GetBitmapFile(WritePng(tree, CAIRO_FORMAT_RGB24).c_str()));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->ColorSpace(), B_RGB32);
    EXPECT_EQ(Describe(opaque->ColorAt(0, 1)), Describe({255, 255, 255, 255}));
}

uint32 Crc32(const std::string& bytes)
{
    uint32 crc = 0xffffffff;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; k++)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

TEST(PngTranslator, RefusesBrokenFiles)
{
    TestTree tree;
    std::string png = ReadFile(WritePng(tree, CAIRO_FORMAT_ARGB32));
    ASSERT_GT(png.size(), 40u);
    // IHDR's width made 40000, with the chunk's CRC put right so that libpng accepts the header
    // and only the size is wrong.
    std::string tooWide = png;
    tooWide[16] = 0, tooWide[17] = 0, tooWide[18] = char(0x9c), tooWide[19] = 0x40;
    uint32 crc = Crc32(tooWide.substr(12, 17));
    for (int i = 0; i < 4; i++)
        tooWide[size_t(29 + i)] = char(crc >> (24 - 8 * i));
    std::string badCrc = png;
    badCrc[29] = char(badCrc[29] ^ 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"only the signature", png.substr(0, 8)},
        {"cut in its header", png.substr(0, 20)},
        {"cut in its pixels", png.substr(0, png.size() - 20)},
        {"a header whose CRC is wrong", badCrc},
        {"40000 pixels wide", tooWide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Translate(c.bytes);
        EXPECT_NE(r.status, B_OK);
        EXPECT_FALSE(r.bitmap);
    }
}

TEST(BTranslationUtils, NamesAPictureByFileStreamOrResourceName)
{
    TestTree tree;
    std::string tga = tree.File("picture.tga", MakeTga({2, 24, 0x00}));
    std::string text = tree.File("notes.txt", "not a picture at all\n");

    std::unique_ptr<BBitmap> byPath(BTranslationUtils::GetBitmap(tga.c_str()));
    ASSERT_TRUE(byPath);
    EXPECT_EQ(Describe(byPath->ColorAt(2, 1)), Describe(Expected(2, 1, false, false)));
    std::unique_ptr<BBitmap> byFile(BTranslationUtils::GetBitmapFile(tga.c_str()));
    EXPECT_TRUE(byFile);

    std::string bytes = MakeTga({10, 32, 0x28});
    BMemoryIO stream(bytes.data(), bytes.size());
    std::unique_ptr<BBitmap> byStream(BTranslationUtils::GetBitmap(&stream));
    ASSERT_TRUE(byStream);
    EXPECT_EQ(byStream->ColorAt(1, 0).alpha, Expected(1, 0, true, false).alpha);

    // No file of that name here, so the name is the application's resource.
    std::unique_ptr<BBitmap> byName(BTranslationUtils::GetBitmap("Logo"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->Width(), 200);
    EXPECT_FALSE(BTranslationUtils::GetBitmapFile("Logo"));

    EXPECT_FALSE(BTranslationUtils::GetBitmap(text.c_str()));
    EXPECT_FALSE(BTranslationUtils::GetBitmap(tree.Path("missing.tga").c_str()));
    EXPECT_FALSE(BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(BTranslationUtils::GetBitmap(static_cast<BPositionIO*>(nullptr)));
}

TEST(BTranslationUtils, UsesTheRosterItIsGiven)
{
    BTranslatorRoster empty;
    EXPECT_FALSE(BTranslationUtils::GetBitmap('TGA ', 1, &empty));
    std::unique_ptr<BBitmap> flag(BTranslationUtils::GetBitmap('TGA ', 1, nullptr));
    EXPECT_TRUE(flag);
}

TEST(BMemoryIO, StaysInsideItsBuffer)
{
    const char text[] = "abcdef";
    BMemoryIO readOnly(static_cast<const void*>(text), 6);
    char out[8] = {};
    EXPECT_EQ(readOnly.ReadAt(4, out, 8), 2);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(readOnly.ReadAt(6, out, 8), 0);
    EXPECT_EQ(readOnly.ReadAt(-1, out, 8), B_BAD_VALUE);
    EXPECT_EQ(readOnly.WriteAt(0, "x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(readOnly.SetSize(2), B_NOT_ALLOWED);

    char buffer[4] = {'1', '2', '3', '4'};
    BMemoryIO writable(buffer, 4);
    EXPECT_EQ(writable.WriteAt(2, "xyz", 3), 2);
    EXPECT_EQ(std::string(buffer, 4), "12xy");
    EXPECT_EQ(writable.WriteAt(4, "z", 1), B_DEVICE_FULL);
    EXPECT_EQ(writable.SetSize(5), B_BAD_VALUE);
    ASSERT_EQ(writable.SetSize(1), B_OK);
    off_t size = 0;
    writable.GetSize(&size);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(writable.ReadAt(1, out, 4), 0);
}

} // namespace
