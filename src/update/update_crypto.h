#pragma once
// The cryptography of the self-update: canonical standard base64, SHA-256 and Ed25519
// signature checks (OpenSSL 3 underneath; no OpenSSL type leaves the .cpp).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix {

// The bytes of a standard base64 text (padded, no white space) that encodes them back to
// exactly the same text; nothing for any other text.
std::optional<std::string> decodeCanonicalBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

using Sha256Digest = std::array<uint8_t, 32>;

// Incremental SHA-256.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, size_t size);
    Sha256Digest finish();

  private:
    void* context_;
};

std::string hexDigest(const Sha256Digest& digest);  // lower case, two digits per byte
std::string sha256Hex(std::string_view bytes);
// The file read in blocks of 1 MiB; the error text names what failed.
std::expected<std::string, std::string> sha256HexOfFile(const std::filesystem::path& path);

// A raw 32-byte Ed25519 public key.
using Ed25519PublicKey = std::array<uint8_t, 32>;

// True when the 64-byte signature verifies over the message with the key (RFC 8032).
bool verifyEd25519(const Ed25519PublicKey& key, std::string_view message, std::string_view signature);

}  // namespace tarnix
