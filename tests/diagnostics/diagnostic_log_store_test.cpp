/*
 * Drives the log store with a controlled clock, predictable UUIDs and a captured system log, and
 * reads its folder back from disk. Records are queued by log() and written later, so the tests
 * follow one pattern: prepare files, make the store, log, flush, and then look at names, bytes and
 * decoded events. Covered are the rules for sessions, rotation, age and count limits, recovery
 * after failed or partial writes, and what the store does when a link or a FIFO is in its way. The
 * clock's offset and the captured lines are shared with the store's queue, so they are atomic or
 * locked.
 */
#include "diagnostics/diagnostic_log_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "diagnostics/scratch_folder.h"

namespace tarnix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::rotatedLogName;
using testing::ScratchFolder;
using testing::writeFile;

// Gives a file an age relative to the test's clock, which the expiry and trimming tests depend on.
void setModified(const fs::path& path, platform::Date date) {
    const auto since = date.time_since_epoch();
    // Rounds down so that the nanosecond part stays between 0 and 999,999,999 as the system call
    // demands. For -1.5 s this gives -2 s and 500,000,000 ns; cutting towards zero would leave a
    // negative part.
    const auto secs = std::chrono::floor<std::chrono::seconds>(since);
    const timespec times[2] = {
        {secs.count(),
         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())},
        {secs.count(),
         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())}};
    // Sets the times of the entry itself, even if it is a link. The ASSERT leaves just this
    // helper, so the calling test goes on after a failure.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Returns the lines without their line feeds. A last piece with no line feed is reported as a
// failure and left out; an empty text gives no lines and passes.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the file does not end in a line feed";
    return lines;
}

// Includes hidden files, and sorts, so whole folders can be compared without regard to the order
// of iteration.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class DiagnosticLogStoreTest : public ::testing::Test {
  protected:
    struct MirroredLine {
        DiagnosticLogLevel level;
        std::string text;
        bool operator==(const MirroredLine&) const = default;
    };

    // flush() gives up after a time limit, which the queue can pass on a loaded machine before it
    // has written a thing: these stores wait for the queue to drain. Only the tests of blocking
    // and of the limit itself keep a short one.
    static constexpr std::chrono::milliseconds kWaitForTheQueue = std::chrono::hours(1);

    // The store keeps callbacks that refer to the fixture, so it has to be destroyed before the
    // fixture is. The tests see to that by holding it in a local variable.
    std::unique_ptr<DiagnosticLogStore> makeStore(
        DiagnosticLogStore::Configuration configuration = {},
        std::chrono::milliseconds flushTimeLimit = kWaitForTheQueue) {
        DiagnosticLogStore::Environment environment;
        environment.flushTimeLimit = flushTimeLimit;
        // Reads the offset on each call, so a test can move the time of a store that is already
        // running.
        environment.now = [this] { return base + std::chrono::milliseconds(offsetMilliseconds.load()); };
        environment.nextUUID = [this] {
            platform::Uuid id;
            // Puts the counter in the last byte: the first identifier ends in 01 and the rest is
            // zeros. This makes the name of a rotated file predictable.
            id.bytes[15] = static_cast<uint8_t>(++uuidCounter);
            return id;
        };
        environment.osLogSink = [this](DiagnosticLogLevel level, std::string_view line) {
            // Sleeps before taking the lock, so a slow sink holds up the store's queue but not a
            // test that wants the mirrored lines. The delay is not atomic and is therefore set
            // before the store is made.
            if (sinkDelay.count() > 0) std::this_thread::sleep_for(sinkDelay);
            const std::lock_guard lock(mirroredMutex);
            mirrored.push_back({level, std::string(line)});
        };
        return std::make_unique<DiagnosticLogStore>(logs, configuration, environment);
    }

    // Reads the file and not the store, so records still in the queue are missing; flush or
    // destroy the store first. A line that cannot be decoded fails the test and is skipped.
    std::vector<DiagnosticLogEvent> currentEvents() const {
        std::vector<DiagnosticLogEvent> events;
        for (const auto& line : linesOf(readFile(current()))) {
            auto event = DiagnosticLogEvent::fromJSONLine(line);
            EXPECT_TRUE(event) << line;
            if (event) events.push_back(*event);
        }
        return events;
    }

    fs::path current() const { return logs / "tarnix-current.jsonl"; }
    platform::Date now() const { return base + std::chrono::milliseconds(offsetMilliseconds.load()); }

    ScratchFolder scratch;
    // Neither this folder nor its parents exist at the start. Tests that place files first create
    // it, the others leave that to the store.
    fs::path logs = scratch / "state/tarnix/logs";
    // A whole second, so timestamps written in the file compare equal to the clock.
    platform::Date base = std::chrono::floor<std::chrono::seconds>(platform::now());
    std::atomic<int64_t> offsetMilliseconds{0};
    std::atomic<int> uuidCounter{0};
    std::chrono::milliseconds sinkDelay{0};
    std::mutex mirroredMutex;
    std::vector<MirroredLine> mirrored;
};

