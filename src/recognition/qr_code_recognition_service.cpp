/*
 * Asks the barcode detector for QR codes, reduces its observations to payload and box, and picks
 * one. A missing detector and a failed detection both end as `requestFailed`, while a successful
 * detection without a usable code gives an empty optional.
 */
#include "recognition/qr_code_recognition_service.h"

#include <algorithm>

#include "platform/core/text.h"

namespace tarnix {

namespace {

std::vector<QRCodeCandidate> qrCodeCandidates(const std::vector<BarcodeObservation>& observations) {
    std::vector<QRCodeCandidate> candidates;
    for (const auto& observation : observations) {
        // The payload is optional and dereferenced below, so observations without one must be
        // skipped here.
        if (observation.symbology != BarcodeSymbology::qr || !observation.payload) continue;
        candidates.push_back({*observation.payload, observation.boundingBox});
    }
    return candidates;
}

double area(const platform::Rect& box) {
    return box.width() * box.height();
}

// Squared distance orders boxes as the true distance would; a midpoint at (0.8, 0.5) gives 0.09.
double squaredDistanceToCentre(const platform::Rect& box) {
    const double dx = box.midX() - 0.5, dy = box.midY() - 0.5;
    return dx * dx + dy * dy;
}

}  // namespace

QRCodeRecognitionService::QRCodeRecognitionService(std::shared_ptr<BarcodeDetector> detector)
    : detector_(std::move(detector)) {}

std::expected<std::optional<QRCodeCandidate>, QRCodeRecognitionError>
QRCodeRecognitionService::recognizeQRCode(const platform::Image& image) {
    if (!detector_) return std::unexpected(QRCodeRecognitionError::requestFailed);
    auto observations = detector_->detect(image, BarcodeSymbology::qr);
    if (!observations) return std::unexpected(QRCodeRecognitionError::requestFailed);
    return preferredQRCodeCandidate(qrCodeCandidates(*observations));
}

std::optional<QRCodeCandidate> preferredQRCodeCandidate(std::vector<QRCodeCandidate> candidates) {
    std::vector<QRCodeCandidate> kept;
    for (auto& candidate : candidates) {
        // Trimming comes before the empty test, so a payload of whitespace alone is dropped too.
        candidate.payload = platform::trimmed(candidate.payload);
        if (!candidate.payload.empty()) kept.push_back(std::move(candidate));
    }
    // The sort must be stable to keep the detector's order on full ties. Areas are compared
    // exactly, since a tolerance would break the strict ordering that sorting requires.
    std::stable_sort(kept.begin(), kept.end(), [](const QRCodeCandidate& a, const QRCodeCandidate& b) {
        const double areaA = area(a.boundingBox), areaB = area(b.boundingBox);
        if (areaA != areaB) return areaA > areaB;
        return squaredDistanceToCentre(a.boundingBox) < squaredDistanceToCentre(b.boundingBox);
    });
    if (kept.empty()) return std::nullopt;
    return kept.front();
}

}  // namespace tarnix
