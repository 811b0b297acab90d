#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace embed {

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::string pixels; // width * height * 4 bytes, rows top to bottom, straight alpha
};

// Decodes a PNG of any colour type and depth to 8-bit RGBA. Returns an error text on failure.
std::optional<std::string> decode_png(const std::filesystem::path& file, RgbaImage& out);

} // namespace embed
