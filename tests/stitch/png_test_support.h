#pragma once
// Reading PNG files back in tests: libpng as the reference decoder, and a raw chunk walk for
// checking the container itself.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tarnix::stitch::testing {

struct DecodedPNG {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, top row first
};

inline std::optional<DecodedPNG> decodeWithLibpng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    DecodedPNG out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
    return out;
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

inline std::vector<Chunk> readChunks(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                          uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        Chunk c{std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8), {}};
        c.data.assign(bytes.begin() + long(at) + 8, bytes.begin() + long(at + 8 + length));
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    return chunks;
}

// The filtered scanlines (filter type byte first) of a PNG written by the streaming writer.
inline std::vector<uint8_t> inflateImageData(const std::vector<Chunk>& chunks, size_t expected) {
    std::vector<uint8_t> compressed;
    for (const Chunk& c : chunks) {
        if (c.type == "IDAT") compressed.insert(compressed.end(), c.data.begin(), c.data.end());
    }
    std::vector<uint8_t> raw(expected);
    uLongf length = uLongf(expected);
    if (uncompress(raw.data(), &length, compressed.data(), uLong(compressed.size())) != Z_OK) raw.clear();
    return raw;
}

}  // namespace tarnix::stitch::testing
