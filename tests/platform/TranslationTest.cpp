// The picture readers behind BTranslationUtils: TGA in every layout it reads, refused cleanly in
// every way a file can lie about itself; PNG through libpng; and the ways to name a picture.
// The PNG writer: bitmaps of every colour space out with their transparency, checked with
// libpng's own reader, and bitmap streams that lie refused by every writer.
#include "platform/interface/BBitmap.h"
#include "platform/support/BMemoryIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslationUtils.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/TestTree.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The test picture: 3 x 2, every pixel a different colour, alpha falling along the row.
constexpr int kWidth = 3;
// The encoder wraps coordinates with the modulo of these two sizes, so a picture of another size
// repeats this one.
constexpr int kHeight = 2;

// Gives the one right answer for a pixel, used both to write the pictures and to check what comes
// back. Pixel (2, 1) is red 210, green 110, blue 170, and alpha 55 where alpha is asked for. x has
// to stay below 3: at 3 the red would be 310, which no longer fits a byte.
rgb_color Expected(int x, int y, bool alpha, bool grey)
{
    uint8 r = uint8(10 + 100 * x), g = uint8(200 - 90 * y), b = uint8(40 + 30 * x + 70 * y);
    if (grey)
        return {r, r, r, 255};
    // A layout without alpha is expected to read back as opaque, hence 255 and not 0.
    return {r, g, b, alpha ? uint8(255 - 100 * x) : uint8(255)};
}

// The constructor is implicit and has a default for each argument, so tests can write a layout as
// a short brace list: `{}` is an uncompressed 24-bit picture, top row first, with a footer.
struct TgaLayout {
    TgaLayout(uint8 imageType = 2, uint8 bits = 24, uint8 flags = 0x20, std::string idField = "",
              uint16 map = 0, bool withFooter = true)
        : type(imageType), depth(bits), descriptor(flags), id(std::move(idField)), mapLength(map),
          footer(withFooter)
    {
    }

    // 2 is true colour and 3 is grey; 10 and 11 are the same two with run-length packets.
    uint8 type;
    uint8 depth;
    // Bit 0x20 puts the top row first and bit 0x10 the rightmost column first; the low four bits
    // count the alpha bits. So 0x28 is top-down with eight bits of alpha.
    uint8 descriptor;
    // Its length goes into a single header byte, so at most 255 characters can be described.
    std::string id;
    uint16 mapLength;  // a colour map of 24-bit entries the reader must skip
    // Without a footer the pixels are the last bytes of the file, so cutting the end cuts pixels.
    bool footer;
};

