/*
 * Walks an Ogg file page by page and gives each page a new serial and checksum in place. A page is
 * read whole, its header first, then the segment table that tells the body's length, then the
 * body. It is patched in memory and written back over itself at the same size, so no offset in the
 * file moves. A failure part way leaves the earlier pages already rewritten.
 */
#include "tools/zau3d/output/ogg_serial.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace zau3d {
namespace {

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, most significant bit first, starting
// at 0, over the page with its checksum field zero.
std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // The byte sits in the top eight bits, as the checksum takes the most significant bit
        // first; eight shifts then bring it through the polynomial.
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
        table[i] = r;
    }
    return table;
}

uint32_t page_crc(const std::vector<uint8_t>& page) {
    static const std::array<uint32_t, 256> table = crc_table();
    uint32_t crc = 0;
    for (const uint8_t byte : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    return crc;
}

// Least significant byte first, the order of Ogg's header fields.
void put32(std::vector<uint8_t>& page, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        page[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool set_ogg_serial(const std::string& path, uint32_t serial, std::string* error) {
    constexpr size_t kHeader = 27;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r+b"));
    if (!file) {
        *error = "cannot reopen " + path;
        return false;
    }
    std::vector<uint8_t> page;
    for (long at = 0;;) {
        page.resize(kHeader);
        if (std::fseek(file.get(), at, SEEK_SET) != 0) break;
        const size_t got = std::fread(page.data(), 1, kHeader, file.get());
        // Nothing left exactly at a page boundary is the normal end. An empty file also ends here,
        // as a success.
        if (got == 0) return true;
        if (got != kHeader || page[0] != 'O' || page[1] != 'g' || page[2] != 'g' ||
            page[3] != 'S') {
            break;
        }
        // The header's last byte counts the segment table's entries, 0 to 255.
        const size_t segments = page[26];
        page.resize(kHeader + segments);
        if (std::fread(page.data() + kHeader, 1, segments, file.get()) != segments) break;
        // The body is as long as the table's entries add up to: 255, 255 and 10 make 520 bytes.
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += page[kHeader + i];
        const size_t head = page.size();
        page.resize(head + body);
        if (std::fread(page.data() + head, 1, body, file.get()) != body) break;
        put32(page, 14, serial);
        // The checksum covers the new serial and counts its own field as zero, so the serial goes
        // in first and the old checksum is cleared before the sum is taken.
        put32(page, 22, 0);
        put32(page, 22, page_crc(page));
        // The seek goes back to the page's start, and C also requires one between reading and
        // writing the same stream. The seek at the top of the loop does the same for the next
        // read.
        if (std::fseek(file.get(), at, SEEK_SET) != 0 ||
            std::fwrite(page.data(), 1, page.size(), file.get()) != page.size()) {
            *error = "cannot write " + path;
            return false;
        }
        at += static_cast<long>(page.size());
    }
    *error = path + ": not a whole Ogg stream";
    return false;
}

}  // namespace zau3d
