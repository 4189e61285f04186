// Windows metafiles through libwmf's gd device (see metafile_render.h).
// No Qt here: libwmf's headers define U8, U16 ... which Qt's headers use as names.
#include "pictures/decoder/metafile_render.h"
#include "pictures/littleendian.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

// libwmf (0.2.12) draws a glyph's bitmap even when FreeType failed to render it (a huge, thin,
// turned glyph overflows FreeType's rasteriser), and so reads a bitmap that is not there. This
// FT_Load_Char comes before FreeType's own for libwmf's calls (the programs linking the decoders
// export it) and leaves a glyph that failed empty, so that it is simply not drawn.
extern "C" FT_Error FT_Load_Char(FT_Face face, FT_ULong charCode, FT_Int32 loadFlags)
{
    using LoadChar = FT_Error (*)(FT_Face, FT_ULong, FT_Int32);
    static const auto freetypeLoadChar = reinterpret_cast<LoadChar>(::dlsym(RTLD_NEXT, "FT_Load_Char"));
    if (freetypeLoadChar == nullptr)
        return FT_Err_Invalid_Library_Handle;
    const FT_Error error = freetypeLoadChar(face, charCode, loadFlags);
    if (error != 0 && face != nullptr && face->glyph != nullptr) {
        face->glyph->bitmap.rows = 0;
        face->glyph->bitmap.width = 0;
    }
    return error;
}

namespace morvel::picture {

namespace {

// libwmf reads each record into a buffer as large as the header's largest record, and reads
// up to the header's total size: make both what the records really are.
void mendHeader(std::string& b, const MetafileLayout& layout)
{
    const std::size_t header = layout.headerOffset;
    le::putU32(b, header + 6, static_cast<std::uint32_t>((layout.streamEnd - header) / 2));
    le::putU32(b, header + 12, layout.largestRecordWords);
}

// How far beyond the picture, in picture sizes, text and bitmaps may reach and still be drawn.
constexpr float kReach = 4;

// Whether every one of these points (device units) is finite and within kReach pictures of it.
bool withinReach(std::initializer_list<wmfD_Coord> points, const wmfD_Rect& picture)
{
    const float reach = kReach * std::max(picture.BR.x - picture.TL.x, picture.BR.y - picture.TL.y);
    return std::all_of(points.begin(), points.end(), [&](const wmfD_Coord& p) {
        // NaN fails every comparison.
        return p.x >= picture.TL.x - reach && p.x <= picture.BR.x + reach && p.y >= picture.TL.y - reach
            && p.y <= picture.BR.y + reach;
    });
}

// libwmf's gd device fills a text's box scan line by scan line over all of its height, and
// visits every pixel a bitmap is stretched over, none of it clipped to the picture. A font that
// gives no size makes a text's box NaN (billions of lines: a 150-byte file kept libwmf busy for
// minutes), and a box far beyond the picture costs as much while showing nothing. Such text and
// bitmaps are left out, so that the work stays in proportion to the picture.
bool textWithinReach(const wmfDrawText_t& text, const wmfD_Rect& picture)
{
    return std::isfinite(text.font_height) && std::isfinite(text.font_ratio)
        && withinReach({text.pt, text.bbox.TL, text.bbox.TR, text.bbox.BL, text.bbox.BR}, picture);
}

bool bitmapWithinReach(const wmfBMP_Draw_t& bitmap, const wmfD_Rect& picture)
{
    const wmfD_Coord far{static_cast<float>(bitmap.pt.x + bitmap.crop.w * bitmap.pixel_width),
                         static_cast<float>(bitmap.pt.y + bitmap.crop.h * bitmap.pixel_height)};
    return withinReach({bitmap.pt, far}, picture);
}

class Player {
public:
    Player()
    {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_ != nullptr)
                wmf_api_destroy(api_);
            api_ = nullptr;
            return;
        }
        // Text and bitmaps pass the checks below on their way to the gd device.
        auto* device = static_cast<wmfFunctionReference*>(api_->function_reference);
        drawText_ = device->draw_text;
        drawBitmap_ = device->bmp_draw;
        api_->user_data = this;
        device->draw_text = &Player::drawTextWithinReach;
        device->bmp_draw = &Player::drawBitmapWithinReach;
    }
    ~Player()
    {
        if (api_ == nullptr)
            return;
        // libwmf hands the finished gd image over and offers no call to free it; its gd device
        // data starts with the image pointer that wmf_api_destroy destroys, so put it back there.
        wmf_gd_t* device = WMF_GD_GetData(api_);
        if (device != nullptr && device->gd_image != nullptr && device->gd_data != nullptr
            && *static_cast<void**>(device->gd_data) == nullptr) {
            *static_cast<void**>(device->gd_data) = device->gd_image;
            device->gd_image = nullptr;
        }
        wmf_api_destroy(api_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    wmfAPI* api() const { return api_; }

private:
    static void drawTextWithinReach(wmfAPI* api, wmfDrawText_t* text)
    {
        const auto* player = static_cast<const Player*>(api->user_data);
        if (textWithinReach(*text, WMF_GD_GetData(api)->bbox))
            player->drawText_(api, text);
    }
    static void drawBitmapWithinReach(wmfAPI* api, wmfBMP_Draw_t* bitmap)
    {
        const auto* player = static_cast<const Player*>(api->user_data);
        if (bitmapWithinReach(*bitmap, WMF_GD_GetData(api)->bbox))
            player->drawBitmap_(api, bitmap);
    }

    wmfAPI* api_ = nullptr;
    void (*drawText_)(wmfAPI*, wmfDrawText_t*) = nullptr;
    void (*drawBitmap_)(wmfAPI*, wmfBMP_Draw_t*) = nullptr;
};

// A rectangle with nothing else (METAHEADER, SETWINDOWORG, SETWINDOWEXT, RECTANGLE, META_EOF).
constexpr unsigned char kPlainMetafile[] = {
    0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0b, 0x02, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x0c, 0x02, 0x32, 0x00, 0x64, 0x00, 0x07, 0x00, 0x00, 0x00, 0x1b, 0x04, 0x28, 0x00, 0x3c, 0x00,
    0x0a, 0x00, 0x0a, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};

// Whether libwmf can start on a file at all. Without its fonts it fails every file, even one
// without text, in the same way as it fails a broken one; this tells the two apart.
bool libwmfWorks()
{
    static const bool works = [] {
        Player player;
        wmfAPI* api = player.api();
        std::string bytes(reinterpret_cast<const char*>(kPlainMetafile), sizeof kPlainMetafile);
        wmfD_Rect drawing{};
        return api != nullptr
            && wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size()))
                == wmf_E_None
            && wmf_scan(api, 0, &drawing) == wmf_E_None;
    }();
    return works;
}