// Low byte first, as TGA stores its numbers: 40000, which is 0x9c40, becomes 0x40, 0x9c.
void Put16(std::string& s, int v)
{
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

// Builds the 26 bytes that end a newer TGA: two 32-bit file offsets, low byte first, then the
// 18-byte signature. An offset of 0 says that the area is absent; the refusal cases pass offsets
// that cannot be right.
std::string Footer(uint32 extension = 0, uint32 developer = 0)
{
    std::string f;
    for (uint32 v : {extension, developer})
        for (int i = 0; i < 4; i++)
            f += char((v >> (8 * i)) & 0xff);
    // The length is given because the signature's closing NUL belongs to it; a string made from
    // the literal alone would stop before that NUL.
    return f + std::string("TRUEVISION-XFILE.\0", 18);
}

// The test picture written as a TGA of the given layout, the encoder kept as plain as can be.
std::string MakeTga(const TgaLayout& t, int width = kWidth, int height = kHeight)
{
    bool grey = t.type == 3 || t.type == 11;
    bool rle = t.type >= 9;
    std::string s;
    // From here to the descriptor the header is 18 bytes in a fixed order, and the refusal cases
    // patch it by offset: 0 is the id length, 1 the map type, 2 the image type, 5 the map length,
    // 7 the map entry size, 12 the width, 14 the height, 16 the depth and 17 the descriptor.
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
    // Three filler bytes an entry. A reader that failed to skip them would take them for pixels,
    // and the colours would no longer match.
    s += std::string(size_t(t.mapLength) * 3, '\x5a');

    std::vector<std::string> pixels;
    for (int row = 0; row < height; row++) {
        // `row` counts in file order and `y` in picture order. Bottom-up with a height of 2, the
        // first row written is y = 1. The columns below are turned round the same way.
        int y = t.descriptor & 0x20 ? row : height - 1 - row;
        for (int column = 0; column < width; column++) {
            int x = t.descriptor & 0x10 ? width - 1 - column : column;
            rgb_color c = Expected(x % kWidth, y % kHeight, t.depth == 32, grey);
            std::string p;
            // TGA stores true colour as blue, green, red, with alpha last; a grey pixel is one
            // byte.
            if (grey)
                p += char(c.red);
            else
                p += {char(c.blue), char(c.green), char(c.red)};
            if (t.depth == 32)
                p += char(c.alpha);
            pixels.push_back(p);
        }
    }
    // The pixels lie in one list with no mark between rows, so a run may carry on from one row
    // into the next.
    for (size_t i = 0; i < pixels.size();) {
        if (!rle) {
            s += pixels[i++];
            continue;
        }
        // A run packet where a pixel repeats, else a raw packet of one.
        size_t n = 1;
        // A packet's header byte has seven bits for the count less one, so 128 pixels is the most
        // a run can hold.
        while (i + n < pixels.size() && pixels[i + n] == pixels[i] && n < 128)
            n++;
        // Three equal pixels give 0x82 and then the pixel once. A pixel on its own gives 0, a raw
        // packet of one. Neighbours in the test picture differ, so at its own size it consists of
        // raw packets only.
        s += char(n > 1 ? 0x80 | (n - 1) : 0);
        s += pixels[i];
        i += n;
    }
    if (t.footer)
        s += Footer();
    return s;
}

// `bitmap` is set only if the translation succeeded and the stream gave its bitmap up, so a test
// can check for a refusal by both members.
struct Result {
    status_t status;
    std::unique_ptr<BBitmap> bitmap;
};

// Runs bytes in memory through the roster, with no translator named, so the format has to be
// recognised from the bytes themselves.
Result Translate(const std::string& bytes, BTranslatorRoster* roster = BTranslatorRoster::Default())
{
    BMemoryIO source(bytes.data(), bytes.size());
    BBitmapStream out;
    Result result{roster->Translate(&source, nullptr, nullptr, &out, B_TRANSLATOR_BITMAP), {}};
    if (result.status == B_OK) {
        BBitmap* bitmap = nullptr;
        // Detaching hands the bitmap over to the caller, so the result can own it after the stream
        // is gone.
        if (out.DetachBitmap(&bitmap) == B_OK)
            result.bitmap.reset(bitmap);
    }
    return result;
}

// Colours are compared as text so that a failure prints all four channels, alpha included.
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
    // The order of rows and columns, the packing, the footer and the skipped fields vary, while
    // the expected pixels come from the same function. A slip in any one layout therefore shows up
    // as a wrong colour or size.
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
        // The colour space has to follow the file's depth: only the 32-bit layouts carry alpha,
        // and the grey ones are widened to RGB32.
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
    // Only the low byte of each size is patched; the 1 x 1 picture has already left the high bytes
    // at 0.
    s[12] = 8;  // width 8
    s[14] = 8;  // height 8
    // Cuts away the single pixel's packet. With no id, map or footer, the 18 header bytes are all
    // that stays.
    s.resize(18);
    // The header byte stands for a run of 63 + 1 = 64 pixels, just the 8 x 8 needed. The colour
    // follows as blue 1, green 2, red 3, which is why {3, 2, 1} is expected below.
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
    // Takes its string by value, so each case patches its own copy and the good file stays whole.
    // The bytes are passed as int so that values over 0x7f can be written plainly in the list.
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
    // B_NO_TRANSLATOR is expected where the header is not one this reader takes; B_ILLEGAL_DATA
    // where the kind is known but its contents contradict each other or the file's length. The
    // good picture has 3 x 2 x 3 = 18 bytes of pixels, so 18 + 17 stops one byte short. The run
    // packet 0xff claims 128 pixels where only 6 are wanted. Removing 26 bytes takes off the old
    // footer before a lying one is put on.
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
        // A refusal must not leave a half-filled bitmap behind, whatever its status.
        EXPECT_FALSE(r.bitmap);
    }
}

