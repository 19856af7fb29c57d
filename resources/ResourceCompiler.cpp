// The resource compiler: writes a C++ source that carries the given resources as constant arrays
// and registers them with the application's resource table (platform/storage/BResources.h)
// during static initialisation.
//
//     murvatek_rescomp OUTPUT.cpp [TYPE ID NAME CONTENT]...
//
// TYPE is a four-character code ("TGA " with its blank), ID a 32-bit number, NAME the
// resource's name. CONTENT says where the bytes come from:
//
//     file=PATH        the file's bytes, unchanged
//     icon=SIZE:PATH   a picture file (any format the default roster reads) of SIZE x SIZE
//                      pixels, as B_CMAP8 bytes of the system palette; pixels less than half
//                      opaque become the transparent index
//     text=TEXT        the text with its terminating NUL
//     zeros=N          N zero bytes
//     hex=HEX          the bytes spelled in hex digits; blanks between them are ignored
//
// Icons are converted here rather than by a script so that they always use the palette the
// program is built with. The output appears whole or not at all, so a failed run never leaves a
// half-written source for the next build to compile.
#include "platform/interface/BBitmap.h"
#include "platform/translation/BTranslationUtils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Entry {
    type_code type = 0;
    int32 id = 0;
    std::string name;
    std::vector<uint8> bytes;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "murvatek_rescomp: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8> icon_bytes(const std::string& sizeAndPath)
{
    size_t colon = sizeAndPath.find(':');
    if (colon == std::string::npos)
        fail("icon content needs SIZE:PATH, not \"" + sizeAndPath + "\"");
    int size = std::atoi(sizeAndPath.substr(0, colon).c_str());
    std::string path = sizeAndPath.substr(colon + 1);
    std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmapFile(path.c_str()));
    if (!picture)
        fail("cannot read the picture " + path);
    if (size <= 0 || picture->Width() != size || picture->Height() != size)
        fail(path + " is " + std::to_string(picture->Width()) + " x " +
             std::to_string(picture->Height()) + " pixels, not " + std::to_string(size) + " x " +
             std::to_string(size));
    std::vector<uint8> bytes;
    for (int32 y = 0; y < size; y++)
        for (int32 x = 0; x < size; x++) {
            rgb_color c = picture->ColorAt(x, y);
            bytes.push_back(c.alpha < 128 ? B_TRANSPARENT_MAGIC_CMAP8
                                          : index_for_color(c.red, c.green, c.blue));
        }
    return bytes;
}

std::vector<uint8> hex_bytes(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            fail("\"" + text + "\" is not hex");
        digits += c;
    }
    if (digits.size() % 2)
        fail("\"" + text + "\" has an odd number of hex digits");
    std::vector<uint8> bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(uint8(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8> content_bytes(const std::string& content)
{
    size_t equals = content.find('=');
    std::string kind = content.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : content.substr(equals + 1);
    if (equals == std::string::npos)
        fail("content \"" + content + "\" needs KIND=VALUE");
    if (kind == "file")
        return read_file(value);
    if (kind == "icon")
        return icon_bytes(value);
    if (kind == "text") {
        std::vector<uint8> bytes(value.begin(), value.end());
        bytes.push_back(0);
        return bytes;
    }
    if (kind == "zeros")
        return std::vector<uint8>(size_t(std::stoul(value)), 0);
    if (kind == "hex")
        return hex_bytes(value);
    fail("unknown content kind \"" + kind + "\"");
}

// A name as a C++ string literal.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\%03o", static_cast<unsigned char>(c));
            out += escape;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string generate(const std::vector<Entry>& entries)
{
    std::ostringstream out;
    out << "// Written by murvatek_rescomp at build time from the resource list in the build files.\n"
           "#include \"platform/storage/BResources.h\"\n\n"
           "namespace {\n\n";
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        if (e.bytes.empty())
            continue;
        out << "alignas(8) const unsigned char kResource" << i << "[" << e.bytes.size() << "] = {";
        for (size_t b = 0; b < e.bytes.size(); b++) {
            if (b % 16 == 0)
                out << "\n   ";
            char hex[8];
            std::snprintf(hex, sizeof(hex), " 0x%02x,", e.bytes[b]);
            out << hex;
        }
        out << "\n};\n\n";
    }
    out << "struct Registration {\n    Registration()\n    {\n";
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        char type[16];
        std::snprintf(type, sizeof(type), "0x%08xu", unsigned(e.type));
        out << "        platform::register_resource(" << type << ", " << e.id << ", "
            << quoted(e.name) << ", ";
        if (e.bytes.empty())
            out << "nullptr, 0);\n";
        else
            out << "kResource" << i << ", sizeof(kResource" << i << "));\n";
    }
    out << "    }\n} gRegistration;\n\n} // namespace\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (argc - 2) % 4 != 0)
        fail("usage: murvatek_rescomp OUTPUT.cpp [TYPE ID NAME CONTENT]...");
    std::vector<Entry> entries;
    std::set<std::pair<type_code, int32>> seen;
    for (int i = 2; i < argc; i += 4) {
        std::string type = argv[i];
        if (type.size() != 4)
            fail("type \"" + type + "\" is not four characters");
        Entry e;
        for (char c : type)
            e.type = (e.type << 8) | static_cast<unsigned char>(c);
        char* end = nullptr;
        long id = std::strtol(argv[i + 1], &end, 10);
        if (!*argv[i + 1] || *end || id < INT32_MIN || id > INT32_MAX)
            fail("id \"" + std::string(argv[i + 1]) + "\" is not a 32-bit number");
        e.id = int32(id);
        if (!seen.insert({e.type, e.id}).second)
            fail("two resources of type \"" + type + "\" have the id " + argv[i + 1]);
        e.name = argv[i + 2];
        e.bytes = content_bytes(argv[i + 3]);
        entries.push_back(std::move(e));
    }

    std::string text = generate(entries);
    std::string output = argv[1];
    std::string temporary = output + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0)
        fail("cannot write " + output);
    return 0;
}
