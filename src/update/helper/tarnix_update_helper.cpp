// tarnix-update-helper: the fixed install step of a self-update, run by the application
// directly when it may write its install folder and through pkexec when not.
//   tarnix-update-helper STAGED_TREE MANIFEST SIGNATURE TARGET VERSION BUILD SUFFIX
// The keys and the identifier are this build's own; nothing else is trusted from outside.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "update/update_build_configuration.h"
#include "update/update_policy.h"
#include "update/update_tree_swap.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

std::map<std::string, std::string> keyTable(int& argc, char** argv) {
#ifdef TARNIX_UPDATE_HELPER_TEST_KEYS
    // Test builds only: the key table comes from the first argument.
    std::map<std::string, std::string> table = tarnix::UpdateBuildConfiguration::parseKeyTable(argv[1]);
    for (int i = 1; i < argc - 1; ++i) argv[i] = argv[i + 1];
    --argc;
    return table;
#else
    (void)argc;
    (void)argv;
    auto configuration = tarnix::UpdateBuildConfiguration::fromBuild();
    return configuration ? configuration->publicKeys : std::map<std::string, std::string>{};
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return fail("usage: tarnix-update-helper STAGED MANIFEST SIGNATURE TARGET VERSION BUILD SUFFIX");
    auto table = keyTable(argc, argv);
    if (argc != 8)
        return fail("usage: tarnix-update-helper STAGED MANIFEST SIGNATURE TARGET VERSION BUILD SUFFIX");
    auto verifier = tarnix::SignedDocumentVerifier::fromKeyTable(table, {});
    if (!verifier) return fail("this build has no update keys");
    auto build = tarnix::parseBuildNumber(argv[6]);
    if (!build) return fail("the build number is not an integer");
    tarnix::TreeSwapRequest request{argv[1],         argv[2], argv[3],
                                    argv[4],         argv[7], {TARNIX_BUNDLE_IDENTIFIER, argv[5], *build},
                                    ::geteuid() == 0};
    auto result = tarnix::swapInstalledTree(request, *verifier);
    if (!result) return fail(result.error());
    return 0;
}