TEST(TgaTranslator, EveryShorterPrefixIsRefused)
{
    // Each prefix ends somewhere else in the header, the id, the map or the pixels; none may be
    // read past its end (the sanitizer build sees an over-read) or taken for a picture.
    for (const TgaLayout& layout : {TgaLayout{2, 32, 0x28, "id", 2, false},
                                    TgaLayout{10, 24, 0x00, "id", 2, false}}) {
        // Neither layout has a footer. With one, a cut inside the footer would still leave every
        // pixel in place, and the prefix could rightly be read as a picture.
        std::string whole = MakeTga(layout);
        // The whole file has to be accepted first, or the refusals below would prove nothing about
        // its length.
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
    // Cairo chooses the row length, so rows are found by the stride and not by the width.
    int stride = cairo_image_surface_get_stride(surface);
    // Each value is alpha, red, green, blue from the highest byte down. In the RGB24 format cairo
    // ignores the top byte, so the clear pixel becomes plain black there.
    const uint32 pixels[2][3] = {{0xffff0000, 0xff00ff00, 0xff0000ff},
                                 {0xffffffff, 0x00000000, 0xff102030}};
    // Cairo asks for a flush before its pixels are touched directly, and for mark_dirty afterwards
    // so that it takes note of the change.
    cairo_surface_flush(surface);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            reinterpret_cast<uint32*>(data + y * stride)[x] = pixels[y][x];
    cairo_surface_mark_dirty(surface);
    // A name for each format, so both pictures can stand in the same tree.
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
    // Only the alpha is compared, as the colour of a fully clear pixel cannot be seen.
    EXPECT_EQ(clear->ColorAt(1, 1).alpha, 0);

    std::unique_ptr<BBitmap> opaque(BTranslationUtils::GetBitmapFile(WritePng(tree, CAIRO_FORMAT_RGB24).c_str()));
    ASSERT_TRUE(opaque);
    // The picture written without an alpha channel has to come back in the colour space without
    // one.
    EXPECT_EQ(opaque->ColorSpace(), B_RGB32);
    EXPECT_EQ(Describe(opaque->ColorAt(0, 1)), Describe({255, 255, 255, 255}));
}

// The checksum PNG puts after each chunk, worked out bit by bit: it starts with all bits set,
// shifts right, applies the polynomial whenever the bit shifted out is 1, and is inverted at the
// end. Going through unsigned char keeps bytes over 0x7f from being sign-extended.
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
    // The patches below reach up to byte 32, and the cuts count on there being enough to cut.
    ASSERT_GT(png.size(), 40u);
    // IHDR's width made 40000, with the chunk's CRC put right so that libpng accepts the header
    // and only the size is wrong.
    std::string tooWide = png;
    // The width is at bytes 16 to 19, after the 8-byte signature and the chunk's length and type.
    // PNG stores the high byte first, so 40000 is 0, 0, 0x9c, 0x40.
    tooWide[16] = 0, tooWide[17] = 0, tooWide[18] = char(0x9c), tooWide[19] = 0x40;
    // The CRC covers the 4-byte type and the 13 bytes of data, 17 bytes from offset 12, but not
    // the length before them. It is stored straight after, at bytes 29 to 32, high byte first.
    uint32 crc = Crc32(tooWide.substr(12, 17));
    for (int i = 0; i < 4; i++)
        tooWide[size_t(29 + i)] = char(crc >> (24 - 8 * i));
    std::string badCrc = png;
    badCrc[29] = char(badCrc[29] ^ 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The closing IEND chunk takes 12 bytes, so cutting 20 also takes the last 8 bytes of what
    // comes before it.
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

// A bitmap whose pixel (x, y) is written by `put` straight into its bits, in its own layout.
std::unique_ptr<BBitmap> MakeBitmap(color_space space, int width, int height,
                                    const std::function<void(uint8*, int, int)>& put)
{
    // A BRect includes its right and bottom edges, so a width of 3 runs from 0 to 2.
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), space);
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    int bpp = bytes_per_pixel(space);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            put(bits + y * bitmap->BytesPerRow() + x * bpp, x, y);
    return bitmap;
}

