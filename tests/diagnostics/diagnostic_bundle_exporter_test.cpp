/*
 * Puts log files and records into a scratch folder, exports them through the real store and
 * exporter, and reads the result back as an outsider would: the unzip command tests, lists and
 * extracts the archive, and the copied bytes and the manifest are compared with what went in. The
 * fixture fixes the clock, the UUID and the temporary directory, so the bundle's name and manifest
 * are known in advance. Failure tests call the exporter or the archiver directly and check the
 * error kind together with what is left on disk: no bundle folder, and an untouched destination.
 * The last part checks the sources of the manifest's system and application texts.
 */
#include "diagnostics/diagnostic_bundle_exporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "diagnostics/diagnostic_log_folder.h"
#include "diagnostics/scratch_folder.h"
#include "diagnostics/zip_diagnostic_archiver.h"

namespace tarnix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::rotatedLogName;
using testing::ScratchFolder;
using testing::writeFile;

// The status stays -1 when the command could not be started or did not exit by itself, a value no
// exit code (0 to 255) can have, so comparing with 0 is enough to detect each of these failures.
struct CommandResult {
    int status = -1;
    std::string output;
};

// Hands the text to the shell, so paths in it have to go through quoted(). Standard error is
// joined to standard output, which lets a failed expectation print the tool's own complaint.
CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Drains the pipe until end of file before closing it; a command still writing into a closed
    // pipe would be ended by a signal and report a false failure. Appending by count keeps zero
    // bytes in the output.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose() returns a wait status, not the exit code: on Linux, exit code 1 arrives as 256. The
    // macros unpack it, and a command ended by a signal becomes -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep spaces and shell characters literal. The path itself must not contain a
// single quote, which would end the quoting.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A JSON line of exactly `bytes` bytes, line feed included.
std::string lineOfSize(size_t bytes) {
    // The frame takes 11 bytes, 8 for the head and 3 for the tail with its line feed, so 100 bytes
    // need 89 fillers. Below 11 the unsigned subtraction wraps round and the string constructor
    // throws.
    const std::string head = R"({"pad":")", tail = "\"}\n";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// Stands in for the archiver at the last step of an export: it writes nothing and reports status
// 1, so a test can see how the exporter cleans up after a bundle folder that was already complete.
class FailingArchiver final : public DiagnosticArchiveCreating {
  public:
    std::expected<void, DiagnosticBundleExportError> createArchive(const fs::path& folder,
                                                                   const fs::path&) override {
        // Looked up during the call, because the exporter has removed the folder by the time the
        // test gets control back.
        sawFolder = fs::exists(folder / "manifest.json");
        return std::unexpected(DiagnosticBundleExportError::archiveFailed(1));
    }
    bool sawFolder = false;
};

class DiagnosticBundleExporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The outbox has to exist beforehand, since the archiver does not create a missing parent
        // folder. The extraction folder is left out on purpose of this list: unzip makes it.
        fs::create_directories(logs);
        fs::create_directories(temporary);
        fs::create_directories(outbox);
    }

    // Overwrites the clock, the UUID source and the temporary directory of whatever environment is
    // passed, so a caller can choose limits, hook or archiver but not these three. The clock
    // refers to the fixture, so the exporter must not outlive it.
    DiagnosticBundleExporter makeExporter(DiagnosticBundleExporter::Environment environment = {}) {
        environment.now = [this] { return generatedAt; };
        // Given in upper case, while bundleName below holds the same digits in lower case: the
        // exporter is expected to lower them for the folder name. The two constants have to change
        // together.
        environment.nextUUID = [] { return *platform::Uuid::parse("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9"); };
        environment.temporaryDirectory = temporary;
        return DiagnosticBundleExporter(store, {"1.2.3", "45"}, {"Debian GNU/Linux 12 (bookworm)", "x86_64"},
                                        std::move(environment));
    }

    // Exports, checks the archive with unzip and extracts it; returns the bundle folder.
    fs::path exportAndExtract(DiagnosticBundleExporter::Environment environment = {}) {
        auto exporter = makeExporter(std::move(environment));
        const auto result = exporter.exportTo(destination);
        // error() may be read only when there is no value, hence the conditional in the message.
        // These checks are EXPECT rather than ASSERT because ASSERT returns without a value, which
        // a function returning a path cannot do.
        EXPECT_TRUE(result) << (result ? "" : result.error().description());
        EXPECT_EQ(result.value_or(fs::path()), destination);
        // Test mode reads every entry and checks its stored checksum, so a damaged archive is
        // reported here and not as a puzzling difference in some later comparison.
        const auto test = run("unzip -t " + quoted(destination));
        EXPECT_EQ(test.status, 0) << test.output;
        // A test may export more than once. Files from an earlier extraction would be counted with
        // the new ones, and unzip would ask before overwriting those of the same name.
        fs::remove_all(extracted);
        const auto unzip = run("unzip -q " + quoted(destination) + " -d " + quoted(extracted));
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        EXPECT_TRUE(fs::is_empty(temporary)) << "the bundle folder was not removed";
        return extracted / bundleName;
    }

    // Directory iteration has no defined order; the set sorts the names. As the numbers are padded
    // with zeros, name order is also bundle order, and callers rely on that when they join
    // contents or list sizes.
    std::set<std::string> copiesIn(const fs::path& bundle) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(bundle / "logs"))
            names.insert(entry.path().filename());
        return names;
    }

    // A manifest that cannot be decoded is reported and replaced by an empty one, so the caller's
    // comparison fails normally instead of reading a value that is not there.
    DiagnosticBundleManifest manifestIn(const fs::path& bundle) const {
        const auto manifest = DiagnosticBundleManifest::decode(readFile(bundle / "manifest.json"));
        EXPECT_TRUE(manifest);
        return manifest.value_or(DiagnosticBundleManifest{});
    }

    // Declaration order matters from here on: the paths are built from the scratch folder, and the
    // store from the logs path. Destruction runs backwards, so the store finishes its queued
    // writes while its folder still exists.
    ScratchFolder scratch;
    fs::path logs = scratch / "logs";
    fs::path temporary = scratch / "tmp";
    fs::path outbox = scratch / "out";
    fs::path extracted = scratch / "extracted";
    fs::path destination = outbox / "Tarnix-Diagnostics.zip";
    const std::string bundleName = "tarnix-diagnostics-0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9";
    // A whole second, because the manifest's text has no fraction and a finer time would not
    // compare equal after being read back.
    platform::Date generatedAt = platform::Date(std::chrono::seconds(1'741'079'107));  // 2025-03-04T09:05:07Z
    // Room for many files, so the store's own trimming leaves the test's files alone.
    DiagnosticLogStore store{logs, {5'242'880, 50, 604'800}};
};

TEST_F(DiagnosticBundleExporterTest, PacksRotatedFilesOldestFirstThenTheCurrentOne) {
    // The files are created in the reverse of their name order, so finding "first" under number
    // 001 shows that numbering follows the names and not the order of creation.
    writeFile(logs / rotatedLogName(2), R"({"event":"second","n":2})"
                                        "\n");
    writeFile(logs / rotatedLogName(1), R"({"event":"first","n":1})"
                                        "\n");
    // A Unicode line break inside a value must not split the record when it is read back.
    store.log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "current_event",
              {{"note",
                "line\xE2\x80\xA8"
                "break"}},
              false);

    // No flush comes before this, although the record above is still on its way through the
    // store's queue; the export has to wait for it by itself.
    const fs::path bundle = exportAndExtract();

    // This listing mode prints bare entry names, one to a line, so the loop below can cut it at
    // line feeds.
    const auto listing = run("unzip -Z1 " + quoted(destination));
    std::set<std::string> entries;
    for (size_t start = 0, end; (end = listing.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        entries.insert(listing.output.substr(start, end - start));
    }
    const std::string top = bundleName + "/";
    // Folders are entries of their own and end in a slash. Comparing whole sets also catches an
    // unexpected extra entry, while the order inside the archive is left open.
    EXPECT_EQ(entries, (std::set<std::string>{
                           top, top + "logs/", top + "manifest.json", top + "logs/diagnostic-log-001.jsonl",
                           top + "logs/diagnostic-log-002.jsonl", top + "logs/diagnostic-log-003.jsonl"}));
    EXPECT_EQ(readFile(bundle / "logs/diagnostic-log-001.jsonl"), R"({"event":"first","n":1})"
                                                                  "\n");
    EXPECT_EQ(readFile(bundle / "logs/diagnostic-log-002.jsonl"), R"({"event":"second","n":2})"
                                                                  "\n");
    // The copy is not byte for byte what the store wrote: the store puts the level before the
    // event, and here the keys are sorted. Looking for a fragment avoids depending on the
    // timestamp, which comes from the real clock.
    const std::string current = readFile(bundle / "logs/diagnostic-log-003.jsonl");
    EXPECT_NE(
        current.find(
            "\"event\":\"current_event\",\"level\":\"info\",\"metadata\":{\"note\":\"line\\u2028break\"}"),
        std::string::npos)
        << current;
    EXPECT_NE(current.find("\"event\":\"diagnostic_export_started\""), std::string::npos)
        << "the export's own event is flushed before the files are read";

    // The count of 3 is the two rotated files plus the current one, which holds both the test's
    // record and the export's own event.
    EXPECT_EQ(manifestIn(bundle), (DiagnosticBundleManifest{1, generatedAt, "1.2.3", "45",
                                                            "Debian GNU/Linux 12 (bookworm)", "x86_64", 3}));
}

TEST_F(DiagnosticBundleExporterTest, ManifestIsPrettyPrintedWithSortedKeys) {
    // Nothing was logged beforehand. The event that the export itself records creates the current
    // file, which is why the manifest counts one file and the export does not fail for lack of
    // logs.
    const fs::path bundle = exportAndExtract();
    const std::string text = readFile(bundle / "manifest.json");
    EXPECT_EQ(text,
              "{\n"
              "  \"appBuild\" : \"45\",\n"
              "  \"appVersion\" : \"1.2.3\",\n"
              "  \"architecture\" : \"x86_64\",\n"
              "  \"generatedAt\" : \"2025-03-04T09:05:07Z\",\n"
              "  \"logFileCount\" : 1,\n"
              "  \"osVersion\" : \"Debian GNU\\/Linux 12 (bookworm)\",\n"
              "  \"schemaVersion\" : 1\n"
              "}");
    // The slash is written as an escaped pair in the text above; an independent JSON parser has to
    // turn it back into a plain slash.
    EXPECT_EQ(nlohmann::json::parse(text)["osVersion"], "Debian GNU/Linux 12 (bookworm)");
}

// An archive written before the system's key was "osVersion" still reads; a manifest without
// either key does not.
TEST(DiagnosticBundleManifest, ReadsTheOlderNameOfTheSystemKey) {
    // Everything except the system key and the outer braces, so each key can be put in front and
    // the same text can also be tried without either.
    const std::string rest = R"("appBuild":"45","appVersion":"1.2.3","architecture":"x86_64",)"
                             R"("generatedAt":"2025-03-04T09:05:07Z","logFileCount":1,"schemaVersion":1)";
    for (const char* key : {"osVersion", "macOSVersion"}) {
        const auto manifest = DiagnosticBundleManifest::decode("{\"" + std::string(key) +
                                                               "\":\"Fedora Linux 40\"," + rest + "}");
        ASSERT_TRUE(manifest) << key;
        EXPECT_EQ(manifest->osVersion, "Fedora Linux 40") << key;
        // Encoding and decoding again must give an equal manifest, whichever of the two keys the
        // text came with.
        EXPECT_EQ(DiagnosticBundleManifest::decode(manifest->encoded()), manifest) << key;
    }
    EXPECT_FALSE(DiagnosticBundleManifest::decode("{" + rest + "}"));
}

TEST_F(DiagnosticBundleExporterTest, RedactsEveryCopiedLineAgain) {
    // Covers one reason for removal per piece. In the first object two keys go by name and one
    // because it is an address itself, and the remaining keys are sorted. A raw U+2028 ends a line
    // here, which separates the array from the 42. Plain text, blanks, bare numbers, bare strings
    // and broken JSON are dropped, so two lines remain. The literal is broken before 42 because a
    // hexadecimal escape would swallow those digits.
    writeFile(logs / rotatedLogName(1),
              "{\"z\":1,\"metadata\":{\"window_title\":\"Bank\",\"mode\":\"x\"},\"b\":[true,null,1.5],"
              "\"nested\":{\"email\":\"a@b.org\",\"a@b.org\":1,\"note\":\"see com.example.app\"}}\r\n"
              "not json\n\n[1,\"token=abc\"]\xE2\x80\xA8"
              "42\n\"string\"\n{\"broken\":\n");
    const fs::path bundle = exportAndExtract();
    EXPECT_EQ(readFile(bundle / "logs/diagnostic-log-001.jsonl"),
              "{\"b\":[true,null,1.5],\"metadata\":{\"mode\":\"x\"},\"nested\":{\"note\":\"see "
              "[REDACTED]\"},\"z\":1}\n"
              "[1,\"token=[REDACTED]\"]\n");
}

TEST_F(DiagnosticBundleExporterTest, SkipsFilesWithoutValidLinesAndNumbersWithoutGaps) {
    // Files 1 and 4 have usable lines, 2 has none and 3 is refused for its invalid byte. So file 1
    // becomes 001, file 4 becomes 002, and the current file with the export's event becomes 003.
    writeFile(logs / rotatedLogName(1), "{\"n\":1}\n");
    writeFile(logs / rotatedLogName(2), "\n\n   \nnope\n");
    writeFile(logs / rotatedLogName(3), "{\"bad\":\"\xFF\"}\n");  // not UTF-8
    writeFile(logs / rotatedLogName(4), "{\"n\":4}\n");
    const fs::path bundle = exportAndExtract();
    EXPECT_EQ(copiesIn(bundle), (std::set<std::string>{"diagnostic-log-001.jsonl", "diagnostic-log-002.jsonl",
                                                       "diagnostic-log-003.jsonl"}));
    EXPECT_EQ(readFile(bundle / "logs/diagnostic-log-002.jsonl"), "{\"n\":4}\n");
    EXPECT_EQ(manifestIn(bundle).logFileCount, 3);
}

TEST_F(DiagnosticBundleExporterTest, TakesOnlyTheStoresOwnNamesAndTheFirstFiveInOrder) {
    // Some of these, such as notes.jsonl, pass the general name rule tested below and are still
    // left out, since the export takes the narrower set of names that the store itself creates.
    for (const char* name : {"notes.jsonl", ".hidden.jsonl", "a b.jsonl", "tarnix-current.json", "x.y.jsonl",
                             ".jsonl", "tarnix-1.jsonl"}) {
        writeFile(logs / name, "{\"f\":\"refused\"}\n");
    }
    std::string expected;
    for (int n = 1; n <= 5; ++n) {
        writeFile(logs / rotatedLogName(n), "{\"f\":" + std::to_string(n) + "}\n");
        expected += "{\"f\":" + std::to_string(n) + "}\n";
    }
    // Six of the store's names: the one that sorts last, the current file, stays out.
    const fs::path bundle = exportAndExtract();
    // Joining the copies in number order checks three things with one comparison: the order, the
    // contents, and that neither a refused file nor the current one slipped in.
    std::string all;
    for (const auto& name : copiesIn(bundle)) all += readFile(bundle / "logs" / name);
    EXPECT_EQ(all, expected);
}

// Two rules of different width: isAcceptableName() takes a plain stem of ASCII letters, digits,
// hyphens and underscores with the extension, isLogFileName() just the current file's name and the
// rotated pattern.
TEST_F(DiagnosticBundleExporterTest, NameRules) {
    for (const char* name : {"notes.jsonl", "tarnix-current.jsonl", "A_b-9.jsonl"}) {
        EXPECT_TRUE(diagnostic_log_copier::isAcceptableName(name)) << name;
    }
    // Each name breaks the rule in its own way: an empty stem, a leading dot, a space, a wrong
    // extension, a second dot, a letter outside ASCII, and an extension in capitals.
    for (const char* name : {".jsonl", ".hidden.jsonl", "a b.jsonl", "tarnix-current.json", "x.y.jsonl",
                             "caf\xC3\xA9.jsonl", "a.JSONL"}) {
        EXPECT_FALSE(diagnostic_log_copier::isAcceptableName(name)) << name;
    }
    // The limit covers the whole name: 174 letters and the 6 bytes of the extension make 180,
    // which is accepted, and 181 is not.
    EXPECT_TRUE(diagnostic_log_copier::isAcceptableName(std::string(174, 'a') + ".jsonl"));
    EXPECT_FALSE(diagnostic_log_copier::isAcceptableName(std::string(175, 'a') + ".jsonl"));

    for (const std::string& name : {std::string("tarnix-current.jsonl"), rotatedLogName(1),
                                    std::string("tarnix-1-0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9.jsonl")}) {
        EXPECT_TRUE(diagnostic_log_folder::isLogFileName(name)) << name;
    }
    // Near misses of the rotated pattern: no UUID, no number, capitals in the UUID, a letter in
    // the number, a shortened extension, a suffix after it. The last has a digit in place of the
    // first hyphen, so its length is right and the positions of the hyphens must be checked.
    for (const char* name :
         {"notes.jsonl", "tarnix-1.jsonl", "tarnix--0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9.jsonl",
          "tarnix-1-0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9.jsonl",
          "tarnix-1x-0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9.jsonl",
          "tarnix-1-0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9.json", "tarnix-current.jsonl.bak",
          "tarnix-1-0a1b2c3d04e5f-4071-8293-a4b5c6d7e8f9.jsonl"}) {
        EXPECT_FALSE(diagnostic_log_folder::isLogFileName(name)) << name;
    }
}

TEST_F(DiagnosticBundleExporterTest, NeverFollowsLinksOrReadsSharedOrSpecialFiles) {
    writeFile(scratch / "outside.jsonl", "{\"secret\":\"outside\"}\n");
    // One obstacle per file: 1 is a symbolic link, 2 has a second name, 3 is a FIFO, 5 and 6
    // change later in the hook. File 4 is the control that must come through.
    fs::create_symlink(scratch / "outside.jsonl", logs / rotatedLogName(1));
    writeFile(logs / rotatedLogName(2), "{\"f\":\"hard\"}\n");
    fs::create_hard_link(logs / rotatedLogName(2), scratch / "second-name");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so an
    // exporter that opened it carelessly would hang this test.
    ASSERT_EQ(::mkfifo((logs / rotatedLogName(3)).c_str(), 0600), 0);
    writeFile(logs / rotatedLogName(4), "{\"f\":\"plain\"}\n");
    writeFile(logs / rotatedLogName(5), "{\"f\":\"swapped\"}\n");
    writeFile(logs / rotatedLogName(6), "{\"f\":\"later\"}\n");

    DiagnosticBundleExporter::Environment environment;
    // The folder will hold seven of the store's names, six numbered and the current one. A limit
    // of ten makes sure a file is missing because it was refused and not because the count ran
    // out.
    environment.limits.maximumFileCount = 10;
    int hookCalls = 0;
    // Between listing and reading, one file is replaced by a link and another gains a link.
    environment.sourceEnumerationHook = [&] {
        // Counted so that the test fails if the hook is not run; without the swap, files 5 and 6
        // would prove nothing.
        ++hookCalls;
        // The name has to be free before the link can be made, since create_symlink() fails on an
        // existing one.
        fs::remove(logs / rotatedLogName(5));
        fs::create_symlink(scratch / "outside.jsonl", logs / rotatedLogName(5));
        fs::create_hard_link(logs / rotatedLogName(6), scratch / "third-name");
    };
    const fs::path bundle = exportAndExtract(std::move(environment));
    EXPECT_EQ(hookCalls, 1);
    std::string all;
    for (const auto& name : copiesIn(bundle)) all += readFile(bundle / "logs" / name);
    // This text lives in the file that both links lead to, so one search covers the link present
    // from the start and the one swapped in.
    EXPECT_EQ(all.find("outside"), std::string::npos);
    EXPECT_EQ(all.find("hard"), std::string::npos);
    EXPECT_EQ(all.find("later"), std::string::npos);
    EXPECT_NE(all.find("plain"), std::string::npos);
    EXPECT_EQ(manifestIn(bundle).logFileCount, 2);  // d-plain and the current file
}

TEST_F(DiagnosticBundleExporterTest, KeepsToTheFileAndTotalReadLimits) {
    // At most five files, 100 bytes from one file and 400 in total. In the second case below,
    // three files use 300; a fourth of 100 would reach 400 exactly and is refused, while 300 + 20
    // = 320 passes.
    DiagnosticBundleExporter::Limits limits{5, 100, 400};
    const auto exportWith = [&](const std::vector<std::pair<std::string, size_t>>& files) {
        // Starts each case from an empty folder. The export then adds the current file, which does
        // not show in the sizes: its event line is longer than 100 bytes, so the first case
        // refuses it by size, and the second has five names sorting before it.
        fs::remove_all(logs);
        fs::create_directories(logs);
        for (const auto& [name, size] : files) writeFile(logs / name, lineOfSize(size));
        DiagnosticBundleExporter::Environment environment;
        environment.limits = limits;
        const fs::path bundle = exportAndExtract(std::move(environment));
        std::vector<size_t> sizes;
        // Copied sizes can be compared with written ones because re-encoding an object with a
        // single plain string changes no byte.
        for (const auto& name : copiesIn(bundle)) sizes.push_back(fs::file_size(bundle / "logs" / name));
        return sizes;
    };
    // One byte over the file limit is refused; exactly the limit is taken.
    EXPECT_EQ(exportWith({{rotatedLogName(1), 101}, {rotatedLogName(2), 100}}), (std::vector<size_t>{100}));
    // Four files at the limit: the fourth would leave no byte of the budget, so it is refused,
    // and a small fifth file still fits.
    EXPECT_EQ(exportWith({{rotatedLogName(1), 100},
                          {rotatedLogName(2), 100},
                          {rotatedLogName(3), 100},
                          {rotatedLogName(4), 100},
                          {rotatedLogName(5), 20}}),
              (std::vector<size_t>{100, 100, 100, 20}));
}

// Nothing readable to export (no folder, or the store could not write through a link in
// its place): the export says so, and neither an archive nor a bundle folder is left.
TEST_F(DiagnosticBundleExporterTest, NothingToExportIsAnErrorAndWritesNoArchive) {
    const auto exportFrom = [&](const fs::path& folder) {
        // Has a store of its own, so the fixture's store, whose folder is usable, plays no part.
        // It is declared before the exporter that refers to it and therefore outlives it.
        DiagnosticLogStore source(folder);
        auto exporter =
            DiagnosticBundleExporter(source, {"1", "2"}, {"os", "arch"}, {.temporaryDirectory = temporary});
        return exporter.exportTo(destination);
    };
    // A regular file where a parent folder is needed: nothing can be created below it, so this
    // store's folder cannot come into being.
    writeFile(scratch / "blocker", "");
    fs::create_directories(scratch / "elsewhere");
    fs::create_symlink(scratch / "elsewhere", scratch / "linked-logs");
    for (const fs::path& folder : {scratch / "blocker/logs", scratch / "linked-logs"}) {
        SCOPED_TRACE(folder);
        const auto result = exportFrom(folder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), DiagnosticBundleExportError::noLogFiles());
        EXPECT_EQ(result.error().typeName(), "DiagnosticBundleExportError");
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
    // The export's event was logged to the linked folder too. An empty target shows that the store
    // did not write through the link.
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

TEST_F(DiagnosticBundleExporterTest, ReplacesAnExistingDestination) {
    writeFile(destination, "an earlier export");
    exportAndExtract();
    EXPECT_NE(readFile(destination), "an earlier export");
    // A single entry means that the archive took over the existing name and that no temporary file
    // was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(outbox), fs::directory_iterator()), 1);
}

TEST_F(DiagnosticBundleExporterTest, AFailedArchiveLeavesTheDestinationAndNoBundle) {
    writeFile(destination, "an earlier export");
    // Held by shared pointer so that the test can still read sawFolder after handing the archiver
    // to the exporter.
    auto archiver = std::make_shared<FailingArchiver>();
    auto exporter = makeExporter({.archiver = archiver});
    const auto result = exporter.exportTo(destination);
    ASSERT_FALSE(result);
    // Shows that the export got as far as the archiver with a finished manifest; otherwise the
    // cleanup checks below could pass without any folder ever having been made.
    EXPECT_TRUE(archiver->sawFolder);
    EXPECT_EQ(result.error(), DiagnosticBundleExportError::archiveFailed(1));
    EXPECT_EQ(result.error().description(), "Unable to create the diagnostic archive (status 1).");
    EXPECT_EQ(result.error().typeName(), "DiagnosticBundleExportError");
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(readFile(destination), "an earlier export");
}

TEST_F(DiagnosticBundleExporterTest, AnUncreatableBundleFolderIsAFileError) {
    writeFile(scratch / "not-a-folder", "");
    // Built by hand because makeExporter() would replace the temporary directory, which is the
    // very thing this test needs to be unusable.
    auto blocked = DiagnosticBundleExporter(store, {"1", "2"}, {"os", "arch"},
                                            {.temporaryDirectory = scratch / "not-a-folder"});
    const auto result = blocked.exportTo(destination);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DiagnosticBundleExportError::Kind::fileOperationFailed);
    EXPECT_FALSE(result.error().description().empty());
    EXPECT_FALSE(fs::exists(destination));
}

TEST(ZipDiagnosticArchiver, ALibzipFailureIsArchiveFailedWithItsStatus) {
    const ScratchFolder scratch;
    // The source is in order and the parent of the destination is missing, so the failure lies in
    // writing the archive. The parent must not be created on the way.
    fs::create_directories(scratch / "bundle/logs");
    const auto result =
        ZipDiagnosticArchiver().createArchive(scratch / "bundle", scratch / "missing/out.zip");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DiagnosticBundleExportError::Kind::archiveFailed);
    EXPECT_NE(result.error().status, 0);
    EXPECT_FALSE(fs::exists(scratch / "missing"));
}

TEST(ZipDiagnosticArchiver, AFailedReplacementLeavesTheDestinationAndNoTemporaryFile) {
    const ScratchFolder scratch;
    fs::create_directories(scratch / "bundle/logs");
    // Here the archive can be built and the final rename fails, hence a file error and not an
    // archive error. The exporter refuses such a destination with a kind of its own; this calls
    // the archiver directly to reach the rename.
    fs::create_directories(scratch / "out/taken.zip/inside");  // a folder cannot be replaced by the archive
    const auto result = ZipDiagnosticArchiver().createArchive(scratch / "bundle", scratch / "out/taken.zip");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DiagnosticBundleExportError::Kind::fileOperationFailed);
    EXPECT_TRUE(fs::is_directory(scratch / "out/taken.zip/inside"));
    // The one entry is the folder itself, so the half of the work already done, the temporary
    // archive, has been cleared away.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "out"), fs::directory_iterator()), 1);
}

TEST(DiagnosticSystemInfo, ReadsThePrettyNameOfOSRelease) {
    // The pretty name wins when both it and NAME are present. The next checks go down the
    // fallbacks: NAME alone, with its quotes and backslashes resolved, then NAME joined with
    // VERSION, and no value when neither name is there.
    EXPECT_EQ(DiagnosticSystemInfo::prettyNameFromOSRelease(
                  "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(DiagnosticSystemInfo::prettyNameFromOSRelease("NAME='Arch \\\"Linux\\\"'\n"), "Arch \"Linux\"");
    EXPECT_EQ(DiagnosticSystemInfo::prettyNameFromOSRelease("NAME=Foo\nVERSION=\"2 (x)\"\n"), "Foo 2 (x)");
    EXPECT_FALSE(DiagnosticSystemInfo::prettyNameFromOSRelease("ID=x\n"));
    using Info = DiagnosticSystemInfo;
    // Distribution and kernel are joined by a comma; if one is missing the other stands alone, and
    // with neither the text is simply "Linux", so it is never empty.
    EXPECT_EQ(Info::osVersionText("Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64"),
              "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
    EXPECT_EQ(Info::osVersionText(std::nullopt, "Linux 6.1.0"), "Linux 6.1.0");
    EXPECT_EQ(Info::osVersionText("Arch Linux", std::nullopt), "Arch Linux");
    EXPECT_EQ(Info::osVersionText(std::nullopt, std::nullopt), "Linux");
    // Compared with what uname says on the same machine. The first three characters of the release
    // are enough, such as "6.1" of "6.1.0-18-amd64"; cutting the machine name to the length of the
    // architecture drops the line feed.
    const auto current = DiagnosticSystemInfo::current();
    // The distribution and the running kernel.
    EXPECT_NE(current.osVersion.find(", Linux " + run("uname -r").output.substr(0, 3)), std::string::npos)
        << current.osVersion;
    EXPECT_EQ(current.architecture, run("uname -m").output.substr(0, current.architecture.size()));
}

TEST(DiagnosticApplicationInfo, FallsBackWhenTheBundleLacksValues) {
    // Without values the version becomes "0.0.0" and the build "0". With both keys present, as
    // below, the short version fills the first field and the plain version the second.
    EXPECT_EQ(DiagnosticApplicationInfo::fromBundle(platform::Bundle({}, ":/")),
              (DiagnosticApplicationInfo{"0.0.0", "0"}));
    const platform::Bundle bundle(
        {{platform::Bundle::kShortVersionKey, "2.0"}, {platform::Bundle::kVersionKey, "7"}}, ":/");
    EXPECT_EQ(DiagnosticApplicationInfo::fromBundle(bundle), (DiagnosticApplicationInfo{"2.0", "7"}));
}

// The archive is renamed over the destination: a destination that is not a regular file is
// refused and left as it was, whatever it is.
TEST_F(DiagnosticBundleExporterTest, RefusesADestinationThatIsNotARegularFile) {
    writeFile(logs / "tarnix-current.jsonl", R"({"event":"e"})"
                                             "\n");
    writeFile(scratch / "target.zip", "kept");
    // A way to occupy the destination. Making a device node usually takes privileges, so make()
    // may report false and the loop passes over that case.
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"device node",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
        {"dangling link",
         [&](const fs::path& p) {
             fs::create_symlink(scratch / "nowhere.zip", p);
             return true;
         }},
        {"link to a device",
         [](const fs::path& p) {
             fs::create_symlink("/dev/null", p);
             return true;
         }},
        {"link to a file",
         [&](const fs::path& p) {
             // Refused even though the link leads to a regular file: what counts is the entry at
             // the destination itself, and the final check shows the linked file unchanged.
             fs::create_symlink(scratch / "target.zip", p);
             return true;
         }},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = outbox / (std::string(c.name) + ".zip");
        if (!c.make(target)) continue;
        // Asks about the entry itself. A call that follows links would describe the target, and
        // would report a dangling link as not found.
        const fs::file_status before = fs::symlink_status(target);
        const auto result = makeExporter().exportTo(target);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, DiagnosticBundleExportError::Kind::destinationNotRegularFile);
        EXPECT_NE(result.error().description().find("not a regular file"), std::string::npos);
        EXPECT_EQ(fs::symlink_status(target).type(), before.type());
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(fs::exists(scratch / "nowhere.zip"));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
    EXPECT_EQ(readFile(scratch / "target.zip"), "kept");
}

}  // namespace
}  // namespace tarnix
