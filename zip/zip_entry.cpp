// ZipReader, the entry stream: opening an entry (local header check, cipher
// set-up, WinZip-AES authentication), reading it through decryption and raw
// inflate with a running CRC-32, and closing it.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "zip/zip_bytes.h"
#include "zip/zip_reader.h"
#include "zip/zip_reader_internal.h"

namespace imagotwin {
namespace {

constexpr uint32_t kPbkdf2Iterations = 1000;
// Up to 1024 counter blocks of 16 bytes are encrypted per refill, which is 16 KiB of key stream.
constexpr size_t kKeyStreamBlocks = 1024;  // key stream made ahead: 16 KiB

// Advances a CRC-32 by one byte using zlib's table. Both the traditional cipher's keys and nothing
// else use it.
uint32_t crcStep(uint32_t crc, uint8_t b) {
    static const z_crc_t* table = get_crc_table();
    return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}

// Each plaintext byte advances all three keys in turn: keys[0] through the CRC, keys[1] from
// keys[0], and keys[2] from the top byte of keys[1].
void updateKeys(uint32_t keys[3], uint8_t plain) {
    keys[0] = crcStep(keys[0], plain);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = crcStep(keys[2], static_cast<uint8_t>(keys[1] >> 24));
}

// Decrypts in place. The keys advance with each plaintext byte, so every byte must be decrypted
// exactly once and in order.
void decryptTraditional(uint32_t keys[3], uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = (keys[2] | 2) & 0xFFFF;
        const uint8_t plain = data[i] ^ static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
        data[i] = plain;
        updateKeys(keys, plain);
    }
}

// Differences are accumulated over every byte so that the time taken does
// not tell how many bytes matched.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

// Walks the records of an extra field, each made of a 2-byte id, a 2-byte length and its data. For
// example, a record with id 1 and length 8 at 0, followed by the wanted record at 12, makes the
// walk skip to 12 and return a pointer to byte 16. A match needs at least minSize bytes that lie
// inside the field.
const uint8_t* findExtraBlock(const std::vector<uint8_t>& extra, uint16_t wanted, size_t minSize) {
    size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const uint16_t id = le16(&extra[pos]);
        const size_t len = le16(&extra[pos + 2]);
        if (id == wanted && len >= minSize && pos + 4 + minSize <= extra.size())
            return &extra[pos + 4];
        pos += 4 + len;
    }
    return nullptr;
}

// Wipes a secret when it goes out of scope, whichever way the function ends.
template <size_t N>
struct Secret {
    uint8_t bytes[N] = {};
    ~Secret() { zipcrypto::wipe(bytes, N); }
};

}  // namespace

// inflateEnd runs only when inflateInit2 succeeded. The cipher state is wiped whether or not the
// entry was read to its end.
ZipReader::EntryStream::~EntryStream() {
    if (inflating) inflateEnd(&zs);
    zipcrypto::wipe(keys, sizeof keys);
    zipcrypto::wipe(counter, sizeof counter);
    if (!keyStream.empty()) zipcrypto::wipe(keyStream.data(), keyStream.size());
}

// Counter mode: when the key stream runs out, up to 1024 blocks are refilled. Each block is a copy
// of the counter, which is then raised as a little-endian number, with the carry moving from byte
// 0 upward. For example, n = 40 makes 3 blocks, 48 bytes, and 8 bytes are left in keyStream for
// the next call.
bool ZipReader::EntryStream::aesCrypt(uint8_t* data, size_t n) {
    while (n > 0) {
        if (keyStreamPos == keyStream.size()) {
            const size_t blocks = std::min(kKeyStreamBlocks, (n + 15) / 16);
            keyStream.resize(blocks * 16);
            for (size_t b = 0; b < blocks; ++b) {
                std::memcpy(&keyStream[b * 16], counter, 16);
                for (uint8_t& c : counter)
                    if (++c != 0) break;
            }
            keyStreamPos = 0;
            if (!aes->encryptBlocks(keyStream.data(), keyStream.data(), blocks)) return false;
        }
        const size_t take = std::min(n, keyStream.size() - keyStreamPos);
        for (size_t i = 0; i < take; ++i) data[i] ^= keyStream[keyStreamPos + i];
        keyStreamPos += take;
        data += take;
        n -= take;
    }
    return true;
}