// Encodes through the roster, as the generator does; takes the bitmap.
status_t EncodeAs(uint32 format, std::unique_ptr<BBitmap> bitmap, std::string* out)
{
    // The stream takes the bitmap over, which is why the pointer is released and not just lent.
    BBitmapStream stream(bitmap.release());
    BMallocIO encoded;
    status_t status =
        BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &encoded, format);
    // Copied out because the buffer goes away with `encoded` on return.
    out->assign(static_cast<const char*>(encoded.Buffer()), encoded.BufferLength());
    return status;
}

// Pixels are kept row by row, so (x, y) is at y * width + x.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<rgb_color> pixels;
};

// libpng's reader, not ours, says what the PNG holds.
bool DecodeWithLibpng(const std::string& png, Decoded* out)
{
    png_image image;
    // libpng's simplified reader expects the structure zeroed, with its version set, before the
    // first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    // Has to be set between the two calls: the buffer size below is computed from it, and the
    // second call converts whatever the file holds to these four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out->width = int(image.width);
    out->height = int(image.height);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        out->pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
    return true;
}

// The chunk types of a PNG in order; "broken" where a chunk runs past the end.
std::vector<std::string> ChunkTypes(const std::string& png)
{
    // Walks the chunks from just after the 8-byte signature. Each has 4 bytes of length, 4 of
    // type, its data and 4 of CRC, so 12 more than its length. IHDR, with 13 bytes of data, starts
    // at 8, and the next chunk at 8 + 12 + 13 = 33.
    std::vector<std::string> types;
    for (size_t at = 8; at + 12 <= png.size();) {
        // Each byte passes through uint8 first; a plain char over 0x7f could turn negative and set
        // all the higher bits.
        uint32 length = (uint32(uint8(png[at])) << 24) | (uint32(uint8(png[at + 1])) << 16) |
                        (uint32(uint8(png[at + 2])) << 8) | uint32(uint8(png[at + 3]));
        types.push_back(png.substr(at + 4, 4));
        if (at + 12 + length > png.size())
            return {"broken"};
        at += 12 + length;
    }
    return types;
}

// `put` lays down raw bytes in the bitmap's own layout and `expected` gives the colour they should
// come back as, so the writer is checked against a separate statement of the picture.
struct PictureCase {
    const char* what;
    color_space space;
    int width;
    int height;
    std::function<void(uint8*, int, int)> put;
    std::function<rgb_color(int, int)> expected;
};

