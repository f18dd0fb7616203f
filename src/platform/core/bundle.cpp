#include "platform/core/bundle.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

// The compiled-in resources live in an object library of their own; this registers them
// with the resource system even when nothing else references that object file.
static void initializeCompiledResources() {
    Q_INIT_RESOURCE(tarnix_resources);
}

namespace tarnix::platform {

namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A name or relative folder that stays inside the resources: no absolute path, no "..",
// no empty or "." components.
bool isSafeRelativePath(const QString& path, bool allowSlashes) {
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0)))
        return false;
    if (!allowSlashes && path.contains(u'/')) return false;
    const auto parts = path.split(u'/');
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString& part) { return part.isEmpty() || part == u"." || part == u".."; });
}

bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

}  // namespace

const Bundle& Bundle::main() {
    static const Bundle bundle = [] {
        initializeCompiledResources();
        return Bundle({{kShortVersionKey, TARNIX_VERSION},
                       {kVersionKey, TARNIX_BUILD_NUMBER},
                       {kIdentifierKey, TARNIX_BUNDLE_IDENTIFIER},
                       {kContactEmailAddressKey, TARNIX_CONTACT_EMAIL_ADDRESS},
                       {kDonationRecipientNameKey, TARNIX_DONATION_RECIPIENT_NAME}},
                      QStringLiteral(":/"));
    }();
    return bundle;
}

Bundle::Bundle(std::map<std::string, std::string> info, QString resourceRoot)
    : info_(std::move(info)), resourceRoot_(std::move(resourceRoot)) {
    if (!resourceRoot_.endsWith(u'/')) resourceRoot_ += u'/';
}

std::optional<std::string> Bundle::infoValue(std::string_view key) const {
    auto it = info_.find(std::string(key));
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::string Bundle::version() const {
    return infoValue(kShortVersionKey).value_or("");
}
std::string Bundle::build() const {
    return infoValue(kVersionKey).value_or("");
}
std::string Bundle::identifier() const {
    return infoValue(kIdentifierKey).value_or("");
}

std::optional<QString> Bundle::resourcePath(std::string_view name, std::string_view extension,
                                            std::string_view subdirectory) const {
    QString fileName = toQString(name);
    QString ext = toQString(extension);
    if (ext.startsWith(u'.')) ext.remove(0, 1);
    if (!ext.isEmpty()) fileName += u'.' + ext;
    if (!isSafeRelativePath(fileName, false)) return std::nullopt;

    if (!subdirectory.empty()) {
        const QString folder = toQString(subdirectory);
        QString trimmedFolder = folder.endsWith(u'/') ? folder.chopped(1) : folder;
        if (!isSafeRelativePath(trimmedFolder, true)) return std::nullopt;
        const QString path = resourceRoot_ + trimmedFolder + u'/' + fileName;
        return isFile(path) ? std::optional(path) : std::nullopt;
    }

    if (const QString top = resourceRoot_ + fileName; isFile(top)) return top;
    QStringList matches;
    // Compared by name rather than with a name filter, where * ? [ would be wildcards.
    QDirIterator it(resourceRoot_, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own compiled-in files share the ":/" tree; they are not ours to find.
        if (path.startsWith(QStringLiteral(":/qt-project.org/"))) continue;
        if (it.fileName() == fileName) matches.push_back(path);
    }
    if (matches.isEmpty()) return std::nullopt;
    // Name order, so the answer does not depend on the order the folder lists its files.
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

std::optional<QByteArray> Bundle::resourceData(std::string_view name, std::string_view extension,
                                               std::string_view subdirectory) const {
    auto path = resourcePath(name, extension, subdirectory);
    if (!path) return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

}  // namespace tarnix::platform
