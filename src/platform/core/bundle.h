#pragma once
// The application bundle: its information dictionary (version, build number and identifier,
// generated at build time from CMake) and its resources (help documents and images, icons,
// sounds), compiled into the binary with Qt's resource system from the source folder
// resources/, so the program runs from the build tree and from an install alike.
//
// Bundle::main() is the application's own bundle, its resources under ":/" (a file
// resources/Help/x.png is ":/Help/x.png"). Other bundles over a folder and an information
// dictionary of their own stand in for it in tests.

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarnix::platform {

class Bundle {
  public:
    // Information keys of the dictionary.
    static constexpr const char* kShortVersionKey = "TarnixVersion";
    static constexpr const char* kVersionKey = "TarnixBuildNumber";
    static constexpr const char* kIdentifierKey = "TarnixIdentifier";
    // Build settings of the about and donation pages: the support e-mail address and the name
    // a donor enters when a payment service asks for one.
    static constexpr const char* kContactEmailAddressKey = "TarnixContactEmailAddress";
    static constexpr const char* kDonationRecipientNameKey = "TarnixDonationRecipientName";

    // The application's bundle.
    static const Bundle& main();

    // A bundle whose resources are the files below resourceRoot (a folder or ":/...").
    Bundle(std::map<std::string, std::string> info, QString resourceRoot);

    // The value under an information key, if any.
    std::optional<std::string> infoValue(std::string_view key) const;
    const std::map<std::string, std::string>& info() const { return info_; }
    // The version ("0.1.0"), the build number ("1") and the identifier ("com.tarnix.app");
    // empty when the dictionary lacks them.
    std::string version() const;
    std::string build() const;
    std::string identifier() const;

    // The path of the resource "name.extension" (extension with or without its dot; empty
    // when name already carries it). Given a subdirectory ("Help/zh-Hans") only that folder
    // is searched; without one, the top folder first and then every folder below it, in
    // name order. Nothing when it is missing or the name tries to leave the resources.
    std::optional<QString> resourcePath(std::string_view name, std::string_view extension,
                                        std::string_view subdirectory = {}) const;
    // The resource's bytes, or nothing when it is missing or unreadable.
    std::optional<QByteArray> resourceData(std::string_view name, std::string_view extension,
                                           std::string_view subdirectory = {}) const;

  private:
    std::map<std::string, std::string> info_;
    QString resourceRoot_;
};

}  // namespace tarnix::platform