std::vector<PictureCase> PictureCases()
{
    const color_map* palette = system_colors();
    // Every palette index appears, the transparent one among them; a frame of it round the edge
    // is how an icon's clear ground looks.
    auto icon = [](int side) {
        // `side` is captured by value because the inner function is called after `icon` has
        // returned.
        return [side](int x, int y) {
            if (x == 0 || y == 0 || x == side - 1 || y == side - 1)
                return int(B_TRANSPARENT_MAGIC_CMAP8);
            // The remainder keeps the index within a byte: (2, 3) gives 14 + 39 = 53, and (14, 14)
            // gives 280, which wraps to 24.
            return (x * 7 + y * 13) % 256;
        };
    };
    auto icon16 = icon(16), icon32 = icon(32);
    auto odd = [](int x, int y) {
        // The indices run from 40 to 48, all different, with the transparent one in the middle in
        // place of 44. A reader that took padding for a pixel would shift the later rows.
        return y == 1 && x == 1 ? int(B_TRANSPARENT_MAGIC_CMAP8) : 40 + x + 3 * y;
    };
    // The functions capture by copy, since they are called after this function's locals are gone.
    return {
        {"a 16 x 16 palette icon", B_CMAP8, 16, 16,
         [=](uint8* p, int x, int y) { *p = uint8(icon16(x, y)); },
         [=](int x, int y) { return palette->color_list[icon16(x, y)]; }},
        {"a 32 x 32 palette icon", B_CMAP8, 32, 32,
         [=](uint8* p, int x, int y) { *p = uint8(icon32(x, y)); },
         [=](int x, int y) { return palette->color_list[icon32(x, y)]; }},
        // Three bytes a row, four in the bitmap: the padding is no pixel.
        {"a palette picture with padded rows", B_CMAP8, 3, 3,
         [=](uint8* p, int x, int y) { *p = uint8(odd(x, y)); },
         [=](int x, int y) { return palette->color_list[odd(x, y)]; }},
        // The fourth byte of an RGB32 pixel means nothing; the transparent colour means clear.
        {"RGB32 with the transparent colour", B_RGB32, 5, 3,
         [](uint8* p, int x, int y) {
             rgb_color c = x == 2 ? B_TRANSPARENT_COLOR
                                  : rgb_color{uint8(50 * x), uint8(90 * y), uint8(7 + x + y), 0};
             // The same odd value goes into the fourth byte of every pixel, so a writer that took
             // it for alpha would give 18 everywhere and fail.
             p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 0x12;
         },
         [](int x, int y) {
             return x == 2 ? B_TRANSPARENT_COLOR
                           : rgb_color{uint8(50 * x), uint8(90 * y), uint8(7 + x + y), 255};
         }},
        // Partly clear pixels keep their colour: PNG's eight-bit samples are not premultiplied.
        {"RGBA32 with every kind of alpha", B_RGBA32, 4, 2,
         [](uint8* p, int x, int y) {
             // Bytes are in the order blue, green, red, alpha. At x = 1 the red is 70 with an
             // alpha of 1: multiplied by that alpha it would round to 0 and could not be
             // recovered.
             p[0] = uint8(200 - 40 * x), p[1] = uint8(30 * y), p[2] = uint8(60 * x + 10);
             p[3] = uint8(x == 0 ? 0 : x == 1 ? 1 : x == 2 ? 128 : 255);
         },
         [](int x, int y) {
             return rgb_color{uint8(60 * x + 10), uint8(30 * y), uint8(200 - 40 * x),
                              uint8(x == 0 ? 0 : x == 1 ? 1 : x == 2 ? 128 : 255)};
         }},
    };
}

TEST(PngTranslator, WritesBitmapsWithTheirTransparency)
{
    for (const PictureCase& c : PictureCases()) {
        SCOPED_TRACE(c.what);
        std::string png;
        ASSERT_EQ(EncodeAs(B_PNG_FORMAT, MakeBitmap(c.space, c.width, c.height, c.put), &png),
                  B_OK);
        Decoded decoded;
        ASSERT_TRUE(DecodeWithLibpng(png, &decoded));
        // The sizes are asserted before the loops because the pixel list is indexed by them.
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        // Read back by the roster too: the picture the page shows is the one it was given.
        Result back = Translate(png);
        ASSERT_EQ(back.status, B_OK);
        ASSERT_TRUE(back.bitmap);
        // Every picture in the list has at least one clear pixel, so all of them need an alpha
        // channel, whatever colour space they started in.
        EXPECT_EQ(back.bitmap->ColorSpace(), B_RGBA32);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                std::string expected = Describe(c.expected(x, y));
                EXPECT_EQ(Describe(decoded.pixels[size_t(y * c.width + x)]), expected)
                    << "at " << x << ", " << y;
                EXPECT_EQ(Describe(back.bitmap->ColorAt(x, y)), expected)
                    << "read back at " << x << ", " << y;
            }
    }
}

TEST(PngTranslator, TheSameBitmapGivesTheSameBytes)
{
    for (const PictureCase& c : PictureCases()) {
        SCOPED_TRACE(c.what);
        std::string first, second;
        // The bitmap is built anew for each round, because encoding takes it over.
        for (std::string* out : {&first, &second})
            ASSERT_EQ(EncodeAs(B_PNG_FORMAT, MakeBitmap(c.space, c.width, c.height, c.put), out),
                      B_OK);
        EXPECT_EQ(first, second);
        std::vector<std::string> types = ChunkTypes(first);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        // A tIME chunk would hold the time of writing. Two encodings within the same second could
        // still match, so comparing the bytes is not enough to rule it out.
        for (const std::string& type : types)
            EXPECT_NE(type, "tIME");
    }
}