TEST_F(DiagnosticLogStoreTest, FirstRecordCreatesTheFolderAndWritesOneRedactedLine) {
    auto store = makeStore();
    // The name is lowered and its space and exclamation mark each become an underscore. In the
    // metadata the window title is dropped, the line feed becomes a space and the address is
    // replaced.
    store->log(DiagnosticLogCategory::capture, DiagnosticLogLevel::warning, "Region Capture!",
               {{"window_title", "Bank"}, {"mode", "area\nfull"}, {"note", "from a@b.org"}}, false);
    store->flush();
    ASSERT_TRUE(fs::is_regular_file(current()));
    const auto events = currentEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].timestamp, base);
    EXPECT_EQ(events[0].category, DiagnosticLogCategory::capture);
    EXPECT_EQ(events[0].level, DiagnosticLogLevel::warning);
    EXPECT_EQ(events[0].event, "region_capture_");
    EXPECT_FALSE(events[0].sessionID);
    EXPECT_EQ(events[0].metadata, (DiagnosticMetadata{{"mode", "area full"}, {"note", "from [REDACTED]"}}));
    // Searches the raw text as well, because decoded events would not show a title left elsewhere
    // in the file.
    EXPECT_EQ(readFile(current()).find("Bank"), std::string::npos);
    EXPECT_EQ(readFile(current()).find("\"sessionID\""), std::string::npos);
    // The system log gets the category and the cleaned event name, without any metadata.
    EXPECT_EQ(mirrored,
              (std::vector<MirroredLine>{{DiagnosticLogLevel::warning, "capture region_capture_"}}));
}

TEST_F(DiagnosticLogStoreTest, SessionsTagTheEventsBetweenBeginAndEnd) {
    auto store = makeStore();
    const auto log = [&](std::string_view event, bool detailedOnly = false) {
        store->log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, event, {}, detailedOnly);
    };
    log("before");
    log("detailed_without_session", true);
    // Moves the clock away from the base time, so that startedAt can match only if it is read when
    // the session begins.
    offsetMilliseconds = 1500;
    const auto first = store->beginCaptureSession();
    EXPECT_TRUE(first.isDetailed);
    EXPECT_EQ(first.startedAt, now());
    log("in_first");
    log("detailed_in_first", true);
    // Begins without ending the first session: the newer one takes over at once, and records from
    // here on carry its identifier.
    const auto second = store->beginCaptureSession();
    log("in_second");
    store->endCaptureSession(first);  // replaced already: changes nothing
    log("still_second");
    store->endCaptureSession(second);
    log("after");
    // Ending a session a second time must be harmless and must not add a record.
    store->endCaptureSession(second);
    store->flush();

    std::vector<std::pair<std::string, std::optional<platform::Uuid>>> seen;
    for (const auto& event : currentEvents()) seen.emplace_back(event.event, event.sessionID);
    const std::vector<std::pair<std::string, std::optional<platform::Uuid>>> expected = {
        {"before", std::nullopt}, {"in_first", first.id},      {"detailed_in_first", first.id},
        {"in_second", second.id}, {"still_second", second.id}, {"after", std::nullopt},
    };
    // Seven events were logged and six are expected. The detailed one outside a session is
    // missing, while the detailed one inside the first session is kept. Beginning and ending
    // sessions writes nothing of its own.
    EXPECT_EQ(seen, expected);
    // A dropped detailed-only event does not reach the system log either.
    EXPECT_EQ(mirrored.size(), expected.size());
}