// The answer for a file that libwmf did not draw, err being libwmf's error state.
Rendered failed(wmf_error_t err)
{
    if (err == wmf_E_InsMem)
        return Rendered::OutOfMemory;
    return libwmfWorks() ? Rendered::NotValid : Rendered::DecoderUnusable;
}

}  // namespace

Rendered playWindowsMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out, int maxSide)
{
    bytes.resize(layout.streamEnd);
    mendHeader(bytes, layout);

    Player player;
    wmfAPI* api = player.api();
    if (api == nullptr)
        return failed(wmf_E_InsMem);
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size()))
        != wmf_E_None)
        return failed(api->err);
    wmfD_Rect drawing{};
    if (wmf_scan(api, 0, &drawing) != wmf_E_None)
        return failed(api->err);

    wmf_gd_t* device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    if (layout.width > 0) {
        // Placeable: the box fills the picture. libwmf's device units for such a file are
        // points measured from the window origin.
        const double pointsPerUnit = 72.0 / layout.unitsPerInch;
        const auto toDevice = [&](int unit, int origin) { return static_cast<float>((unit - origin) * pointsPerUnit); };
        device->bbox.TL.x = toDevice(std::min(layout.boxLeft, layout.boxRight), layout.windowOriginX);
        device->bbox.TL.y = toDevice(std::min(layout.boxTop, layout.boxBottom), layout.windowOriginY);
        device->bbox.BR.x = toDevice(std::max(layout.boxLeft, layout.boxRight), layout.windowOriginX);
        device->bbox.BR.y = toDevice(std::max(layout.boxTop, layout.boxBottom), layout.windowOriginY);
        int width = layout.width, height = layout.height;
        fitWithin(maxSide, width, height);
        device->width = static_cast<unsigned>(width);
        device->height = static_cast<unsigned>(height);
    } else {
        // Without a placeable header nothing says how large the picture is: take the extent of
        // what it draws, sized by libwmf's own estimate at 96 dpi.
        unsigned width = 0, height = 0;
        if (wmf_display_size(api, &width, &height, kPixelsPerInch, kPixelsPerInch) != wmf_E_None)
            return failed(api->err);
        if (!sizeWithinLimits(width, height) || !(drawing.BR.x > drawing.TL.x) || !(drawing.BR.y > drawing.TL.y))
            return Rendered::NotValid;
        int fittedWidth = static_cast<int>(width), fittedHeight = static_cast<int>(height);
        fitWithin(maxSide, fittedWidth, fittedHeight);
        device->bbox = drawing;
        device->width = static_cast<unsigned>(fittedWidth);
        device->height = static_cast<unsigned>(fittedHeight);
    }

    wmfD_Rect played{};
    if (wmf_play(api, 0, &played) != wmf_E_None || device->gd_image == nullptr)
        return failed(api->err);
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (pixels == nullptr)
        return Rendered::NotValid;
    out.width = static_cast<int>(device->width);
    out.height = static_cast<int>(device->height);
    const std::size_t count = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    out.pixels.resize(count);
    // gd's true-colour pixels carry a 7-bit transparency on top; the page is opaque white.
    std::transform(pixels, pixels + count, out.pixels.begin(),
                   [](int p) { return 0xff000000u | (static_cast<std::uint32_t>(p) & 0xffffffu); });
    return Rendered::Drawn;
}

}  // namespace morvel::picture
