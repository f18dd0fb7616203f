/*
 * Runs the diagnostic export against a real log store and a real exporter in a temporary folder,
 * while the logger, the save panel and the alert only record what they are given. A fixture test
 * sets the language in store.settings, calls run() with the answer the save panel should give,
 * then checks panels, alerts and logger.events. The exporter is built from the log store, so setup
 * and teardown handle the two in opposite orders. The archive name is checked separately at the
 * end, without the fixture.
 */
#include "app/diagnostic_support_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app_test_support.h"

namespace tarnix {
namespace {

namespace fs = std::filesystem;

// Keeps the event name and metadata of each log call and drops the category, the level and the
// final flag, so tests built on it can't assert those three.
class RecordingLogger final : public DiagnosticLogging {
  public:
    std::vector<std::pair<std::string, DiagnosticMetadata>> events;
    void log(DiagnosticLogCategory, DiagnosticLogLevel, std::string_view event, DiagnosticMetadata metadata,
             bool) override {
        // The name arrives as a view, so it is copied into an owned string: the tests read it
        // after the logging call has returned.
        events.push_back({std::string(event), std::move(metadata)});
    }
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
};

class DiagnosticSupportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, which is why leftovers are removed before the folder is built.
        dir = fs::temp_directory_path() / ("tarnix-support-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "logs");
        // The unnamed stream closes at the end of this statement, so the line is on disk before
        // the log store is opened on the folder.
        std::ofstream(dir / "logs" / "tarnix-current.jsonl") << "{}\n";
        logStore = std::make_unique<DiagnosticLogStore>(dir / "logs");
        DiagnosticBundleExporter::Environment environment;
        // The exporter's working folder sits inside dir, so removing dir in TearDown clears it
        // too.
        environment.temporaryDirectory = dir / "tmp";
        fs::create_directories(environment.temporaryDirectory);
        exporter =
            std::make_unique<DiagnosticBundleExporter>(*logStore, DiagnosticApplicationInfo{"1.0", "7"},
                                                       DiagnosticSystemInfo{"Debian", "x86_64"}, environment);
    }
    void TearDown() override {
        // Released before the log store it was built from, and both before their folder
        // disappears.
        exporter.reset();
        logStore.reset();
        fs::remove_all(dir);
    }

    // Performs one export. An empty destination plays a user who cancels the panel. Panels and
    // alerts are appended, so a test that calls this repeatedly and counts alerts has to clear
    // them in between.
    void run(std::optional<fs::path> destination) {
        DiagnosticSupportController::Dialogs dialogs{
            .runSavePanel =
                [this, destination](const platform::SavePanelOptions& options) {
                    panels.push_back(options);
                    return destination;
                },
            .runAlert =
                [this](const std::string& m, const std::string& i) {
                    alerts.push_back({m, i});
                },
            .activateApplication = [] {},
        };
        // The controller is a temporary that dies with this statement, so whatever the tests check
        // must have happened by the time exportDiagnostics() returns.
        DiagnosticSupportController(logger, *exporter, store, dialogs).exportDiagnostics();
    }

    fs::path dir;
    std::unique_ptr<DiagnosticLogStore> logStore;
    std::unique_ptr<DiagnosticBundleExporter> exporter;
    RecordingLogger logger;
    test::MemorySettingsStore store;
    std::vector<platform::SavePanelOptions> panels;
    std::vector<std::pair<std::string, std::string>> alerts;
};

TEST_F(DiagnosticSupportTest, CancellingLeavesNoTrace) {
    // The panel is still shown once, which separates a cancelled export from one that never
    // started. The language is left at the store's default, hence the Chinese title.
    run(std::nullopt);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, "导出诊断日志");
    EXPECT_EQ(panels[0].allowedExtension, "zip");
    EXPECT_TRUE(logger.events.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(DiagnosticSupportTest, SuccessLogsAndShowsTheEnglishAlert) {
    store.settings.language = AppLanguage::english;
    run(dir / "out.zip");
    EXPECT_TRUE(fs::exists(dir / "out.zip"));
    EXPECT_EQ(panels[0].title, "Export Diagnostic Logs");
    ASSERT_EQ(logger.events.size(), 1u);
    EXPECT_EQ(logger.events[0].first, "diagnostic_export_completed");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              (std::pair<std::string, std::string>{"Diagnostic Logs Exported",
                                                   "The diagnostic archive is ready to send to support."}));
}

TEST_F(DiagnosticSupportTest, FailureLogsTheErrorTypeAndShowsTheFailureAlert) {
    // The parent folder does not exist and is not created on the user's behalf, so the export
    // fails. The logged error_type is the name of the error's type, not its message.
    run(dir / "missing-folder" / "out.zip");
    ASSERT_EQ(logger.events.size(), 1u);
    EXPECT_EQ(logger.events[0].first, "diagnostic_export_failed");
    EXPECT_EQ(logger.events[0].second.at("error_type"), "DiagnosticBundleExportError");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (std::pair<std::string, std::string>{"无法导出诊断日志", "请选择其他位置后重试。"}));
}

