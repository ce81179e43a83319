// JPEG through libjpeg-turbo. Large images are reduced in the DCT domain: the
// decoder runs at the smallest n/8 scale whose output still covers what the
// caller needs (the target size, or the smaller cover size when the caller
// resamples further anyway), and the sink's area filter takes it the rest of
// the way, so a 24 MP photo never exists at full size for a 512-pixel result.
// Progressive files hold every coefficient of the image until the last scan;
// the decode reserves that from the budget and stops after kMaxJpegScans
// scans or when the caller cancels.
#include <algorithm>
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/codecs_posix.h"
#include "imaging/decode.h"

namespace imagotwin::posix {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool missingData = false;  // the compressed data ended before the image did
    int endsOfData = 0;
};

struct Progress {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* cancel = nullptr;
};

// Called before each row group of each scan while a multi-scan file is read
// in, and before each output row group: the place to stop a decode that runs
// too long.
void onProgress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    const auto* p = reinterpret_cast<Progress*>(common->progress);
    if (cinfo->input_scan_number > kMaxJpegScans || (p->cancel && p->cancel->load(std::memory_order_relaxed)))
        std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are not printed. libjpeg pads a cut file with a fake end marker
// and grey blocks; such a file is refused instead. Two signs of a cut: the
// entropy decoder needed bits past the end of the data (a cut inside a scan,
// or a header claiming more than the data holds), or the data ended more than
// once, which happens when the cut falls inside a marker segment (the reader
// asks again after consuming the fake marker). A file that only lacks its end
// marker reaches the end once, exactly where the marker belongs, and decodes.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_HIT_MARKER) err->missingData = true;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && ++err->endsOfData > 1) err->missingData = true;
    cinfo->err->num_warnings++;
}

void onOutput(j_common_ptr) {}

