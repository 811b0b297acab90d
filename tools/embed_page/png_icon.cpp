/*
 * Decodes a PNG file to 8-bit RGBA with libpng's simplified API. The header is read first, then
 * the format is set to RGBA, so PNG_IMAGE_SIZE sizes the buffer that finish_read fills with
 * tightly packed rows (stride 0).
 */
#include "png_icon.hpp"

#include <cstring>

#include <png.h>

namespace embed {

std::optional<std::string> decode_png(const std::filesystem::path& file, RgbaImage& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str()))
    return "cannot read " + file.string() + ": " + image.message;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.pixels.assign(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return "cannot decode " + file.string() + ": " + message;
  }
  return std::nullopt;
}

} // namespace embed
