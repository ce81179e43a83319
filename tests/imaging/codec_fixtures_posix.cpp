/*
 * Builds test fixture files by running the codec libraries (libjpeg, libtiff, libwebp, libheif) on
 * a Picture and returning the encoded bytes. JPEG, WebP and HEIF encode straight into memory. TIFF
 * goes through a temporary file that libTiff reads back and deletes. writeTiffPage writes one
 * directory per call, so two calls on one handle give a two-page file. gifWithSecondFrame uses no
 * library: it splices two already-encoded GIFs byte by byte.
 */
#include "codec_fixtures_posix.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace imagotwin::testing {

// Encodes p with libjpeg into a malloc'd memory buffer and copies the result out. Baseline and
// Progressive both write 3-component RGB. Grey writes one component, taken from each pixel's first
// byte. AdobeCmyk writes four inverted components. Only the first three bytes of a pixel are ever
// read, so alpha never reaches the file. quality goes to jpeg_set_quality with baseline forcing
// on, which keeps quantization values within 8 bits.
Bytes libJpeg(const Picture& p, JpegKind kind, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(p.w);
    cinfo.image_height = JDIMENSION(p.h);
    cinfo.input_components = kind == JpegKind::Grey ? 1 : kind == JpegKind::AdobeCmyk ? 4 : 3;
    cinfo.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::AdobeCmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the component count and colour space must be set
    // before it. jpeg_simple_progression must come after it, because the defaults reset the scan
    // script.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(p.w) * size_t(cinfo.input_components));
    // jpeg_write_scanlines advances next_scanline, so each pass of this loop hands over one row
    // until the image height is reached; the same row buffer is reused for every line.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* px = p.at(x, y);
            if (kind == JpegKind::Grey) {
                row[size_t(x)] = px[0];
            } else if (kind == JpegKind::AdobeCmyk) {
                // Stored inverted, as Photoshop writes it: 255 means no ink.
                const int k = 255 - std::max({px[0], px[1], px[2]});
                uint8_t* o = &row[size_t(x) * 4];
                // Each ink comes from the pixel with the black share removed, then inverted. For
                // (200,100,50): k = 55, red gives 255 - 0 = 255 (no cyan), green gives 255 -
                // 100*255/200 = 128, blue gives 255 - 150*255/200 = 64, and o[3] = 200. A pure
                // black pixel has k = 255; the branch writes 255 for all three inks and avoids
                // dividing by zero.
                for (int c = 0; c < 3; ++c) o[c] = uint8_t(k == 255 ? 255 : 255 - (255 - px[c] - k) * 255 / (255 - k));
                o[3] = uint8_t(255 - k);
            } else {
                // Only three bytes are copied, so any fourth byte of the pixel is left behind.
                std::memcpy(&row[size_t(x) * 3], px, 3);
            }
        }
        // jpeg_write_scanlines takes an array of row pointers; a one-element array writes exactly
        // one line.
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_finish_compress has set size by now. jpeg_mem_dest allocated the buffer with malloc, so
    // it is released with std::free once copied into the result.
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

