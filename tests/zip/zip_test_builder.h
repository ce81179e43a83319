// Assembles ZIP archives byte by byte for the reader tests, including the
// broken ones no tool would write: every header field can be overridden.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v little-endian; ZIP fields are little-endian throughout.
inline void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put64(Bytes& b, uint64_t v) {
    put32(b, static_cast<uint32_t>(v));
    put32(b, static_cast<uint32_t>(v >> 32));
}
inline void putBytes(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}
// Overwrites four bytes little-endian in place; b must already hold at least at + 4 bytes.
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Packs a DOS date and time with no checks: years from 1980 go in bit 25 up, then month, day, hour
// and minute, then seconds halved. For example, 2020-05-17 14:30:20 gives 0x50B173CA, and February
// 30 packs just as readily.
inline uint32_t dosTime(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                                 minute << 5 | second / 2);
}

// A window-bits value of -15 makes zlib write raw deflate with no zlib header or checksum, as ZIP
// stores it. The output is sized from deflateBound plus 16, so the single Z_FINISH call can finish
// the stream.
inline std::string rawDeflate(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A standard CRC-32 over the string, as stored in ZIP headers.
inline uint32_t crcOf(const std::string& s) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The traditional PKWARE cipher with the empty password, encrypting side.
inline std::string encryptTraditional(const std::string& plain, uint8_t checkByte) {
    // step is one byte of a CRC-32 update through zlib's table. The three keys start from the
    // cipher's fixed initial values, and no password bytes are mixed in.
    const z_crc_t* table = get_crc_table();
    auto step = [&](uint32_t c, uint8_t b) { return static_cast<uint32_t>(table[(c ^ b) & 0xFF]) ^ (c >> 8); };
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    // The 12-byte encryption header is these 11 bytes followed by the check byte, and it is
    // encrypted ahead of the data.
    std::string header = "0123456789A";
    header.push_back(static_cast<char>(checkByte));
    std::string out;
    for (char ch : header + plain) {
        const uint8_t p = static_cast<uint8_t>(ch);
        const uint32_t t = (k2 | 2) & 0xFFFF;
        out.push_back(static_cast<char>(p ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8)));
        k0 = step(k0, p);
        // The keys advance with each plaintext byte, so the same plaintext always produces the
        // same ciphertext here.
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = step(k2, static_cast<uint8_t>(k1 >> 24));
    }
    return out;
}

// An entry's real contents and settings, plus optional overrides that write wrong values into
// chosen header fields.
struct Entry {
    std::string name{};
    std::string data{};  // uncompressed contents
    uint16_t method = 0;  // 0 stored, 8 deflated; anything else stores data as is
    uint16_t versionMadeBy = 0x031E;            // Unix
    uint32_t external = 0100644u << 16;         // -rw-r--r--
    uint32_t time = dosTime(2020, 5, 17, 14, 30, 20);
    uint16_t flags = 0;
    bool encrypt = false;  // traditional cipher, empty password
    std::string localExtra{};
    std::string centralExtra{};
    bool zip64 = false;    // sizes and offset through ZIP64 extra blocks

    // Lies, applied after the real values are worked out.
    std::optional<std::string> payload{};  // the bytes after the local header
    std::optional<uint32_t> crc{};         // both headers
    std::optional<uint32_t> localCrc{};
    std::optional<uint64_t> compressedSize{};  // both headers
    std::optional<uint64_t> uncompressedSize{};
    std::optional<uint32_t> localCompressedSize{};
    std::optional<uint16_t> localMethod{};
    std::optional<uint16_t> localNameLength{};
    std::optional<uint32_t> localSignature{};
    std::optional<uint64_t> localOffset{};
    std::optional<uint32_t> centralSignature{};
};

// Settings for the end of the archive; the optional fields override the counts, the directory
// offset or the disk number written there.
struct Options {
    std::string prefix{};   // bytes in front of the archive
    std::string comment{};
    bool zip64End = false;
    std::optional<uint16_t> countOnDisk{};
    std::optional<uint16_t> countTotal{};
    std::optional<uint64_t> countZip64{};
    std::optional<uint32_t> cdOffset{};
    std::optional<uint16_t> endDisk{};
};