EntryStatus ZipReader::openAes(EntryStream& s, const char* password, uint64_t dataStart) {
    const CentralHeader& h = *header_;
    // This check keeps the data size below from wrapping around.
    if (h.compressedSize < kAesOverhead) return EntryStatus::BadArchive;
    // The first 18 bytes hold 16 bytes of salt, which feed the key derivation, and a 2-byte
    // verifier.
    uint8_t saltAndVerifier[18];
    if (!readBytes(dataStart, saltAndVerifier, sizeof saltAndVerifier)) return EntryStatus::ReadError;

    // 32 bytes AES key, 32 bytes HMAC key, 2 bytes password verifier.
    Secret<66> derived;
    const size_t pwLen = password ? std::strlen(password) : 0;
    if (!zipcrypto::pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password), pwLen,
                                   saltAndVerifier, 16, kPbkdf2Iterations, derived.bytes, 66))
        return EntryStatus::Internal;
    // The verifier turns away most wrong passwords before the entry's data is read. A match only
    // lets the run reach the code check.
    if (!sameBytes(derived.bytes + 64, saltAndVerifier + 16, 2)) return EntryStatus::BadPassword;

    // Authenticate the whole encrypted stream before a single byte of it is
    // decrypted and handed out.
    const uint64_t dataSize = h.compressedSize - kAesOverhead;
    uint64_t pos = dataStart + 18;
    uint64_t codePos = 0;
    // The 10-byte authentication code comes right after the encrypted data.
    if (!addOffset(pos, dataSize, codePos)) return EntryStatus::ReadError;
    Secret<10> code;
    if (!readBytes(codePos, code.bytes, 10)) return EntryStatus::ReadError;
    zipcrypto::HmacSha1 mac;
    if (!mac.init(derived.bytes + 32, 32)) return EntryStatus::Internal;
    for (uint64_t left = dataSize; left > 0;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kPieceSize));
        // The input buffer is used as scratch for this pass. fillInput overwrites it later with
        // the same bytes, which are then decrypted.
        if (!source_->readAt(pos, s.input.data(), piece)) return EntryStatus::ReadError;
        if (!mac.update(s.input.data(), piece)) return EntryStatus::Internal;
        pos += piece;
        left -= piece;
    }
    Secret<20> digest;
    if (!mac.finish(digest.bytes)) return EntryStatus::Internal;
    // Only the first 10 bytes of the HMAC digest are stored in the archive and compared.
    if (!sameBytes(digest.bytes, code.bytes, 10)) return EntryStatus::BadPassword;

    s.aes = std::make_unique<zipcrypto::Aes256Ecb>();
    if (!s.aes->init(derived.bytes)) return EntryStatus::Internal;
    std::memset(s.counter, 0, sizeof s.counter);
    // The counter starts at 1 in its lowest byte.
    s.counter[0] = 1;
    s.keyStream.clear();
    s.keyStreamPos = 0;
    s.cipher = EntryStream::Cipher::Aes;
    return EntryStatus::Ok;
}

