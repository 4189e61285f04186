// Windows metafiles through libwmf's gd device (helper process only, see metafile_render.h).
// No Qt here: libwmf's headers define U8, U16 ... which Qt's headers use as names.
#include "pictures/decoder/metafile_render.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>

namespace morvel::picture {

namespace {

void writeUint32(std::string& b, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// libwmf reads each record into a buffer as large as the header's largest record, and reads
// up to the header's total size: make both what the records really are.
void mendHeader(std::string& b, const MetafileLayout& layout)
{
    const std::size_t header = layout.headerOffset;
    writeUint32(b, header + 6, static_cast<std::uint32_t>((layout.streamEnd - header) / 2));
    writeUint32(b, header + 12, layout.largestRecordWords);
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
        }
    }
    ~Player()
    {
        if (api_ != nullptr)
            wmf_api_destroy(api_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    wmfAPI* api() const { return api_; }

private:
    wmfAPI* api_ = nullptr;
};

}  // namespace

bool playWindowsMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out)
{
    bytes.resize(layout.streamEnd);
    mendHeader(bytes, layout);

    Player player;
    wmfAPI* api = player.api();
    if (api == nullptr)
        return false;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size())) != wmf_E_None)
        return false;
    wmfD_Rect drawing{};
    if (wmf_scan(api, 0, &drawing) != wmf_E_None)
        return false;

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
        device->width = static_cast<unsigned>(layout.width);
        device->height = static_cast<unsigned>(layout.height);
    } else {
        // Without a placeable header nothing says how large the picture is: take the extent of
        // what it draws, sized by libwmf's own estimate at 96 dpi.
        unsigned width = 0, height = 0;
        if (wmf_display_size(api, &width, &height, kPixelsPerInch, kPixelsPerInch) != wmf_E_None)
            return false;
        if (!sizeWithinLimits(width, height) || !(drawing.BR.x > drawing.TL.x) || !(drawing.BR.y > drawing.TL.y))
            return false;
        device->bbox = drawing;
        device->width = width;
        device->height = height;
    }

    wmfD_Rect played{};
    if (wmf_play(api, 0, &played) != wmf_E_None || device->gd_image == nullptr)
        return false;
    // The gd image stays allocated: the helper ends right after handing the pixels on.
    const int* pixels = wmf_gd_image_pixels(device->gd_image);
    if (pixels == nullptr)
        return false;
    out.width = static_cast<int>(device->width);
    out.height = static_cast<int>(device->height);
    const std::size_t count = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    out.pixels.resize(count);
    // gd's true-colour pixels carry a 7-bit transparency on top; the page is opaque white.
    std::transform(pixels, pixels + count, out.pixels.begin(),
                   [](int p) { return 0xff000000u | (static_cast<std::uint32_t>(p) & 0xffffffu); });
    return true;
}

}  // namespace morvel::picture
