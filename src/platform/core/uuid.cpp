/*
 * Fills, reads, prints and hashes 16-byte identifiers; parsing and printing use the same hyphen
 * layout, so accepted text prints back unchanged apart from letter case.
 */
#include "platform/core/uuid.h"

#include <QRandomGenerator>

namespace tarnix::platform {

namespace {

std::string format(const Uuid& uuid, const char* digits) {
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < uuid.bytes.size(); ++i) {
        // Bytes 4, 6, 8 and 10 start the groups after text positions 8, 13, 18 and 23, where
        // parse() demands a hyphen.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[uuid.bytes[i] >> 4]);
        text.push_back(digits[uuid.bytes[i] & 0xF]);
    }
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Uuid Uuid::random() {
    Uuid uuid;
    // The system generator reads the kernel's entropy source.
    QRandomGenerator::system()->generate(uuid.bytes.begin(), uuid.bytes.end());
    uuid.bytes[6] = uint8_t((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = uint8_t((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

// Version and variant bits are not checked, so any 32 hex digits with hyphens in place are
// accepted, even all zeros.
std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Reading i + 1 stays in range: each group has an even digit count, so the last pair
        // starts at 34.
        int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[byte++] = uint8_t(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::uppercaseString() const {
    return format(*this, "0123456789ABCDEF");
}

std::string Uuid::lowercaseString() const {
    return format(*this, "0123456789abcdef");
}

}  // namespace tarnix::platform

size_t std::hash<tarnix::platform::Uuid>::operator()(const tarnix::platform::Uuid& u) const noexcept {
    // FNV-1a over the 16 bytes.
    uint64_t h = 1469598103934665603ULL;
    for (uint8_t b : u.bytes) {
        h = (h ^ b) * 1099511628211ULL;
    }
    // Where size_t has 32 bits, only the low half of the hash is kept.
    return size_t(h);
}
