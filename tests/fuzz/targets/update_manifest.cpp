// The manifest of an update archive; a manifest it accepts names only safe tree paths.
#include "update/update_manifest.h"

#include <map>

#include "fuzz/fuzz_target.h"

using namespace tarnix;

TARNIX_FUZZ_TARGET(update_manifest) {
    const std::string_view text = fuzz::text(input);
    isSafeRelativePath(text);
    auto manifest = decodeUpdateManifest(text);
    if (!manifest) return;
    std::map<std::string, std::string> found;
    for (const UpdateManifestFile& file : manifest->files) {
        fuzz::check(isSafeRelativePath(file.path), "manifest: safe paths only");
        found[file.path] = file.sha256;
    }
    matchFilesToManifest(found, *manifest);
}
