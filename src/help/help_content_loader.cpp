/*
 * Reads help documents and images from the bundle, trying a list of candidates in order of
 * preference. The document search ends at the first resource found, whether or not it can be read
 * and decoded. The image search goes on past a file that does not load.
 */
#include "help/help_content_loader.h"

#include <QFile>
#include <vector>

namespace tarnix {

namespace {

std::vector<std::string_view> documentNames(AppLanguage language) {
    if (language == AppLanguage::english) return {"en", "zh-Hans"};
    return {"zh-Hans"};
}

std::vector<std::string_view> imageFolders(AppLanguage language) {
    if (language == AppLanguage::english) return {"Help/Images/en", "Help/Images/zh-Hans"};
    return {"Help/Images/zh-Hans"};
}

}  // namespace

std::expected<HelpDocument, HelpContentError> HelpContentLoader::loadDocument(AppLanguage language) {
    for (std::string_view name : documentNames(language)) {
        const auto path = bundle_.resourcePath(name, "json", "Help");
        if (!path) continue;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(HelpContentError{HelpContentErrorCode::readFailed, path->toStdString()});
        const QByteArray bytes = file.readAll();
        // readAll returns what it has when reading breaks off, so only the error state tells a
        // damaged read from a short file.
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(HelpContentError{HelpContentErrorCode::readFailed, path->toStdString()});
        return decodeHelpDocument(std::span<const char>(bytes.constData(), size_t(bytes.size())));
    }
    // Both name lists end with this document, so its absence is what ends either search.
    return std::unexpected(HelpContentError{HelpContentErrorCode::missingResource, "Help/zh-Hans.json"});
}

std::optional<QImage> HelpContentLoader::loadImage(std::string_view name, AppLanguage language) {
    // Checked before the name becomes part of a resource path.
    if (!isValidHelpImageName(name)) return std::nullopt;
    for (std::string_view folder : imageFolders(language)) {
        const auto path = bundle_.resourcePath(name, "png", folder);
        if (!path) continue;
        QImage image(*path, "PNG");
        if (!image.isNull()) return image;
    }
    return std::nullopt;
}

}  // namespace tarnix
