/*
 * Downloads one update archive at a time over Qt's network stack into a file in a folder of its
 * own. A download runs from download through start and attach to onFinished, which either attaches
 * a new reply for an accepted redirect or hands the outcome to finish. The members share the
 * running_ record, which exists from start until finish and marks the service as busy. Errors
 * noticed midway are stored in that record before the reply is aborted, so that onFinished can
 * report them. The checksum test is a separate function that download does not call.
 */
#include "update/app_update_download_service.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cctype>

#include "platform/core/uuid.h"
#include "update/update_crypto.h"

namespace tarnix {

namespace {

using Kind = AppUpdateInstallationError::Kind;
// Qt applies this as an inactivity limit: a slow transfer may last longer as long as bytes keep
// arriving.
constexpr int kDownloadTimeoutMs = 60'000;
constexpr int kMaxRedirects = 10;
// The name is fixed, so nothing from the download URL ends up in the local path.
constexpr const char* kDownloadFileName = "update.tar";

}  // namespace

// State of the one active download. It survives redirects: the reply is replaced while the file,
// handler and last reported percentage carry over.
struct AppUpdateDownloadService::Running {
    std::function<void(DownloadResult)> done;
    DownloadProgressHandler progress;
    std::filesystem::path directory;
    std::unique_ptr<QFile> file;
    QNetworkReply* reply = nullptr;
    std::optional<int> lastReportedProgress;
    // Set before an abort; onFinished prefers it to whatever status or error the aborted reply
    // shows.
    std::optional<AppUpdateInstallationError> failure;
};

// 29 of 100 bytes gives 29, where 0.29 * 100 in doubles truncates to 28. The product is formed in
// 128 bits because bytes * 100 could overflow int64_t, and a negative count is treated as 0.
int downloadPercent(int64_t bytesWritten, int64_t totalBytes) {
    if (totalBytes < 1) return -1;
    if (bytesWritten >= totalBytes) return 100;
    // Integer arithmetic: a float quotient times 100 can land just below the true value.
    return int(static_cast<__int128>(std::max<int64_t>(bytesWritten, 0)) * 100 / totalBytes);
}

std::expected<void, AppUpdateInstallationError> verifyUpdateChecksum(const std::filesystem::path& file,
                                                                     const std::string& expectedSHA256) {
    std::string expected = expectedSHA256;
    // Lowercased because the digests are compared below as plain strings.
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (expected.size() != 64 ||
        !std::all_of(expected.begin(), expected.end(), [](char c) { return std::isxdigit(c); }))
        return std::unexpected(AppUpdateInstallationError::of(Kind::invalidDownload));
    auto digest = sha256HexOfFile(file);
    // A file that cannot be hashed is reported with the hashing error's own text, which keeps it
    // distinct from a mismatch.
    if (!digest) return std::unexpected(AppUpdateInstallationError::failed(digest.error()));
    if (*digest != expected) return std::unexpected(AppUpdateInstallationError::of(Kind::checksumMismatch));
    return {};
}

AppUpdateDownloadService::AppUpdateDownloadService(UpdateTransport transport,
                                                   std::filesystem::path temporaryRoot)
    : transport_(std::move(transport)),
      temporaryRoot_(std::move(temporaryRoot)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

// Cancelling here lets a download still in progress complete with the cancelled error while the
// members it uses are alive.
AppUpdateDownloadService::~AppUpdateDownloadService() {
    cancel();
}

// The arguments are taken by value so they live in the coroutine frame while it is suspended.
platform::Task<DownloadResult> AppUpdateDownloadService::download(AppUpdateRelease release,
                                                                  DownloadProgressHandler progress) {
    if (!isValidUpdateDownloadURL(release.downloadURL, transport_.endpoint))
        co_return std::unexpected(AppUpdateInstallationError::of(Kind::invalidDownload));
    // A second call during a download is refused and leaves the first one undisturbed.
    if (running_) co_return std::unexpected(AppUpdateInstallationError::of(Kind::invalidDownload));
    // The handler is stored after start because start creates the record. When the folder or file
    // could not be created, done has already been called and there is no record to store it in.
    auto begin = [this, &release, &progress](std::function<void(DownloadResult)> done) {
        start(release, std::move(done));
        if (running_) running_->progress = progress;
    };
    co_return co_await platform::withCompletion<DownloadResult>(begin);
}

void AppUpdateDownloadService::start(const AppUpdateRelease& release,
                                     std::function<void(DownloadResult)> done) {
    const auto directory =
        temporaryRoot_ / "com.tarnix.update-download" / platform::Uuid::random().uppercaseString();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    auto file = std::make_unique<QFile>(QString::fromStdString((directory / kDownloadFileName).string()));
    // NewOnly makes the open fail if the file already exists, so an existing file is never
    // overwritten.
    if (error || !file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        std::filesystem::remove_all(directory, error);
        done(std::unexpected(AppUpdateInstallationError::failed("Unable to create the download folder.")));
        return;
    }
    // The record must be complete before attach, which writes the reply into it.
    running_ = std::make_unique<Running>();
    running_->done = std::move(done);
    running_->directory = directory;
    running_->file = std::move(file);
    QNetworkRequest request(QUrl(QString::fromStdString(release.downloadURL), QUrl::StrictMode));
    transport_.prepare(request);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kDownloadTimeoutMs);
    request.setRawHeader("Accept", "application/octet-stream");
    attach(network_->get(request), kMaxRedirects);
}

// Wires one reply to the record; called once for the first request and again for each followed
// redirect. The handlers compare the reply with the current one, so late signals from a replaced
// reply, or after finish, do nothing.
void AppUpdateDownloadService::attach(QNetworkReply* reply, int redirectsLeft) {
    running_->reply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] {
        if (!running_ || running_->reply != reply) return;
        // The body of a redirect or error answer must not reach the archive file.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
        const QByteArray bytes = reply->readAll();
        // A file of exactly kMaxDownloadBytes (2 GiB) still passes; one byte more fails. A short
        // write, such as on a full disk, ends the download the same way.
        if (running_->file->size() + bytes.size() > kMaxDownloadBytes ||
            running_->file->write(bytes) != bytes.size()) {
            // The failure has to be stored before abort, which leads to onFinished. The record may
            // be gone when abort returns, so nothing may use it afterwards.
            running_->failure = AppUpdateInstallationError::of(Kind::invalidDownload);
            reply->abort();
        }
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
            if (!running_ || running_->reply != reply) return;
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
            const int percent = downloadPercent(received, total);
            // Reports only changes: of 1,000,000 and 1,500,000 bytes out of 100,000,000, both 1
            // percent, just the first calls the handler. An unknown total gives -1, passed on once
            // as an empty value.
            if (running_->lastReportedProgress == percent) return;
            running_->lastReportedProgress = percent;
            if (running_->progress)
                running_->progress(percent < 0 ? std::nullopt : std::optional<double>(percent / 100.0));
        });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, redirectsLeft] { onFinished(reply, redirectsLeft); });
}