// A bitmap stream's header with `rowBytes` and `size` bytes of rows after it.
std::string BitmapStream(BRect bounds, uint32 rowBytes, color_space space, size_t size)
{
    // The arguments are not checked against each other, so a test can claim any rectangle, row
    // length or size it likes. `size` is both the number in the header and the count of filler
    // bytes after it.
    TranslatorBitmap header{B_TRANSLATOR_BITMAP, bounds, rowBytes, space, uint32(size)};
    uint8 encoded[kTranslatorBitmapHeaderSize];
    platform::EncodeBitmapHeader(header, encoded);
    return std::string(reinterpret_cast<const char*>(encoded), sizeof(encoded)) +
           std::string(size, '\x2a');
}

TEST(PngTranslator, RefusesWhatIsNoBitmap)
{
    TestTree tree;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string bytes;
        status_t expected;
    };
    // B_NO_TRANSLATOR goes with streams whose header is no believable bitmap, B_BAD_DATA with a
    // believable header whose numbers do not add up. Four RGB32 pixels need 16 bytes a row, so 8
    // is too short although 4 x 8 = 32 matches the size. Twelve bytes hold three rows of 4 where
    // the rectangle has four.
    const Case cases[] = {
        {"an empty stream", "", B_NO_TRANSLATOR},
        {"a line of text", "not a picture at all, only words\n", B_NO_TRANSLATOR},
        {"a PNG already", ReadFile(WritePng(tree, CAIRO_FORMAT_ARGB32)), B_NO_TRANSLATOR},
        {"a header cut short", BitmapStream(BRect(0, 0, 3, 3), 4, B_CMAP8, 16).substr(0, 20),
         B_NO_TRANSLATOR},
        {"an unknown colour space", BitmapStream(BRect(0, 0, 3, 3), 4, color_space(0x1234), 16),
         B_NO_TRANSLATOR},
        {"a rectangle of infinities", BitmapStream(BRect(0, 0, inf, inf), 4, B_CMAP8, 16),
         B_NO_TRANSLATOR},
        {"wider than a bitmap may be", BitmapStream(BRect(0, 0, 40000, 0), 40004, B_CMAP8, 16),
         B_NO_TRANSLATOR},
        {"rows shorter than the pixels", BitmapStream(BRect(0, 0, 3, 3), 8, B_RGB32, 32),
         B_BAD_DATA},
        {"fewer rows than its height", BitmapStream(BRect(0, 0, 3, 3), 4, B_CMAP8, 12),
         B_BAD_DATA},
        // Refused before anything of that size is made.
        {"32768 x 32768 with no rows",
         BitmapStream(BRect(0, 0, 32767, 32767), 131072, B_RGBA32, 0), B_BAD_DATA},
    };
    // The JPEG writer reads bitmap streams the same way.
    for (uint32 format : {uint32(B_PNG_FORMAT), uint32(B_JPEG_FORMAT)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (format == B_PNG_FORMAT ? ", to PNG" : ", to JPEG"));
            BMemoryIO source(c.bytes.data(), c.bytes.size());
            BMallocIO out;
            EXPECT_EQ(
                BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &out, format),
                c.expected);
            // A refusal has to come before the first byte is written, or the caller would be left
            // with the start of a broken file.
            EXPECT_EQ(out.BufferLength(), 0u);
        }
    }
    // The well-formed stream the broken ones were made from is taken.
    std::string good = BitmapStream(BRect(0, 0, 3, 3), 4, B_CMAP8, 16);
    // Four rows of 4 bytes make the 16 given, so this stream differs from the refused ones only in
    // telling the truth.
    BMemoryIO source(good.data(), good.size());
    BMallocIO out;
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    EXPECT_EQ(roster->Translate(&source, nullptr, nullptr, &out, B_PNG_FORMAT), B_OK);
    EXPECT_GT(out.BufferLength(), 0u);
}