EntryStatus ZipReader::OpenEntry(const char* password) {
    if (!open_) return EntryStatus::BadParameter;
    // Opening an entry closes any entry that is still open, without checking its CRC.
    if (stream_) CloseEntry();
    if (entryCount_ == 0 || !headerOk_) return EntryStatus::BadParameter;
    uint64_t extraPos = 0;
    uint16_t extraLen = 0;
    // The entry's data begins right after the local header's extra field.
    if (checkLocalHeader(extraPos, extraLen) != EntryStatus::Ok) return EntryStatus::BadArchive;
    const CentralHeader& h = *header_;

    std::unique_ptr<EntryStream> s;
    try {
        // The stream is installed only after every check below has passed. Any early return
        // destroys it, and with it any inflate state it holds.
        s = std::make_unique<EntryStream>();
    } catch (const std::bad_alloc&) {
        return EntryStatus::Internal;
    }

    const bool encrypted = (h.flags & kFlagEncrypted) != 0;
    const bool aes = h.method == kMethodAes;
    uint16_t method = h.method;
    if (aes) {
        // The AES marker hides the real method in the 0x9901 block.
        const uint8_t* block = findExtraBlock(h.extra, 0x9901, 7);
        if (!encrypted || !block) return EntryStatus::BadArchive;
        // The real method is the little-endian value at offset 5 of the block's data. That is why
        // the block must hold at least 7 bytes.
        method = le16(block + 5);
    }
    if (method != kMethodStored && method != kMethodDeflated) return EntryStatus::BadArchive;
    s->method = method;
    if (method == kMethodDeflated) {
        // A window size of -15 makes zlib read raw deflate data without a zlib header or trailer.
        if (inflateInit2(&s->zs, -15) != Z_OK) return EntryStatus::Internal;
        s->inflating = true;
    }

    uint64_t dataStart = 0;
    if (!addOffset(extraPos, extraLen, dataStart)) return EntryStatus::BadArchive;
    s->expectedCrc = h.crc;
    s->compressedLeft = h.compressedSize;
    s->uncompressedLeft = h.uncompressedSize;
    s->nextReadPos = dataStart;

    if (encrypted && aes) {
        const EntryStatus st = openAes(*s, password, dataStart);
        if (st != EntryStatus::Ok) return st;
        // From here on, reads cover only the encrypted data. The salt and verifier are skipped,
        // and the code at the end is never read as data.
        s->compressedLeft -= kAesOverhead;
        s->nextReadPos += 18;
    } else if (encrypted) {
        s->cipher = EntryStream::Cipher::Traditional;
        s->keys[0] = 0x12345678u;
        s->keys[1] = 0x23456789u;
        s->keys[2] = 0x34567890u;
        for (const char* p = password; p && *p; ++p) updateKeys(s->keys, static_cast<uint8_t>(*p));
        // Traditional encryption puts a 12-byte header before the data. Its last byte must equal
        // checkByte, which comes from the DOS time when a data descriptor is used and from the CRC
        // otherwise.
        s->headerLeft = 12;
        s->checkByte = (h.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(h.dosTime >> 8)
                                                       : static_cast<uint8_t>(h.crc >> 24);
    }
    stream_ = std::move(s);
    return EntryStatus::Ok;
}

// Returns 0, or a negative EntryStatus. A whole piece is read and decrypted in one step.
int ZipReader::fillInput(EntryStream& s) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(s.compressedLeft, kPieceSize));
    if (!source_->readAt(s.nextReadPos, s.input.data(), piece))
        return static_cast<int>(EntryStatus::ReadError);
    s.nextReadPos += piece;
    s.compressedLeft -= piece;
    s.inputPos = 0;
    s.inputLeft = piece;
    if (s.cipher == EntryStream::Cipher::Aes) {
        if (!s.aesCrypt(s.input.data(), piece)) return static_cast<int>(EntryStatus::Internal);
    } else if (s.cipher == EntryStream::Cipher::Traditional) {
        decryptTraditional(s.keys, s.input.data(), piece);
        if (s.headerLeft > 0) {
            // For example, a first piece of 4096 bytes with 12 header bytes left drops 12 bytes,
            // checks input[11], and leaves 4084 bytes of data starting at 12.
            const size_t drop = std::min<size_t>(static_cast<size_t>(s.headerLeft), piece);
            s.headerLeft -= static_cast<int>(drop);
            if (s.headerLeft == 0 && s.input[drop - 1] != s.checkByte)
                return static_cast<int>(EntryStatus::BadPassword);
            s.inputPos = drop;
            s.inputLeft = piece - drop;
        }
    }
    return 0;
}

