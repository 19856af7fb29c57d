// Zip archives for tests, written byte by byte: stored members, so what a run reads of them
// is exactly what the test put in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The CRC-32 of zip archives.
inline uint32_t crc_of(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of stored members, written byte by byte.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members)
{
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            out += char((value >> (8 * i)) & 0xFF);
    };
    std::string data, directory;
    for (const auto& [name, content] : members) {
        uint32_t offset = uint32_t(data.size()), crc = crc_of(content);
        le(data, 0x04034b50, 4), le(data, 10, 2), le(data, 0, 2), le(data, 0, 2);
        le(data, 0, 4), le(data, crc, 4), le(data, uint32_t(content.size()), 4);
        le(data, uint32_t(content.size()), 4), le(data, uint32_t(name.size()), 2), le(data, 0, 2);
        data += name + content;
        le(directory, 0x02014b50, 4), le(directory, 20, 2), le(directory, 10, 2);
        le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, crc, 4);
        le(directory, uint32_t(content.size()), 4), le(directory, uint32_t(content.size()), 4);
        le(directory, uint32_t(name.size()), 2), le(directory, 0, 2), le(directory, 0, 2);
        le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
        directory += name;
    }
    std::string end;
    le(end, 0x06054b50, 4), le(end, 0, 2), le(end, 0, 2);
    le(end, uint32_t(members.size()), 2), le(end, uint32_t(members.size()), 2);
    le(end, uint32_t(directory.size()), 4), le(end, uint32_t(data.size()), 4), le(end, 0, 2);
    return data + directory + end;
}