namespace {

// Builds a name under the system temp directory from one random_device draw; nothing is created
// until the caller opens the path.
std::filesystem::path tempFile(const char* ext) {
    return std::filesystem::temp_directory_path() /
           ("imagotwin-fixture-" + std::to_string(std::random_device{}()) + ext);
}

// Reads the whole file as raw bytes, closes the stream and then deletes the file, so a fixture
// leaves nothing behind in the temp directory.
Bytes readAndRemove(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    return b;
}

// Writes one TIFF directory for p: tags first, then pixel data, then TIFFWriteDirectory. That last
// call closes the page, so a later call on the same handle starts a second one. Samples per pixel
// are 1 for Palette, 4 for RgbaUnassociated and 3 otherwise; only Rgb16 uses 16-bit samples.
void writeTiffPage(TIFF* t, const Picture& p, TiffKind kind) {
    const bool alpha = kind == TiffKind::RgbaUnassociated;
    const bool wide = kind == TiffKind::Rgb16;
    const bool palette = kind == TiffKind::Palette;
    const int spp = palette ? 1 : alpha ? 4 : 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, wide ? 16 : 8);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (alpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // A TIFF colour map holds 2^bits entries of 16-bit values per channel, so each of the three
    // maps gets 256 slots; slots no colour uses stay 0.
    std::vector<uint16_t> map[3];
    std::vector<uint32_t> paletteColours;
    if (palette) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        for (auto& m : map) m.assign(256, 0);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const uint8_t* px = p.at(x, y);
                // Packs R, G and B into one 24-bit value so a colour can be found as a single
                // integer.
                const uint32_t key = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
                // Indices are handed out in order of first appearance, scanning rows top to
                // bottom. A 257th distinct colour throws, since an 8-bit index cannot reach it.
                if (std::find(paletteColours.begin(), paletteColours.end(), key) == paletteColours.end()) {
                    if (paletteColours.size() == 256) throw std::runtime_error("too many colours");
                    // Multiplying by 257 stretches 0..255 onto 0..65535, so 255 becomes 65535 and
                    // 128 becomes 32896.
                    for (int c = 0; c < 3; ++c) map[c][paletteColours.size()] = uint16_t(px[c] * 257);
                    paletteColours.push_back(key);
                }
            }
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    } else if (kind == TiffKind::JpegYCbCr) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    } else {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    switch (kind) {
        case TiffKind::DeflateTiled: TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE); break;
        case TiffKind::JpegYCbCr:
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
            TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
            // With JPEGCOLORMODE_RGB, libtiff takes RGB rows and does the YCbCr conversion itself,
            // so the rows built below stay plain RGB.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            break;
        // Lzw, Rgb16, Palette and RgbaUnassociated all land here. So does the first page of
        // TwoPages, which libTiff passes in as Lzw.
        default: TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW); break;
    }
    const size_t sampleBytes = wide ? 2 : 1;
    // The whole image is first laid out as interleaved samples, row after row, and only then cut
    // into strips or tiles.
    std::vector<uint8_t> rows(size_t(p.w) * size_t(p.h) * size_t(spp) * sampleBytes);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* px = p.at(x, y);
            uint8_t* o = &rows[(size_t(y) * size_t(p.w) + size_t(x)) * size_t(spp) * sampleBytes];
            if (palette) {
                const uint32_t key = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
                // The first pass put every colour of the image into paletteColours, so this search
                // always succeeds and its position is the palette index.
                o[0] = uint8_t(std::find(paletteColours.begin(), paletteColours.end(), key) - paletteColours.begin());
            } else if (wide) {
                for (int c = 0; c < 3; ++c) {
                    const uint16_t v = uint16_t(px[c] * 257);
                    // Samples go in host byte order, which is what libtiff takes from callers; it
                    // records that order in the file header.
                    std::memcpy(o + 2 * c, &v, 2);
                }
            } else {
                // For RgbaUnassociated this copies the alpha byte unchanged next to the colour,
                // matching the unassociated-alpha tag set above.
                std::memcpy(o, px, size_t(spp));
            }
        }
    const size_t rowBytes = size_t(p.w) * size_t(spp) * sampleBytes;
    if (kind == TiffKind::DeflateTiled) {
        const uint32_t tile = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
        // Only non-wide kinds reach the tiled path, so one byte per sample is assumed here. Tiles
        // are 16x16 and edge tiles are zero-padded. A 61x45 image gives four tile columns and
        // three tile rows; the last column holds 13 real pixels across and the last row 13 down.
        std::vector<uint8_t> buf(tile * tile * size_t(spp));
        for (uint32_t ty = 0; ty < uint32_t(p.h); ty += tile)
            for (uint32_t tx = 0; tx < uint32_t(p.w); tx += tile) {
                std::fill(buf.begin(), buf.end(), 0);
                for (uint32_t y = 0; y < tile && ty + y < uint32_t(p.h); ++y)
                    for (uint32_t x = 0; x < tile && tx + x < uint32_t(p.w); ++x)
                        std::memcpy(&buf[(y * tile + x) * size_t(spp)],
                                    &rows[(size_t(ty + y) * size_t(p.w) + tx + x) * size_t(spp)], size_t(spp));
                TIFFWriteTile(t, buf.data(), tx, ty, 0, 0);
            }
    } else {
        // JPEG strips use 16 rows, a whole number of JPEG blocks. The others use 7 rows so strips
        // end off any block boundary: 45 rows become seven strips, the last holding 3.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kind == TiffKind::JpegYCbCr ? 16u : 7u);
        for (int y = 0; y < p.h; ++y) TIFFWriteScanline(t, &rows[size_t(y) * rowBytes], uint32_t(y), 0);
    }
    TIFFWriteDirectory(t);
}

}  // namespace