TEST_F(DiagnosticLogStoreTest, RotatesOnlyWhenTheLineWouldPassTheLimit) {
    // The line this store writes for the event below, to size the current file around it.
    DiagnosticLogEvent probe;
    probe.timestamp = base;
    probe.category = DiagnosticLogCategory::pin;
    probe.event = "pinned";
    // The extra byte is the line feed, which counts towards the limit.
    const size_t lineLength = probe.jsonLine().size() + 1;
    const int64_t limit = 4096;

    struct Case {
        int64_t existingBytes;
        bool rotates;
    };
    // With L for the line's length, a file of 4096 - L bytes ends at exactly 4096 and stays; one
    // more byte would make 4097, so the file is rotated first. An empty file is not rotated.
    for (const Case c : {Case{0, false}, Case{limit - static_cast<int64_t>(lineLength), false},
                         Case{limit - static_cast<int64_t>(lineLength) + 1, true}}) {
        SCOPED_TRACE(c.existingBytes);
        fs::remove_all(logs);
        fs::create_directories(logs);
        std::string existing(static_cast<size_t>(c.existingBytes), 'x');
        // The filler must end in a line feed. After an unfinished line the store starts a new one,
        // and that additional byte would spoil the exact sizes.
        if (!existing.empty()) existing.back() = '\n';
        writeFile(current(), existing);
        // Reset for each case, so that a rotated file carries identifier 1 again in the expected
        // name.
        uuidCounter = 0;
        // A time that is not a whole second shows that the file name keeps the milliseconds. The
        // record's own length is not affected, since its timestamp has no fraction.
        offsetMilliseconds = 1234;
        auto store = makeStore({limit, 5, 604800});
        store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "pinned", {}, false);
        store->flush();
        const std::string ms = std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count());
        const std::string rotatedName = "tarnix-" + ms + "-00000000-0000-0000-0000-000000000001.jsonl";
        if (c.rotates) {
            EXPECT_EQ(namesIn(logs), (std::set<std::string>{"tarnix-current.jsonl", rotatedName}));
            // Rotation moves the old bytes unchanged to the new name, and the line that did not
            // fit is then the whole of the current file.
            EXPECT_EQ(readFile(logs / rotatedName), existing);
            EXPECT_EQ(fs::file_size(current()), lineLength);
        } else {
            EXPECT_EQ(namesIn(logs), std::set<std::string>{"tarnix-current.jsonl"});
            EXPECT_EQ(fs::file_size(current()), existing.size() + lineLength);
        }
    }
}

TEST_F(DiagnosticLogStoreTest, WritesALineLongerThanTheLimitIntoAnEmptyFile) {
    fs::create_directories(logs);
    writeFile(current(), "");
    // The record is longer than 64 bytes and could not fit into any file. Rotating an empty one
    // would not help, so the line is written regardless and no rotated file appears.
    auto store = makeStore({64, 5, 604800});
    store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "a_rather_long_event_name", {{"k", "v"}},
               false);
    store->flush();
    EXPECT_EQ(namesIn(logs), std::set<std::string>{"tarnix-current.jsonl"});
    EXPECT_EQ(currentEvents().size(), 1u);
}

