/*
 * Converts between bytes and base64 text, hashes memory and files with SHA-256 and checks Ed25519
 * signatures. Both hash helpers feed one incremental hash object and turn its digest into
 * lower-case hex, so their results can be compared as plain text. Failures come back as values:
 * nothing for a bad text, an error text for a file that cannot be read, false for a signature that
 * does not verify.
 */
#include "update/update_crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tarnix {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

EVP_MD_CTX* md(void* context) {
    return static_cast<EVP_MD_CTX*>(context);
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The step through uint8_t matters where char is signed: a byte of 0x80 or more would
        // otherwise widen to a negative number and set the bits above the chunk's 24.
        uint32_t chunk = uint32_t(uint8_t(bytes[i])) << 16;
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        if (n > 1) chunk |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (n > 2) chunk |= uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(chunk >> 18) & 63];
        out += kAlphabet[(chunk >> 12) & 63];
        // A short last group is filled up with "=": the two bytes "Ma" make the chunk 0x4D6100,
        // whose sextets 19, 22 and 4 give "TWE=".
        out += n > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

// Decodes group by group, then encodes the result again and compares. "TWE=" and "TWF=" both
// decode to "Ma", but only the first is what the encoder writes, so the second is refused. An
// empty text is valid and gives empty bytes.
std::optional<std::string> decodeCanonicalBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; anywhere
            // else "=" falls through to sextet, which refuses it.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        const uint32_t chunk =
            uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out += char(chunk >> 16);
        if (padding < 2) out += char((chunk >> 8) & 0xff);
        if (padding < 1) out += char(chunk & 0xff);
    }
    // Non-zero trailing bits in the last character make a second spelling of the same bytes.
    if (encodeBase64(out) != text) return std::nullopt;
    return out;
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(md(context_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(md(context_));
}

void Sha256::update(const void* data, size_t size) {
    EVP_DigestUpdate(md(context_), data, size);
}

// Ends the hash: OpenSSL takes no further data on a context after the final step, and nothing here
// starts it anew, so each object serves for one digest.
Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(md(context_), digest.data(), &length);
    return digest;
}

std::string hexDigest(const Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hexDigest(hash.finish());
}

std::expected<std::string, std::string> sha256HexOfFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(path.string() + ": " + std::strerror(errno));
    Sha256 hash;
    std::vector<char> block(1 << 20);
    while (true) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so the reason of the failed read is kept before it.
            const int error = errno;
            ::close(fd);
            return std::unexpected(path.string() + ": " + std::strerror(error));
        }
        if (n == 0) break;
        hash.update(block.data(), size_t(n));
    }
    ::close(fd);
    return hexDigest(hash.finish());
}

bool verifyEd25519(const Ed25519PublicKey& key, std::string_view message, std::string_view signature) {
    if (signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; for the same reason the whole
    // message goes into one call below instead of being fed in pieces.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // OpenSSL reports errors with values other than 1, some of them negative, so the result must
    // be compared with 1 and not taken as a truth value.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace tarnix