// Everything libjpeg touches lives here, outside the frame that calls setjmp,
// so nothing the jump skips has to be restored.
struct JpegState {
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    Progress progress;
    bool created = false;
    std::vector<uint8_t> row;
    std::vector<uint8_t> rgb;
    ~JpegState() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

bool readHeader(JpegState& st, const uint8_t* data, size_t size) {
    jpeg_decompress_struct& cinfo = st.cinfo;
    cinfo.err = jpeg_std_error(&st.err.pub);
    st.err.pub.error_exit = onError;
    st.err.pub.emit_message = onMessage;
    st.err.pub.output_message = onOutput;
    jpeg_create_decompress(&cinfo);
    st.created = true;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
}

// Inverted CMYK (Adobe) stores 255 for no ink; plain CMYK stores 0.
void cmykToRgb(const uint8_t* cmyk, size_t n, bool inverted, uint8_t* rgb) {
    for (size_t i = 0; i < n; ++i) {
        unsigned c = cmyk[4 * i], m = cmyk[4 * i + 1], y = cmyk[4 * i + 2], k = cmyk[4 * i + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[3 * i] = uint8_t((c * k + 127) / 255);
        rgb[3 * i + 1] = uint8_t((m * k + 127) / 255);
        rgb[3 * i + 2] = uint8_t((y * k + 127) / 255);
    }
}

bool probe(JpegState& st, const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    if (setjmp(st.err.jump)) return false;
    if (!readHeader(st, data, size)) return false;
    if (st.cinfo.image_width < 1 || st.cinfo.image_height < 1) return false;
    w = int32_t(st.cinfo.image_width);
    h = int32_t(st.cinfo.image_height);
    return true;
}

bool decode(JpegState& st, const uint8_t* data, size_t size, FrameSink& sink) {
    if (setjmp(st.err.jump)) return false;
    if (!readHeader(st, data, size)) return false;
    jpeg_decompress_struct& cinfo = st.cinfo;
    if (!sink.setSourceSize(int32_t(cinfo.image_width), int32_t(cinfo.image_height))) return false;

    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
        case JCS_YCbCr:
        case JCS_RGB: cinfo.out_color_space = JCS_RGB; break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default: return false;
    }

    // The smallest n/8 scale whose output still covers what the caller needs.
    const uint32_t tw = uint32_t(sink.coverWidth()), th = uint32_t(sink.coverHeight());
    cinfo.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= tw && cinfo.output_height >= th) break;
    }
    cinfo.dct_method = JDCT_ISLOW;
    // Smooth chroma upsampling buys nothing when the area filter averages
    // several output pixels anyway.
    if (cinfo.scale_num < 8) cinfo.do_fancy_upsampling = FALSE;

    // Everything libjpeg holds at its peak: all coefficients of a multi-scan
    // file (2 bytes each, per component at its own sampling), else one row of
    // blocks; the output row groups and colour conversion rows; tables.
    int64_t codecBytes = 0;
    {
        int maxH = 1, maxV = 1;
        for (int c = 0; c < cinfo.num_components; ++c) {
            maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
            maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
        }
        const int64_t w = cinfo.image_width, h = cinfo.image_height;
        const bool multiScan = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& ci = cinfo.comp_info[c];
            const int64_t blocksWide = (w * ci.h_samp_factor + 8 * maxH - 1) / (8 * maxH) + 1;
            const int64_t blocksHigh = (h * ci.v_samp_factor + 8 * maxV - 1) / (8 * maxV) + 1;
            codecBytes += blocksWide * 128 * (multiScan ? blocksHigh : int64_t(ci.v_samp_factor));
        }
        codecBytes += int64_t(cinfo.output_width) * cinfo.num_components * (4 * 16 + 8) + (int64_t(8) << 20);
    }
    if (!sink.reserve(codecBytes, int32_t(cinfo.output_width), int32_t(cinfo.output_height))) return false;
    // libjpeg has no backing store: a need beyond the reservation is an error,
    // not a temporary file.
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<int64_t>(codecBytes, LONG_MAX));
    st.progress.pub.progress_monitor = onProgress;
    st.progress.cancel = sink.cancelFlag();
    cinfo.progress = &st.progress.pub;

    if (!jpeg_start_decompress(&cinfo)) return false;
    const uint32_t ow = cinfo.output_width, oh = cinfo.output_height;
    const int comps = cinfo.output_components;
    if ((comps != 1 && comps != 3 && comps != 4) || (comps == 4) != cmyk) return false;
    // At n/8 the last output column and row stand for what is left of the
    // image's last block: image size * n / 8 output pixels are picture.
    const double extentW = double(cinfo.image_width) * cinfo.scale_num / cinfo.scale_denom;
    const double extentH = double(cinfo.image_height) * cinfo.scale_num / cinfo.scale_denom;
    if (!sink.begin(int32_t(ow), int32_t(oh), comps == 1 ? RowFormat::Grey : RowFormat::Rgb, extentW, extentH))
        return false;
    st.row.resize(size_t(ow) * size_t(comps));
    if (cmyk) st.rgb.resize(size_t(ow) * 3);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < oh) {
        JSAMPROW rows[1] = {st.row.data()};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
        if (st.err.missingData) return false;
        if (cmyk) {
            cmykToRgb(st.row.data(), ow, inverted, st.rgb.data());
            sink.row(st.rgb.data());
        } else {
            sink.row(st.row.data());
        }
    }
    return !st.err.missingData && sink.complete();
}

bool matches(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

bool probeJpeg(const uint8_t* data, size_t size, int32_t& w, int32_t& h) {
    JpegState st;
    return probe(st, data, size, w, h);
}

bool decodeJpeg(const uint8_t* data, size_t size, FrameSink& sink) {
    JpegState st;
    return decode(st, data, size, sink);
}

}  // namespace

const Codec kJpegCodec = {"jpeg", matches, probeJpeg, decodeJpeg};

}  // namespace imagotwin::posix
