/*
 * Draws an SVG icon into a square bitmap of premultiplied RGBA bytes and can encode such a bitmap
 * as PNG. image() checks the side and the text, parses with librsvg, finds the document's size,
 * centres it through placement() and copies cairo's pixels out; png() makes the reverse copy and
 * lets cairo do the encoding. Failures come back as nothing, and the smart pointers release the
 * library objects on each early return.
 */
#include "LauncherIconRasterizer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>
#include <memory>

#include "Model/WidgetLauncherLayout.h"

namespace qel::widgets {

namespace {

// cairo's own limit on an image surface's side.
constexpr std::int64_t kMaxSurfaceSide = 32767;

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct HandleFree {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;
using Handle = std::unique_ptr<RsvgHandle, HandleFree>;

// The document's size in pixels: its width and height in absolute units, else its viewBox.
std::optional<std::pair<double, double>> documentSize(RsvgHandle* handle) {
    double width = 0;
    double height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return std::pair{width, height};
    gboolean hasWidth = FALSE;
    gboolean hasHeight = FALSE;
    gboolean hasViewBox = FALSE;
    RsvgLength w{};
    RsvgLength h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    // An icon with a viewBox of 0 0 24 24 and no absolute width or height is measured as 24 by 24.
    if (hasViewBox) return std::pair{viewBox.width, viewBox.height};
    return std::nullopt;
}

}  // namespace

// The smaller ratio wins so that the drawing fits both ways: 48 by 24 in 96 pixels scales by 2 to
// 96 by 48, placed at x 0 and y 24. Both sizes must be above zero because they divide; image()
// checks that first.
IconPlacement LauncherIconRasterizer::placement(double width, double height, std::int64_t pixels) {
    const double side = static_cast<double>(pixels);
    const double scale = std::min(side / width, side / height);
    const double drawnWidth = width * scale;
    const double drawnHeight = height * scale;
    return {(side - drawnWidth) / 2, (side - drawnHeight) / 2, drawnWidth, drawnHeight};
}

std::optional<LauncherBitmap> LauncherIconRasterizer::image(std::string_view svg, std::int64_t pixels) {
    // The upper bound also lets the side be cast to int below without loss.
    if (pixels <= 0 || pixels > kMaxSurfaceSide) return std::nullopt;
    if (!WidgetLauncherIcon::accepts(svg)) return std::nullopt;

    // No base file: librsvg then refuses every reference that would need one to resolve.
    GError* error = nullptr;
    Handle handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (error != nullptr) g_error_free(error);
    if (!handle) return std::nullopt;
    const auto size = documentSize(handle.get());
    // The negated comparison refuses NaN along with zero and negative sizes.
    if (!size || !(size->first > 0) || !(size->second > 0)) return std::nullopt;

    const int side = static_cast<int>(pixels);
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    // cairo returns an error object rather than null on failure, so the status is what must be
    // checked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    Context cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

    const IconPlacement at = placement(size->first, size->second, pixels);
    const RsvgRectangle viewport{at.x, at.y, at.width, at.height};
    error = nullptr;
    const gboolean drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
    if (error != nullptr) g_error_free(error);
    if (!drawn) return std::nullopt;
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(surface.get());

    // cairo keeps native-endian 32-bit ARGB words; the bitmap is RGBA bytes, both premultiplied.
    LauncherBitmap out{pixels, std::vector<unsigned char>(static_cast<std::size_t>(side) * side * 4)};
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Rows in cairo's buffer are stride bytes apart, which may be more than side * 4, while the
    // output is packed.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
            unsigned char* px = &out.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
            // Shifting the word's value works on either byte order: 0x80402010 gives red 0x40,
            // green 0x20, blue 0x10 and alpha 0x80.
            px[0] = static_cast<unsigned char>(word >> 16);
            px[1] = static_cast<unsigned char>(word >> 8);
            px[2] = static_cast<unsigned char>(word);
            px[3] = static_cast<unsigned char>(word >> 24);
        }
    }
    return out;
}

std::optional<std::string> LauncherIconRasterizer::png(const LauncherBitmap& bitmap) {
    if (bitmap.pixels <= 0 || bitmap.pixels > kMaxSurfaceSide) return std::nullopt;
    const int side = static_cast<int>(bitmap.pixels);
    // The loops index by side, so the length must match exactly: 2 pixels a side needs 16 bytes.
    if (bitmap.rgba.size() != static_cast<std::size_t>(side) * side * 4) return std::nullopt;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const unsigned char* px = &bitmap.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
            // Packs the channels back the way image() took them apart: bytes 0x40, 0x20, 0x10,
            // 0x80 give 0x80402010.
            const std::uint32_t word = std::uint32_t{px[3]} << 24 | std::uint32_t{px[0]} << 16 |
                                       std::uint32_t{px[1]} << 8 | std::uint32_t{px[2]};
            std::memcpy(data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    // cairo must be told that the pixels were changed directly, or it may go on using what it held
    // before.
    cairo_surface_mark_dirty(surface.get());
    std::string bytes;
    // cairo hands over the PNG in pieces. A lambda without captures converts to its C callback
    // type, so the string travels through closure.
    const auto append = [](void* closure, const unsigned char* chunk, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(chunk), length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface.get(), append, &bytes) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return bytes;
}

}  // namespace qel::widgets
