// Image input on Windows: WIC from memory, one factory per thread, with the
// stb_image fallback. Frames are first converted to 32bppBGRA, then scaled
// (Fant), then converted to 24bppBGR: some converters (Wine's among them)
// cannot take palette, grey or 16-bit frames straight to 24bppBGR, and this
// order gives the same pixels on Windows.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <utility>

#include "imaging/decode.h"
#include "imaging/decode_internal.h"

namespace imagotwin {

namespace {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    T** put() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

// The calling thread's COM apartment and WIC factory, created on first use and
// released when the thread ends.
struct ThreadWic {
    bool initialised = false;
    bool comStarted = false;
    IWICImagingFactory* factory = nullptr;

    ~ThreadWic() {
        if (factory) factory->Release();
        if (comStarted) CoUninitialize();
    }
};
thread_local ThreadWic tWic;

IWICImagingFactory* threadFactory() {
    if (!tWic.initialised) {
        tWic.initialised = true;
        tWic.comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        void* f = nullptr;
        // Windows 7 without its platform update registers only the first factory.
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &f)) &&
            FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, &f)))
            f = nullptr;
        tWic.factory = static_cast<IWICImagingFactory*>(f);
    }
    return tWic.factory;
}

// Steps shared by decoding and probing: stream, decoder, first frame, size.
struct OpenFrame {
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
};

// limited: the frame must also be within imageSizeAllowed.
bool openFrame(IWICImagingFactory* f, const std::vector<uint8_t>& bytes, OpenFrame& o, bool limited = true) {
    if (!f || bytes.empty() || bytes.size() > MAXDWORD) return false;
    if (FAILED(f->CreateStream(o.stream.put()))) return false;
    if (FAILED(o.stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size())))) return false;
    if (FAILED(f->CreateDecoderFromStream(o.stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, o.decoder.put())))
        return false;
    if (FAILED(o.decoder->GetFrame(0, o.frame.put()))) return false;
    if (FAILED(o.frame->GetSize(&o.width, &o.height))) return false;
    return o.width > 0 && o.height > 0 && (!limited || imageSizeAllowed(o.width, o.height));
}

// The first frame as 24-bit BGR, reduced so that its longer side is at most
// maxSide (maxSide < 1: full size).
bool wicDecodeBgr(const std::vector<uint8_t>& bytes, int32_t maxSide, std::vector<uint8_t>& bgr, int32_t& tw,
                  int32_t& th, int32_t& sw, int32_t& sh) {
    IWICImagingFactory* f = threadFactory();
    OpenFrame o;
    if (!openFrame(f, bytes, o)) return false;
    sw = int32_t(o.width);
    sh = int32_t(o.height);
    fitLongerSide(sw, sh, maxSide, tw, th);

    ComPtr<IWICFormatConverter> toBgra;
    if (FAILED(f->CreateFormatConverter(toBgra.put()))) return false;
    if (FAILED(toBgra->Initialize(o.frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom)))
        return false;
    IWICBitmapSource* source = toBgra.get();
    ComPtr<IWICBitmapScaler> scaler;
    if (tw != sw || th != sh) {
        if (FAILED(f->CreateBitmapScaler(scaler.put()))) return false;
        if (FAILED(scaler->Initialize(source, UINT(tw), UINT(th), WICBitmapInterpolationModeFant))) return false;
        source = scaler.get();
    }
    ComPtr<IWICFormatConverter> toBgr;
    if (FAILED(f->CreateFormatConverter(toBgr.put()))) return false;
    if (FAILED(toBgr->Initialize(source, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                 WICBitmapPaletteTypeCustom)))
        return false;
    const UINT stride = UINT(tw) * 3;
    const size_t size = size_t(stride) * size_t(th);
    bgr.resize(size);
    return SUCCEEDED(toBgr->CopyPixels(nullptr, stride, UINT(size), bgr.data()));
}

}  // namespace

// WIC scales with Fant to maxSide whatever the caller's coverSide.
bool decodeGrey(const std::vector<uint8_t>& bytes, int32_t maxSide, GreyImage& out, const DecodeOptions& options) {
    if (bytes.empty()) return false;
    try {
        std::vector<uint8_t> bgr;
        int32_t tw = 0, th = 0, sw = 0, sh = 0;
        if (wicDecodeBgr(bytes, maxSide, bgr, tw, th, sw, sh)) {
            GreyImage g;
            g.width = tw;
            g.height = th;
            g.sourceWidth = sw;
            g.sourceHeight = sh;
            g.pixels.resize(size_t(tw) * size_t(th));
            for (size_t i = 0; i < g.pixels.size(); ++i)
                g.pixels[i] = greyFromRgb(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
            out = std::move(g);
            return true;
        }
        return stbGrey(bytes, maxSide, out, options);
    } catch (...) {
        // Out of memory: the file counts as unreadable.
    }
    return false;
}

bool probeSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    OpenFrame o;
    if (!openFrame(threadFactory(), bytes, o)) return false;
    width = int32_t(o.width);
    height = int32_t(o.height);
    return true;
}

bool platformProbe(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    OpenFrame o;
    if (!openFrame(threadFactory(), bytes, o, false)) return false;
    width = int32_t(o.width);
    height = int32_t(o.height);
    return true;
}

bool renderThumbnail(const std::vector<uint8_t>& bytes, int32_t boxW, int32_t boxH, std::vector<uint8_t>& out) {
    if (bytes.empty() || boxW < 1 || boxH < 1 || !imageSizeAllowed(boxW, boxH)) return false;
    try {
        std::vector<uint8_t> rgb;
        int32_t w = 0, h = 0, sw = 0, sh = 0;
        if (wicDecodeBgr(bytes, thumbnailDecodeSide(boxW, boxH), rgb, w, h, sw, sh)) {
            for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
            return composeThumbnail(rgb.data(), w, h, boxW, boxH, out);
        }
        return stbThumbnail(bytes, boxW, boxH, out);
    } catch (...) {
    }
    return false;
}

}  // namespace imagotwin
