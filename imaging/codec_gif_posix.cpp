// GIF through giflib: the first image of the file, at its own size, through
// its local or the global colour table. The transparent index keeps the colour
// stored in the table.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "imaging/codecs_posix.h"
#include "imaging/decode.h"

namespace imagotwin::posix {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int readData(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(length, 0)), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// Opens the file and reads up to the first image descriptor.
GifPtr openFirstImage(MemoryReader& reader) {
    int err = 0;
    GifPtr gif(DGifOpen(&reader, readData, &err));
    if (!gif) return nullptr;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
            return gif;
        }
        if (type != EXTENSION_RECORD_TYPE) return nullptr;  // end of file before any image
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return nullptr;
        while (ext)
            if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return nullptr;
    }
}

bool matches(const uint8_t* d, size_t n) {
    return n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}

bool probeGif(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    MemoryReader reader{data, size, 0};
    GifPtr gif = openFirstImage(reader);
    if (!gif || gif->Image.Width < 1 || gif->Image.Height < 1) return false;
    w = gif->Image.Width;
    h = gif->Image.Height;
    return true;
}

bool decodeGif(const uint8_t* data, size_t size, FrameSink& sink) {
    MemoryReader reader{data, size, 0};
    GifPtr gif = openFirstImage(reader);
    if (!gif) return false;
    const int w = gif->Image.Width, h = gif->Image.Height;
    if (!sink.setSourceSize(w, h)) return false;
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount < 1) return false;

    uint8_t palette[256 * 3] = {};  // indices past the table are black
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        palette[3 * i] = map->Colors[i].Red;
        palette[3 * i + 1] = map->Colors[i].Green;
        palette[3 * i + 2] = map->Colors[i].Blue;
    }
    // One index row and one RGB row; an interlaced image keeps every index.
    const int64_t codecBytes = int64_t(w) * 4 + (gif->Image.Interlace ? int64_t(w) * h : 0) + (int64_t(64) << 10);
    if (!sink.reserve(codecBytes, w, h)) return false;
    if (!sink.begin(w, h, RowFormat::Rgb)) return false;

    std::vector<uint8_t> rgb(size_t(w) * 3);
    auto deliver = [&](const GifPixelType* idx) {
        for (int x = 0; x < w; ++x) std::memcpy(&rgb[size_t(x) * 3], &palette[size_t(idx[x]) * 3], 3);
        sink.row(rgb.data());
    };
    if (!gif->Image.Interlace) {
        std::vector<GifPixelType> line(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            if ((y & 63) == 0 && sink.cancelled()) return false;
            if (DGifGetLine(gif.get(), line.data(), w) == GIF_ERROR) return false;
            deliver(line.data());
        }
    } else {
        // Interlaced rows arrive in four passes; keep the indices (1 byte per
        // pixel) until the last pass. Uninitialised: filled as data arrives.
        std::unique_ptr<GifPixelType[]> frame(new GifPixelType[size_t(w) * size_t(h)]);
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < h; y += step[pass])
                if (DGifGetLine(gif.get(), frame.get() + size_t(y) * size_t(w), w) == GIF_ERROR) return false;
        for (int y = 0; y < h; ++y) deliver(frame.get() + size_t(y) * size_t(w));
    }
    return sink.complete();
}

}  // namespace

const Codec kGifCodec = {"gif", matches, probeGif, decodeGif};

}  // namespace imagotwin::posix