void AppUpdateDownloadService::onFinished(QNetworkReply* reply, int redirectsLeft) {
    // Deletion is deferred because this runs inside a signal of the reply itself.
    reply->deleteLater();
    if (!running_ || running_->reply != reply) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (running_->failure) return finish(std::unexpected(*running_->failure));
    // A redirect that is refused, or that arrives with none left, falls through to the status
    // check below and ends as invalidDownload.
    if (status >= 300 && status <= 399 && redirectsLeft > 0) {
        // Resolving against the current address makes a relative Location work.
        const QUrl target = reply->url().resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
        if (serviceRedirectRequest(target.toString(QUrl::FullyEncoded).toStdString(), status,
                                   transport_.endpoint)) {
            QNetworkRequest request(target);
            transport_.prepare(request);
            request.setTransferTimeout(kDownloadTimeoutMs);
            request.setRawHeader("Accept", "application/octet-stream");
            return attach(network_->get(request), redirectsLeft - 1);
        }
    }
    // Status 0 means no HTTP answer arrived, so Qt's error text is the useful message.
    if (status == 0)
        return finish(
            std::unexpected(AppUpdateInstallationError::failed(reply->errorString().toStdString())));
    // The error is checked even with status 200, since a connection can break after the headers
    // and leave a truncated file.
    if (status != 200 || reply->error() != QNetworkReply::NoError)
        return finish(std::unexpected(AppUpdateInstallationError::of(Kind::invalidDownload)));
    // Bytes may remain that no readyRead delivered. The flush matters because QFile buffers
    // writes, and a disk error may show only then.
    const QByteArray rest = reply->readAll();
    if (running_->file->write(rest) != rest.size() || !running_->file->flush())
        return finish(std::unexpected(AppUpdateInstallationError::of(Kind::invalidDownload)));
    finish(std::filesystem::path(running_->file->fileName().toStdString()));
}

// Ends the download exactly once. The record is moved out first, so the service is already free
// when done runs and may start another download. The file is closed before its folder is removed.
void AppUpdateDownloadService::finish(DownloadResult result) {
    auto running = std::move(running_);
    running->file->close();
    if (!result) {
        std::error_code ignored;
        std::filesystem::remove_all(running->directory, ignored);
    }
    running->done(std::move(result));
}

// Does nothing when idle. Otherwise the pending download completes through onFinished with the
// cancelled error, and finish removes the folder.
void AppUpdateDownloadService::cancel() {
    if (!running_ || !running_->reply) return;
    running_->failure = AppUpdateInstallationError::of(Kind::cancelled);
    running_->reply->abort();
}

}  // namespace tarnix