TEST_F(DiagnosticLogStoreTest, TrimsToTheNewestFilesAndPrunesExpiredOnesLeavingOtherFilesAlone) {
    fs::create_directories(logs);
    const auto day = std::chrono::hours(24);
    // name, age; only the names the store makes are logs: other files, however old and
    // however many, are never touched.
    std::vector<std::pair<std::string, platform::Date>> files = {
        {rotatedLogName(1), base - 8 * day},  // expired
        {rotatedLogName(2), base - 6 * day},  // oldest kept by age, first to go by count
        {rotatedLogName(3), base - 5 * day},
        {rotatedLogName(4), base - 4 * day},
        {rotatedLogName(5), base - 3 * day},
        {rotatedLogName(6), base - 2 * day},
        {".hidden.jsonl", base - 30 * day},
        {"other.txt", base - 30 * day},
        {"tarnix-1-a.jsonl", base - 30 * day},
        {"tarnix-1-0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9.jsonl", base - 30 * day},
    };
    // Eight foreign files with the right extension, more than the count limit and past the age
    // limit: had they counted as logs, they would be deleted or would push out real ones.
    for (int i = 0; i < 8; ++i) files.emplace_back("notes-" + std::to_string(i) + ".jsonl", base - 9 * day);
    for (const auto& [name, modified] : files) {
        writeFile(logs / name, "{}\n");
        setModified(logs / name, modified);
    }
    auto store = makeStore();
    store->performLaunchMaintenance();
    // This record creates the current file, which takes one of the five places. After file 1 has
    // expired, files 2 to 6 and the current one make six, so file 2 has to go.
    store->log(DiagnosticLogCategory::application, DiagnosticLogLevel::info, "tick", {}, false);
    store->flush();
    std::set<std::string> expected = {rotatedLogName(3), rotatedLogName(4), rotatedLogName(5),
                                      rotatedLogName(6), "tarnix-current.jsonl"};
    // The first six entries are the store's own names and are listed above; from index 6 on come
    // the foreign files, all of which must survive.
    for (size_t i = 6; i < files.size(); ++i) expected.insert(files[i].first);
    EXPECT_EQ(namesIn(logs), expected);
    EXPECT_EQ(currentEvents().size(), 1u);
}

TEST_F(DiagnosticLogStoreTest, AnExpiredCurrentFileIsReplacedByANewOne) {
    fs::create_directories(logs);
    writeFile(current(), "{\"old\":1}\n");
    // One second past seven days, just over the age limit. The old line must not be in the file
    // that receives the new record.
    setModified(current(), base - std::chrono::hours(24 * 7) - 1s);
    auto store = makeStore();
    store->log(DiagnosticLogCategory::application, DiagnosticLogLevel::info, "fresh", {}, false);
    store->flush();
    const auto events = currentEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "fresh");
}

TEST_F(DiagnosticLogStoreTest, LaunchMaintenanceCreatesPrunesAndTrimsWithoutWriting) {
    // At most two files, none older than 3600 seconds. The first maintenance run finds no folder
    // and has to create it.
    auto store = makeStore({1024, 2, 3600});
    store->performLaunchMaintenance();
    store->flush();
    EXPECT_TRUE(fs::is_directory(logs));
    const std::pair<std::string, std::chrono::minutes> files[] = {{rotatedLogName(1), 120min},
                                                                  {rotatedLogName(2), 50min},
                                                                  {rotatedLogName(3), 40min},
                                                                  {rotatedLogName(4), 30min}};
    for (const auto& [name, age] : files) {
        writeFile(logs / name, "{}\n");
        setModified(logs / name, base - age);
    }
    // The 120-minute file is past the hour and is pruned. Of those aged 50, 40 and 30 minutes the
    // two newest stay. No current file exists, so none takes up a place.
    store->performLaunchMaintenance();
    store->flush();
    EXPECT_EQ(namesIn(logs), (std::set<std::string>{rotatedLogName(3), rotatedLogName(4)}));
    EXPECT_TRUE(mirrored.empty());
}

TEST_F(DiagnosticLogStoreTest, AnUnusableFolderLosesRecordsQuietly) {
    writeFile(scratch / "blocker", "a file where the folder should be");
    // Changed before the store is made, because the store is given its folder at construction. A
    // regular file as parent makes the folder impossible to create.
    logs = scratch / "blocker/logs";
    auto store = makeStore();
    store->performLaunchMaintenance();
    for (int i = 0; i < 10; ++i) {
        store->log(DiagnosticLogCategory::capture, DiagnosticLogLevel::error, "lost", {}, false);
    }
    const auto session = store->beginCaptureSession();
    store->endCaptureSession(session);
    store->flush();
    EXPECT_FALSE(fs::exists(logs));
    // Exactly ten: each lost record is mirrored once, and the session calls add nothing.
    EXPECT_EQ(mirrored.size(), 10u);  // the system log still receives them
}

