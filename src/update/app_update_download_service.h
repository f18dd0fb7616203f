#pragma once
// The download of an update archive into a private folder (a new UUID below
// "com.tarnix.update-download" in the temporary directory), with whole-percent progress on
// the main thread and cancellation. The caller owns the folder once the file is returned;
// on every failure of the download itself the folder is removed here. Main thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/task.h"
#include "settings/neighbours/update_checking.h"
#include "update/app_update_installation_error.h"
#include "update/app_update_policy_client.h"

class QNetworkAccessManager;
class QNetworkReply;
class QFile;

namespace tarnix {

using DownloadResult = std::expected<std::filesystem::path, AppUpdateInstallationError>;
// A fraction in steps of 0.01, or nothing while the total size is unknown.
using DownloadProgressHandler = std::function<void(std::optional<double>)>;

class AppUpdateDownloading {
  public:
    virtual ~AppUpdateDownloading() = default;
    virtual platform::Task<DownloadResult> download(AppUpdateRelease release,
                                                    DownloadProgressHandler progress) = 0;
    virtual void cancel() = 0;
};

// The whole percentage of a download: bytes x 100 / total in integer arithmetic, capped at
// 100; -1 for an unknown total.
int downloadPercent(int64_t bytesWritten, int64_t totalBytes);

// The digest must be 64 hexadecimal digits (either case) before the file is read.
std::expected<void, AppUpdateInstallationError> verifyUpdateChecksum(const std::filesystem::path& file,
                                                                     const std::string& expectedSHA256);

class AppUpdateDownloadService final : public AppUpdateDownloading {
  public:
    explicit AppUpdateDownloadService(UpdateTransport transport, std::filesystem::path temporaryRoot);
    ~AppUpdateDownloadService() override;

    platform::Task<DownloadResult> download(AppUpdateRelease release,
                                            DownloadProgressHandler progress) override;
    void cancel() override;

    static constexpr int64_t kMaxDownloadBytes = 2ll << 30;

  private:
    struct Running;
    void start(const AppUpdateRelease& release, std::function<void(DownloadResult)> done);
    void attach(QNetworkReply* reply, int redirectsLeft);
    void onFinished(QNetworkReply* reply, int redirectsLeft);
    void finish(DownloadResult result);

    UpdateTransport transport_;
    std::filesystem::path temporaryRoot_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<Running> running_;
};

}  // namespace tarnix
