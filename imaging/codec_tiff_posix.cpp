// TIFF through libtiff, opened on the bytes in memory. libtiff's RGBA reader
// covers every photometric interpretation, bit depth, strip and tile layout;
// rows are taken in bands so that only one band is held at a time. Extra
// samples are declared unspecified before reading, which keeps the stored
// colours instead of premultiplying them with alpha.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "imaging/codecs_posix.h"
#include "imaging/decode.h"

namespace imagotwin::posix {

namespace {

// Decodes TIFF from a buffer in memory by opening libtiff on a MemoryFile cursor through client
// callbacks, so every read, seek and size query is served from that buffer. The probe opens the
// file and reads only the width and height tags. A decode runs in a fixed order: setSourceSize,
// overwriting the extra-sample types, TIFFRGBAImageBegin, choosing the band height, reserve,
// begin, then one RGB row per image row, and complete. The MemoryFile and its data must outlive
// the TIFF handle, which keeps a pointer to it.
struct MemoryFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

// Short reads are allowed: with size 100 and pos 90, a request for 32 bytes copies 10. Once pos is
// at or past the end, which a seek may cause, it returns 0.
tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size <= 0 || f->pos >= f->size) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), f->size - f->pos);
    std::memcpy(buf, f->data + f->pos, size_t(n));
    f->pos += n;
    return tmsize_t(n);
}

// The file is opened with mode "r", so no write is expected; this one reports 0 bytes written.
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

// A position past the end is accepted here and shows up later as a zero-length read.
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->size;
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // Refuses a target that would wrap past the top of uint64_t.
    if (off > UINT64_MAX - base) return toff_t(-1);
    f->pos = base + off;
    return f->pos;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }

// Returns 1 with the caller's buffer, so libtiff can read strips in place rather than copying them
// through readProc.
int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// Handles both errors and warnings by discarding the message, so nothing is printed.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Any single libtiff allocation is capped at half of kDefaultDecodeBudget. The options are freed
// right after the open call, whether or not it succeeds, and a failed open gives a null pointer.
TiffPtr openMemory(MemoryFile& file) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kDefaultDecodeBudget / 2));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
    TIFF* t = TIFFClientOpenExt("memory", "r", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

bool imageSize(TIFF* t, uint32_t& w, uint32_t& h) {
    return TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) == 1;
}

bool matches(const uint8_t* d, size_t n) {
    if (n < 4) return false;
    const bool le = d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0;
    const bool be = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43);
    return le || be;
}

// Zero sizes, and sizes above INT32_MAX that would not fit the int32_t outputs, are refused.
bool probeTiff(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    MemoryFile file{data, size, 0};
    TiffPtr t = openMemory(file);
    uint32_t tw = 0, th = 0;
    if (!t || !imageSize(t.get(), tw, th) || tw < 1 || th < 1 || tw > uint32_t(INT32_MAX) || th > uint32_t(INT32_MAX))
        return false;
    w = int32_t(tw);
    h = int32_t(th);
    return true;
}

struct RgbaImage {
    TIFFRGBAImage img{};
    bool begun = false;
    ~RgbaImage() {
        if (begun) TIFFRGBAImageEnd(&img);
    }
};

bool decodeTiff(const uint8_t* data, size_t size, FrameSink& sink) {
    MemoryFile file{data, size, 0};
    TiffPtr t = openMemory(file);
    uint32_t w = 0, h = 0;
    if (!t || !imageSize(t.get(), w, h)) return false;
    if (w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX)) return false;
    if (!sink.setSourceSize(int32_t(w), int32_t(h))) return false;

    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    // Every extra sample becomes unspecified. Without this, an associated-alpha sample would be
    // premultiplied into the colours.
    if (TIFFGetField(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0) {
        std::vector<uint16_t> unspecified(extraCount, EXTRASAMPLE_UNSPECIFIED);
        TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, extraCount, unspecified.data());
    }

    char message[1024];
    if (!TIFFRGBAImageOK(t.get(), message)) return false;
    RgbaImage rgba;
    if (!TIFFRGBAImageBegin(&rgba.img, t.get(), 1, message)) return false;
    rgba.begun = true;
    // The reader's size must match the tags, because the raster and row buffers are sized from the
    // tags.
    if (rgba.img.width != w || rgba.img.height != h) return false;
    rgba.img.req_orientation = rgba.img.orientation;  // rows as stored, like WIC

    // Bands follow the strips or tiles so that each is decoded once, capped so
    // that one band of a single-strip file stays small.
    uint32_t band = h;
    if (TIFFIsTiled(t.get()))
        TIFFGetField(t.get(), TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(t.get(), TIFFTAG_ROWSPERSTRIP, &band);
    // This caps a band at about 128 MiB of RGBA words. For w = 1000 that is 134217728 / 4000 =
    // 33554 rows; for a very wide image the quotient is 0, so the floor of 1 applies.
    const uint32_t maxBand = std::max<uint32_t>(1, uint32_t((size_t(128) << 20) / (size_t(w) * 4)));
    // A tag value of 0 becomes 1, and a band is never taller than the image.
    band = std::clamp<uint32_t>(band, 1, std::min(h, maxBand));

    // The band of RGBA words, libtiff's buffer for one strip or tile (its
    // decoded size) and our RGB row.
    const int64_t stripBytes = TIFFIsTiled(t.get()) ? int64_t(TIFFTileSize64(t.get())) : int64_t(TIFFStripSize64(t.get()));
    // For w = 1000 and band = 16: 64000 + stripBytes + 3000 + 1 MiB.
    const int64_t codecBytes = int64_t(w) * band * 4 + stripBytes + int64_t(w) * 3 + (int64_t(1) << 20);
    if (!sink.reserve(codecBytes, int32_t(w), int32_t(h))) return false;
    if (!sink.begin(int32_t(w), int32_t(h), RowFormat::Rgb)) return false;
    std::vector<uint32_t> raster(size_t(w) * band);
    std::vector<uint8_t> rgb(size_t(w) * 3);
    // The last band may be shorter: with h = 100 and band = 16, it starts at y = 96 and holds 4
    // rows.
    for (uint32_t y = 0; y < h; y += band) {
        if (sink.cancelled()) return false;
        const uint32_t rows = std::min(band, h - y);
        rgba.img.row_offset = int(y);
        rgba.img.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba.img, raster.data(), w, rows)) return false;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t* src = raster.data() + size_t(r) * w;
            for (uint32_t x = 0; x < w; ++x) {
                rgb[3 * x] = uint8_t(TIFFGetR(src[x]));
                rgb[3 * x + 1] = uint8_t(TIFFGetG(src[x]));
                rgb[3 * x + 2] = uint8_t(TIFFGetB(src[x]));
            }
            sink.row(rgb.data());
        }
    }
    return sink.complete();
}

}  // namespace

// This is the TIFF entry in the codec table, with signature check, probe and decoder.
const Codec kTiffCodec = {"tiff", matches, probeTiff, decodeTiff};

}  // namespace imagotwin::posix
