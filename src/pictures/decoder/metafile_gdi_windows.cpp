// Both metafile formats played by Windows' own GDI into a 32-bit DIB section (helper process
// only, see metafile_render.h). GDI trusts the records as much as any other player, which is
// why this too runs in the limited helper process.
#include "pictures/decoder/metafile_render.h"
#include "pictures/littleendian.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace morvel::picture {

namespace {

// A memory DC with a white top-down 32-bit DIB section of width x height selected into it.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        dc_ = ::CreateCompatibleDC(nullptr);
        if (dc_ == nullptr)
            return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (bitmap_ == nullptr || bits_ == nullptr)
            return;
        old_ = ::SelectObject(dc_, bitmap_);
        std::memset(bits_, 0xff, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    }
    ~Canvas()
    {
        if (dc_ != nullptr && old_ != nullptr)
            ::SelectObject(dc_, old_);
        if (bitmap_ != nullptr)
            ::DeleteObject(bitmap_);
        if (dc_ != nullptr)
            ::DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ready() const { return old_ != nullptr; }
    HDC dc() const { return dc_; }

    // The pixels as 0xffRRGGBB: a 32-bit DIB holds BGRX, which is 0x00RRGGBB read little-endian.
    void copyTo(Raster& out) const
    {
        ::GdiFlush();
        out.width = width_;
        out.height = height_;
        const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        out.pixels.resize(count);
        const auto* source = static_cast<const std::uint32_t*>(bits_);
        for (std::size_t i = 0; i < count; ++i)
            out.pixels[i] = 0xff000000u | (source[i] & 0xffffffu);
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// META_SETWINDOWORG and META_SETWINDOWEXT: their two parameters are y, then x.
constexpr std::uint16_t kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C;
constexpr std::size_t kMetaHeaderBytes = 18;

struct Window {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window a Windows metafile without a placeable header sets up for its drawing: the first
// origin and extent its records set. Its extent, one pixel a unit, is the picture's size, as
// when such a file is played on a screen in its default mapping.
bool windowOf(const std::string& b, const MetafileLayout& layout, Window& window)
{
    bool haveExtent = false;
    std::size_t at = layout.headerOffset + kMetaHeaderBytes;
    while (at + 10 <= layout.streamEnd) {
        const std::uint64_t words = le::u32(b, at);
        const std::uint16_t function = le::u16(b, at + 4);
        if (words < 3 || at + words * 2 > layout.streamEnd)
            break;
        if (function == kSetWindowOrg && words >= 5) {
            window.y = le::s16(b, at + 6);
            window.x = le::s16(b, at + 8);
        } else if (function == kSetWindowExt && words >= 5 && !haveExtent) {
            window.height = le::s16(b, at + 6);
            window.width = le::s16(b, at + 8);
            haveExtent = true;
        }
        at += words * 2;
    }
    return haveExtent && window.width != 0 && window.height != 0;
}

int magnitude(int v) { return v < 0 ? -v : v; }

}  // namespace

Rendered renderEnhancedMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out, int maxSide)
{
    bytes.resize(layout.streamEnd);
    HENHMETAFILE metafile =
        ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    if (metafile == nullptr)
        return Rendered::NotValid;
    int width = layout.width, height = layout.height;
    fitWithin(maxSide, width, height);
    Rendered result = Rendered::OutOfMemory;
    {
        Canvas canvas(width, height);
        if (canvas.ready()) {
            // The frame fills the picture. A record GDI cannot play is skipped, as every
            // Windows program showing the file would skip it.
            const RECT whole{0, 0, width, height};
            ::PlayEnhMetaFile(canvas.dc(), metafile, &whole);
            canvas.copyTo(out);
            result = Rendered::Drawn;
        }
    }
    ::DeleteEnhMetaFile(metafile);
    return result;
}

Rendered playWindowsMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out, int maxSide)
{
    bytes.resize(layout.streamEnd);
    int width = layout.width, height = layout.height;
    Window window;
    if (width > 0) {
        // Placeable: the header's box, in logical units, fills the picture.
        window = {layout.boxLeft, layout.boxTop, layout.boxRight - layout.boxLeft, layout.boxBottom - layout.boxTop};
    } else {
        if (!windowOf(bytes, layout, window))
            return Rendered::NotValid;
        width = magnitude(window.width);
        height = magnitude(window.height);
        if (!sizeWithinLimits(width, height))
            return Rendered::NotValid;
    }
    fitWithin(maxSide, width, height);

    // The placeable header is not part of what GDI reads.
    HMETAFILE metafile = ::SetMetaFileBitsEx(static_cast<UINT>(bytes.size() - layout.headerOffset),
                                             reinterpret_cast<const BYTE*>(bytes.data() + layout.headerOffset));
    if (metafile == nullptr)
        return Rendered::NotValid;
    Rendered result = Rendered::OutOfMemory;
    {
        Canvas canvas(width, height);
        if (canvas.ready()) {
            HDC dc = canvas.dc();
            ::SetMapMode(dc, MM_ANISOTROPIC);
            ::SetWindowOrgEx(dc, window.x, window.y, nullptr);
            ::SetWindowExtEx(dc, window.width, window.height, nullptr);
            ::SetViewportOrgEx(dc, 0, 0, nullptr);
            ::SetViewportExtEx(dc, width, height, nullptr);
            ::PlayMetaFile(dc, metafile);
            canvas.copyTo(out);
            result = Rendered::Drawn;
        }
    }
    ::DeleteMetaFile(metafile);
    return result;
}

}  // namespace morvel::picture
