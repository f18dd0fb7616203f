#include "platform/ui/workspace.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarnix::platform {

namespace {

QUrl parse(std::string_view address) {
    return QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
}

}  // namespace

bool isOpenableWebAddress(std::string_view address) {
    const QUrl url = parse(address);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

// Addresses can come from settings or documents: anything but a web page (file:, a custom
// scheme handler) would hand outside text to another program.
bool openURL(std::string_view address) {
    if (!isOpenableWebAddress(address)) return false;
    return QDesktopServices::openUrl(parse(address));
}

}  // namespace tarnix::platform