// A failure logs its stage and the system's reason, never a path; one in the temporary folder
// says so instead of sending the user to another location.
TEST_F(DiagnosticSupportTest, FailureLogsItsStageAndReasonAndATemporaryFolderFailureSaysSo) {
    // A regular file used as a parent folder: a path below it fails with "Not a directory", even
    // for root, which permission bits would not achieve.
    std::ofstream(dir / "not-a-folder") << "x";
    std::string longName;
    // 40 components of 200 characters plus a slash give 8040 characters, well over the 4096-byte
    // path limit, while each component stays below the usual 255-byte limit for a single name.
    for (int i = 0; i < 40; ++i) longName += std::string(200, 'd') + "/";
    struct Case {
        const char* name;
        fs::path destination;
        // Empty means the exporter already in place is kept.
        fs::path temporaryDirectory;
        const char* stage;
        const char* reason;
        bool temporary;
    };
    // Order matters: the last case swaps in an exporter with an unusable temporary folder and
    // nothing restores the earlier one, so cases that need a working folder must come before it.
    const Case cases[] = {
        {"path over 4096 bytes", dir / longName / "out.zip", {}, "destination", "File name too long", false},
        {"missing folder",
         dir / "missing-folder" / "out.zip",
         {},
         "archive",
         "No such file or directory",
         false},
        {"temporary folder unusable", dir / "out.zip", dir / "not-a-folder" / "tmp", "temporary_folder",
         "Not a directory", true},
    };
    store.settings.language = AppLanguage::english;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass so that the size checks below count this case alone.
        logger.events.clear();
        alerts.clear();
        if (!c.temporaryDirectory.empty()) {
            DiagnosticBundleExporter::Environment environment;
            environment.temporaryDirectory = c.temporaryDirectory;
            exporter = std::make_unique<DiagnosticBundleExporter>(
                *logStore, DiagnosticApplicationInfo{"1.0", "7"}, DiagnosticSystemInfo{"Debian", "x86_64"},
                environment);
        }
        run(c.destination);
        ASSERT_EQ(logger.events.size(), 1u);
        const DiagnosticMetadata& metadata = logger.events[0].second;
        EXPECT_EQ(metadata.at("stage"), c.stage);
        // Searched for rather than compared, so the reason may carry more text around the system's
        // message.
        EXPECT_NE(metadata.at("reason").find(c.reason), std::string::npos) << metadata.at("reason");
        EXPECT_TRUE(metadata.contains("error_type"));
        // Every value is checked, not just the reason, so a path slipping in under another key
        // also fails the test.
        for (const auto& [key, value] : metadata)
            EXPECT_EQ(value.find(dir.string()), std::string::npos) << key;
        ASSERT_EQ(alerts.size(), 1u);
        const std::string& detail = alerts[0].second;
        // Compares two truths: the hint must be missing exactly when the temporary folder is at
        // fault. For "missing folder" the hint is found, so the left side is false and matches
        // temporary == false.
        EXPECT_EQ(detail.find("choose another location") == std::string::npos, c.temporary) << detail;
        if (c.temporary) {
            // Unlike the log, the alert does name the folder, since the user needs to know which
            // one to repair.
            EXPECT_NE(detail.find(c.temporaryDirectory.string()), std::string::npos) << detail;
            EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
        }
    }
}

TEST_F(DiagnosticSupportTest, ADestinationThatIsNotARegularFileIsRefusedWithItsOwnText) {
    // The pipe is made once for both languages, so the second pass also relies on the first having
    // left it in place.
    ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        alerts.clear();
        store.settings.language = language;
        run(dir / "pipe.zip");
        EXPECT_TRUE(fs::is_fifo(dir / "pipe.zip"));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].second,
                  language == AppLanguage::english
                      ? "The chosen destination is not a regular file (a device, a pipe, a "
                        "folder or a link), so it was left as it was. Please choose another "
                        "location."
                      : "所选位置不是普通文件（设备、管道、文件夹或链接），因此没有被替换。请选择其他位置。");
    }
}

TEST(DiagnosticSupportController, ArchiveNameUsesTheTwentyFourHourClock) {
    // 2024-03-05 21:07:09 UTC.
    const platform::Date date = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} +
                                std::chrono::hours(21) + std::chrono::minutes(7) + std::chrono::seconds(9);
    // Hour 21 stays 21 instead of becoming 09, and month 3, day 5, minute 7 and second 9 are
    // padded to two digits. Passing UTC keeps the result independent of the machine's time zone.
    EXPECT_EQ(DiagnosticSupportController::defaultArchiveName(date, platform::TimeZone::utc()),
              "Tarnix-Diagnostics-20240305-210709.zip");
}

}  // namespace
}  // namespace tarnix