TEST_F(DiagnosticLogStoreTest, ALineCutShortByAFullDiskIsTakenBack) {
    auto store = makeStore();
    store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "first", {}, false);
    store->flush();
    const std::string before = readFile(current());

    // A file-size limit half-way into the next line stands in for a full disk: the write
    // stops part-way and the next one fails.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // Going past the limit raises this signal, whose default action ends the process. Ignored, it
    // leaves the write to fail with an error, which is the case under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    // Leaves room for the first 20 bytes of the next line. Just the soft limit is lowered, so it
    // can be raised again without privileges.
    limited.rlim_cur = before.size() + 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "lost_to_a_full_disk", {}, false);
    store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "lost_too", {}, false);
    // Must come before the limit is restored, or the queue might write both records with the limit
    // already gone. The limit holds for the whole process, so nothing else should write files in
    // between.
    store->flush();
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    // Equal to the earlier text, so the 20 bytes that did reach the file were cut off again and
    // the next record starts on a clean line.
    EXPECT_EQ(readFile(current()), before);
    store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "after", {}, false);
    store->flush();
    const auto events = currentEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, "after");

    // The system log hears once that records are lost, and once that they are written again.
    const auto said = [&](std::string_view text) {
        // Counts matching lines: two records were lost in a row, yet the notice may appear just
        // once.
        return std::ranges::count_if(
            mirrored, [&](const MirroredLine& l) { return l.text.find(text) != std::string::npos; });
    };
    EXPECT_EQ(said("records cannot be written"), 1);
    EXPECT_EQ(said("records are written again"), 1);
}

TEST_F(DiagnosticLogStoreTest, ARecordAfterALineCutShortStartsOnALineOfItsOwn) {
    fs::create_directories(logs);
    // An unfinished line without a line feed, as an interrupted write leaves it. The store did not
    // write it in this run and must notice it when it opens the file.
    writeFile(current(), "{\"schemaVersion\":1,\"timestamp\":\"2025-01-01T00:00:00Z\",\"cat");
    auto store = makeStore();
    store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "after_a_crash", {}, false);
    store->flush();
    const auto lines = linesOf(readFile(current()));
    ASSERT_EQ(lines.size(), 2u);
    const auto event = DiagnosticLogEvent::fromJSONLine(lines[1]);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->event, "after_a_crash");
}

// Whatever stands in place of the current file or the folder, the store neither blocks nor
// writes through it, and the thing itself is left as it was.
TEST_F(DiagnosticLogStoreTest, NeverWritesThroughALinkOrIntoAFifo) {
    const fs::path outside = scratch / "outside";
    fs::create_directories(outside);
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"current file is a link",
         [&] {
             fs::create_directories(logs);
             writeFile(outside / "target.jsonl", "");
             fs::create_symlink(outside / "target.jsonl", current());
         }},
        {"current file is a FIFO",
         [&] {
             fs::create_directories(logs);
             ASSERT_EQ(::mkfifo(current().c_str(), 0600), 0);
         }},
        {"current file has a second name",
         [&] {
             fs::create_directories(logs);
             writeFile(outside / "target.jsonl", "");
             fs::create_hard_link(outside / "target.jsonl", current());
         }},
        {"folder is a link",
         [&] {
             fs::create_directories(logs.parent_path());
             fs::create_symlink(outside, logs);
             writeFile(outside / "target.jsonl", "");
             writeFile(outside / rotatedLogName(1), "{}\n");
             // Far past the age limit under a valid log name: maintenance that followed the
             // folder's link would delete it, and the comparison of names would show that.
             setModified(outside / rotatedLogName(1), base - std::chrono::hours(24 * 30));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both sides before each case. Removing a link removes the link and not the folder
        // behind it, which is why the outside folder is cleared separately.
        fs::remove_all(logs.parent_path());
        fs::remove_all(outside);
        fs::create_directories(outside);
        c.make();
        // Taken after the case has been set up, so it includes the files put outside on purpose.
        const auto before = namesIn(outside);
        // An open that blocked would hold the queue: flush() gives up after the usual limit.
        auto store = makeStore({}, DiagnosticLogStore::Environment{}.flushTimeLimit);
        store->performLaunchMaintenance();
        store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "kept_out", {}, false);
        // True means that the queue drained in time, so neither opening the FIFO nor any other
        // step was left waiting.
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(namesIn(outside), before);
        EXPECT_EQ(readFile(outside / "target.jsonl"), "");
        EXPECT_EQ(mirrored.back().text, "pin kept_out");  // the system log still has it
    }
}

