/*
 * Feeds a PNG held in memory through libpng and shrinks it on the way. Each row is decoded into
 * one reused buffer, sampled pixels are added to per-column sums, and an output row is written as
 * soon as its share of source rows has gone by. Errors jump back to the setjmp() in
 * DecodePngScaled(), where the half-made picture is dropped and null is returned.
 */
#include "largepng.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace standin {

namespace {

// The read position in the PNG's bytes. It only refers to the string, which must outlive the
// decoding.
struct Input {
    const std::string& bytes;
    size_t at;
};

void Read(png_structp png, png_bytep out, png_size_t length) {
    Input* input = static_cast<Input*>(png_get_io_ptr(png));
    // `at` never passes the end, so the subtraction can't wrap. png_error() does not return, so
    // the copy below is never reached with too few bytes.
    if (input->bytes.size() - input->at < length) png_error(png, "truncated");
    std::memcpy(out, input->bytes.data() + input->at, length);
    input->at += length;
}

void Quiet(png_structp, png_const_charp) {}

}  // namespace

GdkPixbuf* DecodePngScaled(const std::string& bytes, int maxSide) {
    // The signature is only looked at here: reading starts at byte 0, and libpng checks it again.
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    Input input{bytes, 0};
    // Volatile because it is set after setjmp() and read after a longjmp, when a plain local could
    // have lost its value.
    GdkPixbuf* volatile result = nullptr;
    // Locals that must survive a longjmp from libpng.
    std::vector<png_byte>* row = new std::vector<png_byte>();
    std::vector<guint32>* sums = new std::vector<guint32>();
    if (setjmp(png_jmpbuf(png))) {
        if (result) g_object_unref(result);
        result = nullptr;
    } else {
        png_set_read_fn(png, &input, Read);
        png_read_info(png, info);
        png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0)
            png_error(png, "interlaced");
        // These conversions bring every colour type and depth to 8-bit RGBA, which the four bytes
        // per pixel used below depend on.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        double scale = static_cast<double>(maxSide) / (width > height ? width : height);
        // Small pictures are never enlarged.
        if (scale > 1) scale = 1;
        int outW = static_cast<int>(width * scale), outH = static_cast<int>(height * scale);
        // A very thin picture would round to 0: 10000 by 5 at a limit of 500 gives a height of
        // 0.25, which becomes 1.
        outW = outW > 0 ? outW : 1;
        outH = outH > 0 ? outH : 1;
        result = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, outW, outH);
        if (!result) png_error(png, "no memory");
        row->resize(png_get_rowbytes(png, info));
        sums->assign(static_cast<size_t>(outW) * 5, 0);  // r, g, b, a, count per column
        guchar* pixels = gdk_pixbuf_get_pixels(result);
        int stride = gdk_pixbuf_get_rowstride(result);
        // About two samples per output pixel each way: every row must still be read, but the
        // work per row is bounded by the output's width.
        png_uint_32 xStep = width / (static_cast<png_uint_32>(outW) * 2) + 1;
        // For 2000 rows shrunk to 100 the step is 2000 / 200 + 1 = 11, so rows 0 and 11 feed
        // output row 0.
        png_uint_32 yStep = height / (static_cast<png_uint_32>(outH) * 2) + 1;
        int outRow = 0;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row->data(), nullptr);
            for (png_uint_32 x = 0; y % yStep == 0 && x < width; x += xStep) {
                // Multiplies in 64 bits, since x times outW can exceed 32. The quotient stays
                // below outW because x is below width.
                guint32* sum = &(*sums)[static_cast<size_t>(static_cast<unsigned long long>(x) * outW / width) * 5];
                for (int c = 0; c < 4; ++c) sum[c] += (*row)[x * 4 + c];
                sum[4]++;
            }
            // Counts the output rows finished by now. With 2000 rows to 100, y 19 gives 20 * 100 /
            // 2000 = 1, so row 0 is written; the last y gives outH, so no row is left unfilled.
            int target = static_cast<int>((static_cast<unsigned long long>(y) + 1) * outH / height);
            for (; outRow < target && outRow < outH; ++outRow) {
                guchar* out = pixels + outRow * stride;
                for (int x = 0; x < outW; ++x) {
                    guint32* sum = &(*sums)[static_cast<size_t>(x) * 5];
                    for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<guchar>(sum[4] ? sum[c] / sum[4] : 0);
                }
                std::fill(sums->begin(), sums->end(), 0);
            }
        }
    }
    // Success and failure both pass here. The caller owns the returned picture.
    delete row;
    delete sums;
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace standin