// Writes one page into a temporary file and returns its bytes. A second page is added only when
// kind is TwoPages and second is given; every other kind ignores second.
Bytes libTiff(const Picture& p, TiffKind kind, const Picture* second) {
    const auto path = tempFile(".tif");
    TIFF* t = TIFFOpen(path.string().c_str(), "w");
    if (!t) throw std::runtime_error("TIFFOpen");
    writeTiffPage(t, p, kind == TiffKind::TwoPages ? TiffKind::Lzw : kind);
    if (kind == TiffKind::TwoPages && second) writeTiffPage(t, *second, TiffKind::Lzw);
    // TIFFClose flushes and finishes the file, so it has to happen before the bytes are read back.
    TIFFClose(t);
    return readAndRemove(path);
}

// The lossy path encodes the three-channel copy from p.rgb() at quality 90. The lossless path
// imports RGBA, so alpha is kept.
Bytes libWebp(const Picture& p, bool lossless) {
    uint8_t* out = nullptr;
    if (!lossless) {
        const size_t size = WebPEncodeRGB(p.rgb().data(), p.w, p.h, p.w * 3, 90, &out);
        Bytes b(out, out + size);
        WebPFree(out);
        return b;
    }
    // Lossless with `exact`, so that colours under transparent pixels survive.
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Lossless WebP works on ARGB pixels, so the picture is switched to ARGB before the import.
    pic.use_argb = 1;
    pic.width = p.w;
    pic.height = p.h;
    WebPPictureImportRGBA(&pic, p.rgba.data(), p.w * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // WebPMemoryWrite appends each output chunk to the writer passed through custom_ptr. The bytes
    // are copied out and the writer is cleared afterwards.
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    WebPEncode(&config, &pic);
    Bytes b(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&pic);
    return b;
}

// The canvas takes its size from the first picture, so second has to match it. The two frames
// start at 0 and 100 ms.
Bytes libWebpAnimated(const Picture& first, const Picture& second) {
    WebPAnimEncoderOptions opts;
    WebPAnimEncoderOptionsInit(&opts);
    WebPAnimEncoder* enc = WebPAnimEncoderNew(first.w, first.h, &opts);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;
    int timestamp = 0;
    for (const Picture* p : {&first, &second}) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = p->w;
        pic.height = p->h;
        WebPPictureImportRGBA(&pic, p->rgba.data(), p->w * 4);
        WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
        WebPPictureFree(&pic);
        timestamp += 100;
    }
    // A null frame ends the animation; its timestamp of 200 gives the second frame its 100 ms
    // duration.
    WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(enc, &data);
    Bytes b(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return b;
}

// Returns empty bytes when libheif offers no HEVC encoder; the tests report that as a fixture that
// could not be written.
Bytes libHeif(const Picture& p, int quality) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code != heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    // Level 0 keeps the encoder from logging.
    heif_encoder_set_logging_level(enc, 0);
    heif_encoder_set_lossy_quality(enc, quality);
    heif_image* img = nullptr;
    heif_image_create(p.w, p.h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, p.w, p.h, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    const std::vector<uint8_t> rgb = p.rgb();
    // The plane's stride may be wider than w*3, so rows are copied one at a time to their own
    // offset.
    for (int y = 0; y < p.h; ++y) std::memcpy(plane + size_t(y) * size_t(stride), &rgb[size_t(y) * size_t(p.w) * 3], size_t(p.w) * 3);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(ctx, img, enc, nullptr, &handle);
    Bytes out;
    // A version-1 writer whose callback appends each chunk to the Bytes passed as the user
    // pointer; it always reports success.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                           auto* o = static_cast<Bytes*>(user);
                           o->insert(o->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    heif_context_write(ctx, &writer, &out);
    if (handle) heif_image_handle_release(handle);
    heif_image_release(img);
    heif_encoder_release(enc);
    heif_context_free(ctx);
    return out;
}

// desc is 781 bytes: the 6-byte signature, the 7-byte screen descriptor and a 256-entry table of 3
// bytes each. The first file loses its final trailer byte. Everything in the second file past
// those 781 bytes is then appended: its image blocks and its own trailer. The second image's
// indices are therefore read against the first file's colour table.
Bytes gifWithSecondFrame(const Bytes& first, const Bytes& secondGif) {
    const size_t desc = 13 + 256 * 3;  // encodeGif's layout: header, screen, global table
    Bytes b(first.begin(), first.end() - 1);  // drop the trailer
    b.insert(b.end(), secondGif.begin() + std::ptrdiff_t(desc), secondGif.end());
    return b;
}

}  // namespace imagotwin::testing