// An extra block is a 16-bit id, a 16-bit length, then the data.
inline std::string extraBlock(uint16_t id, const Bytes& data) {
    Bytes b;
    put16(b, id);
    put16(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return std::string(b.begin(), b.end());
}

// Writes the prefix, then each local header followed by its data. The central headers are
// collected separately and appended after the last entry, followed by the ZIP64 records if asked
// and the classic end record. Every offset counts from base, the end of the prefix.
inline Bytes build(const std::vector<Entry>& entries, const Options& opt = {}) {
    Bytes out(opt.prefix.begin(), opt.prefix.end());
    const size_t base = out.size();
    Bytes central;
    for (const Entry& e : entries) {
        const uint32_t crc = e.crc.value_or(crcOf(e.data));
        std::string body = e.method == 8 ? rawDeflate(e.data) : e.data;
        uint16_t flags = e.flags;
        if (e.encrypt) {
            flags |= 1;
            // The check byte is the high byte of the CRC, or the second byte of the packed time
            // when flag 8 defers the CRC to a data descriptor.
            const uint8_t check = (flags & 8) ? static_cast<uint8_t>(e.time >> 8)
                                              : static_cast<uint8_t>(crc >> 24);
            body = encryptTraditional(body, check);
        }
        // A payload replaces the data after compression and encryption, and the compressed size is
        // then taken from the payload.
        if (e.payload) body = *e.payload;
        const uint64_t csize = e.compressedSize.value_or(body.size());
        const uint64_t usize = e.uncompressedSize.value_or(e.data.size());
        const uint64_t offset = e.localOffset.value_or(out.size() - base);

        std::string localExtra = e.localExtra, centralExtra = e.centralExtra;
        // The ZIP64 block goes first in each extra field; the local one holds the two sizes, the
        // central one adds the offset.
        if (e.zip64) {
            Bytes l, c;
            put64(l, usize), put64(l, csize);
            put64(c, usize), put64(c, csize), put64(c, offset);
            localExtra = extraBlock(1, l) + localExtra;
            centralExtra = extraBlock(1, c) + centralExtra;
        }
        // ZIP64 entries put 0xFFFFFFFF in the 32-bit size fields, pointing the reader to the extra
        // block.
        const uint32_t c32 = e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(csize);
        const uint32_t u32 = e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(usize);

        put32(out, e.localSignature.value_or(0x04034b50));
        put16(out, 20);
        put16(out, flags);
        put16(out, e.localMethod.value_or(e.method));
        put32(out, e.time);
        put32(out, e.localCrc.value_or(crc));
        // This override touches only the local header; the central header keeps the real size.
        put32(out, e.localCompressedSize.value_or(c32));
        put32(out, u32);
        put16(out, e.localNameLength.value_or(static_cast<uint16_t>(e.name.size())));
        put16(out, static_cast<uint32_t>(localExtra.size()));
        putBytes(out, e.name);
        putBytes(out, localExtra);
        putBytes(out, body);

        // Only the central signature can be overridden here; the method, CRC and sizes always
        // match the entry.
        put32(central, e.centralSignature.value_or(0x02014b50));
        put16(central, e.versionMadeBy);
        put16(central, 20);
        put16(central, flags);
        put16(central, e.method);
        put32(central, e.time);
        put32(central, crc);
        put32(central, c32);
        put32(central, u32);
        put16(central, static_cast<uint32_t>(e.name.size()));
        put16(central, static_cast<uint32_t>(centralExtra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, e.external);
        put32(central, e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
        putBytes(central, e.name);
        putBytes(central, centralExtra);
    }
    // The directory starts right after the last entry's data.
    const uint64_t cdOffset = out.size() - base;
    out.insert(out.end(), central.begin(), central.end());
    const uint64_t n = entries.size();
    // The ZIP64 end record's size field counts the 44 bytes after it. The 20-byte locator follows
    // immediately, holding the record's offset, so the locator always ends where the classic end
    // record begins.
    if (opt.zip64End) {
        const uint64_t recordPos = out.size() - base;
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45), put16(out, 45);
        put32(out, 0), put32(out, 0);
        put64(out, opt.countZip64.value_or(n)), put64(out, opt.countZip64.value_or(n));
        put64(out, central.size());
        put64(out, cdOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, recordPos);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, opt.endDisk.value_or(0));
    put16(out, 0);
    // With ZIP64 the classic counts, size and offset hold their overflow values, leaving the ZIP64
    // record as the only source of the real ones.
    const uint16_t n16 = opt.zip64End ? 0xFFFF : static_cast<uint16_t>(n);
    put16(out, opt.countOnDisk.value_or(n16));
    put16(out, opt.countTotal.value_or(n16));
    put32(out, opt.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(central.size()));
    // The offset override applies even when a ZIP64 end record is written.
    put32(out, opt.cdOffset.value_or(opt.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(cdOffset)));
    put16(out, static_cast<uint32_t>(opt.comment.size()));
    putBytes(out, opt.comment);
    return out;
}

}  // namespace ziptest