TEST(BTranslationUtils, NamesAPictureByFileStreamOrResourceName)
{
    TestTree tree;
    std::string tga = tree.File("picture.tga", MakeTga({2, 24, 0x00}));
    std::string text = tree.File("notes.txt", "not a picture at all\n");

    std::unique_ptr<BBitmap> byPath(BTranslationUtils::GetBitmap(tga.c_str()));
    ASSERT_TRUE(byPath);
    // The corner (2, 1) of a bottom-up file: a picture left upside down or mirrored would give
    // another colour here.
    EXPECT_EQ(Describe(byPath->ColorAt(2, 1)), Describe(Expected(2, 1, false, false)));
    std::unique_ptr<BBitmap> byFile(BTranslationUtils::GetBitmapFile(tga.c_str()));
    EXPECT_TRUE(byFile);

    std::string bytes = MakeTga({10, 32, 0x28});
    BMemoryIO stream(bytes.data(), bytes.size());
    std::unique_ptr<BBitmap> byStream(BTranslationUtils::GetBitmap(&stream));
    ASSERT_TRUE(byStream);
    // 255 - 100 = 155, a value that shows the stream's alpha was kept and not replaced by opaque.
    EXPECT_EQ(byStream->ColorAt(1, 0).alpha, Expected(1, 0, true, false).alpha);

    // No file of that name here, so the name is the application's resource.
    std::unique_ptr<BBitmap> byName(BTranslationUtils::GetBitmap("Logo"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->Width(), 200);
    // The same name fails here because this call looks for files only and does not fall back on
    // resources.
    EXPECT_FALSE(BTranslationUtils::GetBitmapFile("Logo"));

    EXPECT_FALSE(BTranslationUtils::GetBitmap(text.c_str()));
    EXPECT_FALSE(BTranslationUtils::GetBitmap(tree.Path("missing.tga").c_str()));
    // The casts choose between the overloads for a name and for a stream; a bare nullptr would be
    // ambiguous.
    EXPECT_FALSE(BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(BTranslationUtils::GetBitmap(static_cast<BPositionIO*>(nullptr)));
}

TEST(BTranslationUtils, UsesTheRosterItIsGiven)
{
    BTranslatorRoster empty;
    // The same resource is asked for twice. A roster without translators cannot read it, while a
    // null roster stands for the default one, so the first failure comes from the roster and not
    // from the resource.
    EXPECT_FALSE(BTranslationUtils::GetBitmap('TGA ', 1, &empty));
    std::unique_ptr<BBitmap> flag(BTranslationUtils::GetBitmap('TGA ', 1, nullptr));
    EXPECT_TRUE(flag);
}

TEST(BMemoryIO, StaysInsideItsBuffer)
{
    const char text[] = "abcdef";
    // The cast to const void* selects the read-only constructor. The length 6 leaves the string's
    // closing NUL outside.
    BMemoryIO readOnly(static_cast<const void*>(text), 6);
    char out[8] = {};
    // Only 6 - 4 = 2 bytes are left, so the read is short and not an error. Starting right at the
    // end gives 0, while a negative position is refused.
    EXPECT_EQ(readOnly.ReadAt(4, out, 8), 2);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(readOnly.ReadAt(6, out, 8), 0);
    EXPECT_EQ(readOnly.ReadAt(-1, out, 8), B_BAD_VALUE);
    EXPECT_EQ(readOnly.WriteAt(0, "x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(readOnly.SetSize(2), B_NOT_ALLOWED);

    char buffer[4] = {'1', '2', '3', '4'};
    BMemoryIO writable(buffer, 4);
    // Two of the three bytes fit and the count says so. Only a write with no room at all, as at
    // position 4, reports a full device.
    EXPECT_EQ(writable.WriteAt(2, "xyz", 3), 2);
    EXPECT_EQ(std::string(buffer, 4), "12xy");
    EXPECT_EQ(writable.WriteAt(4, "z", 1), B_DEVICE_FULL);
    // The buffer belongs to the caller and cannot grow, but the size may shrink within it.
    EXPECT_EQ(writable.SetSize(5), B_BAD_VALUE);
    ASSERT_EQ(writable.SetSize(1), B_OK);
    off_t size = 0;
    writable.GetSize(&size);
    EXPECT_EQ(size, 1);
    // Position 1 is now the end, although the buffer behind it still has bytes there.
    EXPECT_EQ(writable.ReadAt(1, out, 4), 0);
}

} // namespace