TEST_F(DiagnosticLogStoreTest, FlushGivesUpAfterItsTimeLimitWhenTheQueueHangs) {
    // Declared before the store, so it still exists while the store shuts down. The sink waits for
    // this mutex, and because the test holds it, the first record stops the queue.
    std::mutex gate;
    std::unique_lock held(gate);
    DiagnosticLogStore::Environment environment;
    environment.osLogSink = [&](DiagnosticLogLevel, std::string_view) { const std::lock_guard wait(gate); };
    environment.flushTimeLimit = 50ms;
    DiagnosticLogStore store(logs, {}, environment);
    store.log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "stuck", {}, false);
    EXPECT_FALSE(store.flush());
    // Has to happen before the store goes out of scope: destroying it writes out what is queued,
    // and that cannot finish while the gate is shut.
    held.unlock();
    // Freed, the queue writes the record after all, and flush() says so once the queue has
    // drained; on a loaded machine that can take more than one short limit, so it is asked
    // again until then.
    bool drained = false;
    // Up to 600 tries of 50 ms each, about 30 seconds at most, ending at the first flush that
    // succeeds.
    for (int attempt = 0; attempt < 600 && !drained; ++attempt) drained = store.flush();
    EXPECT_TRUE(drained);
    EXPECT_EQ(currentEvents().size(), 1u);
}

TEST_F(DiagnosticLogStoreTest, FlushWaitsForEarlierRecords) {
    sinkDelay = 150ms;  // holds the queue before the line is written
    auto store = makeStore();
    store->log(DiagnosticLogCategory::capture, DiagnosticLogLevel::info, "slow", {}, false);
    // The sink runs before the line is written, so a flush that returned early would find no
    // record in the file for the next check.
    store->flush();
    EXPECT_EQ(currentEvents().size(), 1u);
}

TEST_F(DiagnosticLogStoreTest, KeepsEachThreadsOrderAndLosesNothing) {
    auto store = makeStore();
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes its own variable while
        // earlier threads are still running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                store->log(DiagnosticLogCategory::capture, DiagnosticLogLevel::debug, "e",
                           {{"thread", std::to_string(t)}, {"i", std::to_string(i)}}, false);
            }
        });
    }
    // All threads have to be finished before the flush, which waits for records that are already
    // queued.
    for (auto& thread : threads) thread.join();
    store->flush();
    // Holds the next number expected from each thread. Lines of different threads may mix freely,
    // but a gap, a repeat or a swap within one thread breaks its count. The total must be 4 × 200
    // = 800.
    std::vector<int> next(kThreads, 0);
    const auto events = currentEvents();
    ASSERT_EQ(events.size(), static_cast<size_t>(kThreads * kEach));
    for (const auto& event : events) {
        const int t = std::stoi(event.metadata.at("thread"));
        EXPECT_EQ(std::stoi(event.metadata.at("i")), next[t]++);
    }
}

TEST_F(DiagnosticLogStoreTest, DestroyingTheStoreWritesWhatIsQueued) {
    {
        // The inner scope destroys the store without a flush, so the 50 records can be in the file
        // only if the destructor waits for the queue.
        auto store = makeStore();
        for (int i = 0; i < 50; ++i)
            store->log(DiagnosticLogCategory::pin, DiagnosticLogLevel::info, "e", {}, false);
    }
    EXPECT_EQ(currentEvents().size(), 50u);
}

TEST(DiagnosticLogStoreShared, IsOneStoreInTheStateFolder) {
    // The shared store is made once per process from the environment: checked in a fresh
    // process of its own, so that no earlier test can have made it and the changed
    // environment reaches no later one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScratchFolder state;
    // The child reports through its exit code: 0 if the folder lies under the changed state
    // directory, two calls give the same object, and the configuration is the default one;
    // otherwise 1.
    EXPECT_EXIT(
        {
            ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
            DiagnosticLogStore& shared = DiagnosticLogStore::shared();
            const bool ok = shared.directoryURL() == state / "tarnix/logs" &&
                            &DiagnosticLogStore::shared() == &shared &&
                            shared.configuration() == DiagnosticLogStore::Configuration{};
            std::error_code ignored;
            std::filesystem::remove_all(state.path(), ignored);  // _Exit skips the folder's destructor
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(DiagnosticLogStore::queueLabel, "com.tarnix.diagnostic-log-store");
}

}  // namespace
}  // namespace tarnix
