// An update archive as downloaded: the bytes are the file, extracted into a fresh workspace.
// Whatever the archive holds, nothing may appear outside the workspace, nothing in it may be
// a link, and every file reported must be there.
#include "update/update_archive.h"

#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_target.h"

using namespace tarnix;
namespace fs = std::filesystem;

TARNIX_FUZZ_TARGET(update_archive) {
    const fs::path folder = fuzz::scratchFolder();
    const fs::path archive = folder / "update.tar.gz";
    const fs::path workspace = folder / "workspace";
    std::error_code ignored;
    fs::remove_all(workspace, ignored);
    fs::create_directory(workspace);
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    // Small limits: a fuzz input is small, and the limits themselves are part of the reader.
    const UpdateArchiveLimits limits{64, 1 << 20, 1 << 16};
    auto extracted = extractUpdateArchive(archive, workspace, limits);
    for (const auto& entry : fs::directory_iterator(folder))
        fuzz::check(entry.path() == archive || entry.path() == workspace,
                    "archive: nothing outside the workspace");
    for (const auto& entry : fs::recursive_directory_iterator(workspace))
        fuzz::check(!entry.is_symlink() && (entry.is_directory() || entry.is_regular_file()),
                    "archive: only folders and files");
    if (extracted)
        for (const auto& [path, digest] : extracted->files)
            fuzz::check(fs::is_regular_file(extracted->tree / path) && digest.size() == 64,
                        "archive: every reported file is there");
    fs::remove_all(workspace, ignored);
}