// Returns the number of bytes delivered, or a negative EntryStatus or zlib code.
int ZipReader::ReadEntry(void* buffer, uint32_t size, bool& atEnd) {
    atEnd = false;
    if (!stream_ || (!buffer && size > 0)) return static_cast<int>(EntryStatus::BadParameter);
    EntryStream& s = *stream_;
    if (s.streamEnded) {
        atEnd = true;
        return 0;
    }
    // A read never goes past the declared uncompressed size. For example, a 4096-byte buffer with
    // 100 bytes left gives want = 100, and atEnd becomes true.
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>(std::min<uint32_t>(size, INT_MAX), s.uncompressedLeft));
    if (want == 0) {
        atEnd = s.uncompressedLeft == 0;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t delivered = 0;
    while (delivered < want) {
        // A refill restarts the loop, so the branches below always see input, or no input with
        // none left to read.
        if (s.inputLeft == 0 && s.compressedLeft > 0) {
            const int r = fillInput(s);
            if (r < 0) return r;
            continue;
        }
        if (s.method == kMethodStored) {
            const size_t n = std::min(s.inputLeft, want - delivered);
            if (n == 0) break;  // the data ran out before the declared size
            std::memcpy(out + delivered, &s.input[s.inputPos], n);
            s.crc = static_cast<uint32_t>(crc32(s.crc, out + delivered, static_cast<uInt>(n)));
            s.inputPos += n;
            s.inputLeft -= n;
            delivered += n;
            continue;
        }
        // Both counts are capped to fit zlib's uInt fields.
        const size_t room = std::min<size_t>(want - delivered, UINT_MAX);
        s.zs.next_in = s.input.data() + s.inputPos;
        s.zs.avail_in = static_cast<uInt>(s.inputLeft);
        s.zs.next_out = out + delivered;
        s.zs.avail_out = static_cast<uInt>(room);
        const int r = inflate(&s.zs, Z_SYNC_FLUSH);
        const size_t consumed = s.inputLeft - s.zs.avail_in;
        const size_t produced = room - s.zs.avail_out;
        if (produced > 0)
            s.crc = static_cast<uint32_t>(crc32(s.crc, out + delivered, static_cast<uInt>(produced)));
        s.inputPos += consumed;
        s.inputLeft -= consumed;
        delivered += produced;
        if (r == Z_STREAM_END) {
            s.streamEnded = true;
            break;
        }
        // While either side moves, inflate continues. Without progress, the code stops short if
        // all input is used, refills if more compressed data remains, and otherwise reports a data
        // error.
        if (r == Z_OK && (consumed > 0 || produced > 0)) continue;
        if (r == Z_OK || r == Z_BUF_ERROR) {
            // No progress: more input is needed, and there is none left.
            if (s.inputLeft == 0 && s.compressedLeft == 0) break;
            if (s.inputLeft == 0) continue;
            return Z_DATA_ERROR;
        }
        // Negative zlib codes are passed on as they are. Any other unexpected code becomes
        // Z_DATA_ERROR.
        return r < 0 ? r : Z_DATA_ERROR;
    }
    s.uncompressedLeft -= delivered;
    // A deflate stream that ends before the declared size also counts as the end, even though
    // uncompressedLeft stays above zero.
    atEnd = s.uncompressedLeft == 0 || s.streamEnded;
    return static_cast<int>(delivered);
}

EntryStatus ZipReader::CloseEntry() {
    if (!stream_) return EntryStatus::BadParameter;
    const EntryStream& s = *stream_;
    // AES entries are covered by their authentication code instead.
    const bool crcBad = s.uncompressedLeft == 0 && s.cipher != EntryStream::Cipher::Aes &&
                        s.crc != s.expectedCrc;
    // The stream is freed on both results, so every call leaves no entry open.
    stream_.reset();
    return crcBad ? EntryStatus::CrcMismatch : EntryStatus::Ok;
}

}  // namespace imagotwin
