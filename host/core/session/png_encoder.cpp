/*
 * Encodes a BGRA picture in memory to PNG bytes with libpng, and writes byte buffers to files.
 * encodePng() checks the size, points a row table into the caller's pixels and lets runPng() drive
 * libpng, whose callbacks append the output to the job and keep the error message. writeFile()
 * does not depend on the encoder and uses plain POSIX calls.
 */
#include "host/core/session/png_encoder.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillmar::core::session {
namespace {

using vorn_common::Error;
using vorn_common::ErrorKind;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp; the message is kept for the answer.
void onError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Lives in the caller of runPng(), so its vectors and text are destroyed normally after a longjmp,
// which runs no destructors itself.
struct PngJob {
    png_uint_32 width = 0, height = 0;
    std::vector<png_bytep> rows;
    std::vector<uint8_t> out;
    std::string message;
};

// The part that libpng may leave by longjmp: it changes nothing but `job` after the setjmp.
bool runPng(PngJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.message, &onError, &onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns 0 at first and nonzero when onError() jumps back, so this branch frees both
    // structs for a failure in the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job.out, &appendBytes, &flushNothing);
    png_set_IHDR(png, info, job.width, job.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // The rows are BGRA while the file holds RGBA; libpng swaps the bytes in its own row buffer,
    // so the caller's const pixels stay unchanged.
    png_set_bgr(png);
    png_write_image(png, job.rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

vorn_common::Result<std::vector<uint8_t>> encodePng(const std::vector<uint8_t>& bgra, int64_t width, int64_t height) {
    // The limits are tested before the product, which then fits: the largest sides give just under
    // 2^64 bytes. A 2 x 3 picture needs 24 bytes, and a longer buffer is accepted.
    if (width < 1 || height < 1 || width > 0x7fffffff || height > 0x7fffffff ||
        uint64_t(width) * uint64_t(height) * 4u > bgra.size())
        return Error{ErrorKind::InvalidInput, "the picture is smaller than its size"};
    PngJob job;
    job.width = png_uint_32(width);
    job.height = png_uint_32(height);
    job.rows.resize(size_t(height));
    for (size_t y = 0; y < job.rows.size(); ++y)
        job.rows[y] = const_cast<png_bytep>(bgra.data() + y * size_t(width) * 4u);
    if (!runPng(job)) return Error{ErrorKind::Other, "cannot encode the PNG: " + job.message};
    return std::move(job.out);
}

vorn_common::Status writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, unsigned mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return Error{ErrorKind::Other, "cannot write " + path.string() + ": " + std::strerror(errno)};
    const uint8_t* data = bytes.data();
    size_t left = bytes.size();
    // write() may take only part of the bytes, so the loop moves on by what it took. An empty
    // vector skips the loop and leaves an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // close() may change errno, so the reason for the failed write is saved first.
            int error = errno;
            ::close(fd);
            return Error{ErrorKind::Other, "cannot write " + path.string() + ": " + std::strerror(error)};
        }
        data += n;
        left -= size_t(n);
    }
    // close() can report a write error that the system found late, so its result counts too.
    if (::close(fd) != 0) return Error{ErrorKind::Other, "cannot write " + path.string() + ": " + std::strerror(errno)};
    return {};
}

}  // namespace quillmar::core::session
