// A window's picture as the headless display drew it, read back from a screenshot: for the
// tests that compare what a window shows.
#pragma once

#include "platform/interface/BWindow.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <cairo.h>

#include <string>
#include <vector>

// A window's picture, read back from a screenshot; empty (width 0) when none could be taken.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32> pixels;
    uint32 At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xffffff; }
};

inline Picture take_picture(BWindow* window, const std::string& path)
{
    Picture picture;
    if (platform::headless::WriteScreenshot(window, path.c_str()) != B_OK)
        return picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < picture.height; y++) {
            const auto* row = reinterpret_cast<const uint32*>(data + size_t(y) * size_t(stride));
            picture.pixels.insert(picture.pixels.end(), row, row + picture.width);
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}
