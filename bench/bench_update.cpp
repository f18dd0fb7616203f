// Self-update: verifying and staging a 50 MB update archive (its SHA-256, the safe
// extraction with every file hashed while written, the signed manifest and the file match)
// against the baseline `sha256sum` plus `tar -xzf` of the same archive, both in this run.
// The goal is at most twice the baseline.

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "update/system_app_update_installer.h"
#include "update/update_crypto.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnix;

// Holds one signed update on disk and the matching key and release record, so that both benchmarks
// read the same archive. The folder is declared before the archive because members are initialised
// in that order and the archive's path is built from it.
struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("tarnix-bench-update-" + std::to_string(::getpid()));
    fs::path archive = folder / "update.tar.gz";
    std::shared_ptr<const SignedDocumentVerifier> verifier;
    AppUpdateRelease release{"1.3.0", 50, "https://updates.tarnix.test/api/v1/downloads/a", "", ""};

    // The steps depend on each other: the manifest lists hashes of the file contents, the
    // signature covers the manifest's exact bytes, and the archive holds both. The key pair is new
    // in each run, so the verifier is built here from its public half, under the same "k1" that
    // the signature names.
    Fixture() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        const auto files = treeFiles();
        const std::string manifest = manifestOf(files);
        writeArchive(files, manifest, sign(key, manifest));
        unsigned char raw[32];
        // Goes in as the buffer's capacity and comes back as the number of bytes written.
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &length);
        EVP_PKEY_free(key);
        const std::string publicKey = encodeBase64(std::string(reinterpret_cast<char*>(raw), length));
        verifier = std::make_shared<const SignedDocumentVerifier>(
            *SignedDocumentVerifier::fromKeyTable({{"k1", publicKey}}, {"updates.tarnix.test", 443}));
        // Hashed last, since the digest covers the finished file: writeArchive has closed it by
        // now.
        release.sha256 = *sha256HexOfFile(archive);
    }
    ~Fixture() { fs::remove_all(folder); }

    // A program of 40 MB and 40 files of 256 KiB: 50 MB in all, of random (incompressible)
    // bytes, so the archive is 50 MB too.
    static std::vector<std::pair<std::string, std::string>> treeFiles() {
        // The fixed seed gives the same file contents in each run.
        std::mt19937_64 random(7);
        auto bytes = [&](size_t size) {
            std::string data(size, '\0');
            // Fills whole 8-byte words; a remainder would stay zero. Both sizes used here divide
            // evenly: 256 << 10 is 262,144 bytes, or 32,768 words.
            for (size_t i = 0; i + 8 <= size; i += 8) {
                const uint64_t v = random();
                std::memcpy(&data[i], &v, 8);
            }
            return data;
        };
        std::vector<std::pair<std::string, std::string>> files{
            {"bin/tarnix", bytes(40 << 20)}, {"share/tarnix/install-root", "tarnix install tree\n"}};
        for (int i = 0; i < 40; ++i)
            files.push_back({"share/tarnix/data/" + std::to_string(i), bytes(256 << 10)});
        return files;
    }

    // Paths are listed without the "tree/" prefix that writeArchive puts before them. They go into
    // the JSON unescaped, so names from treeFiles must not contain quotes or backslashes.
    static std::string manifestOf(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string json = R"({"identifier":"com.tarnix.app","version":"1.3.0","buildNumber":50,"files":[)";
        for (size_t i = 0; i < files.size(); ++i)
            json += std::string(i ? "," : "") + R"({"path":")" + files[i].first + R"(","sha256":")" +
                    sha256Hex(files[i].second) + R"(","executable":false})";
        return json + "]}";
    }

    static std::string sign(EVP_PKEY* key, const std::string& message) {
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 hashes internally, so the digest argument is null and the message is signed in
        // one call, not through updates.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        EVP_MD_CTX_free(context);
        return R"({"keyId":"k1","signature":")" +
               encodeBase64(std::string(reinterpret_cast<char*>(signature), length)) + "\"}";
    }

    // Puts the manifest and its signature ahead of the files they describe. The `struct` keyword
    // is needed below because the member `archive` hides libarchive's type of that name.
    void writeArchive(const std::vector<std::pair<std::string, std::string>>& files,
                      const std::string& manifest, const std::string& signature) const {
        struct archive* writer = archive_write_new();
        archive_write_add_filter_gzip(writer);
        // Random bytes don't shrink at any level, so the fastest one keeps the setup short.
        archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
        archive_write_set_format_pax_restricted(writer);
        archive_write_open_filename(writer, archive.c_str());
        auto add = [&](const std::string& path, const std::string& data) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, path.c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // A tar header carries the entry's size, so it must be set before the header is
            // written.
            archive_entry_set_size(entry, la_int64_t(data.size()));
            archive_write_header(writer, entry);
            archive_write_data(writer, data.data(), data.size());
            archive_entry_free(entry);
        };
        add("manifest.json", manifest);
        add("manifest.sig", signature);
        for (const auto& [path, data] : files) add("tree/" + path, data);
        archive_write_close(writer);
        archive_write_free(writer);
    }
};

// Built on first use and shared from then on; its folder is deleted when the process exits
// normally.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_VerifyAndStage(benchmark::State& state) {
    Fixture& f = fixture();
    SystemAppUpdateInstaller installer(
        {f.folder / "prefix", "com.tarnix.app", f.verifier, "", {}, f.folder / "tmp", {}});
    for (auto _ : state) {
        auto prepared = installer.prepare(f.archive, f.release);
        if (!prepared) state.SkipWithError(errorDescription(prepared.error()).c_str());
        state.PauseTiming();
        // Deletes the staged tree off the clock, so copies don't pile up over the iterations.
        if (prepared) fs::remove_all(prepared->workspace);
        state.ResumeTiming();
    }
    // Counts the compressed archive's size, as the baseline does, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.archive)));
}

void BM_BaselineSha256sumAndTar(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path out = f.folder / "tar-out";
    // With `&&` the exit status covers both commands, and tar starts only after the hash succeeds,
    // one after the other.
    const std::string command = "sha256sum '" + f.archive.string() + "' >/dev/null && tar -xzf '" +
                                f.archive.string() + "' -C '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // tar needs an existing target folder, and an empty one makes each pass create its files
        // anew instead of replacing old ones.
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum or tar failed");
    }
    fs::remove_all(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.archive)));
}

// Real time is needed because the baseline's work happens in child processes, whose processor time
// isn't counted as this process's own. Being registered first, the baseline also builds the
// fixture, before its timed loop starts.
BENCHMARK(BM_BaselineSha256sumAndTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VerifyAndStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
