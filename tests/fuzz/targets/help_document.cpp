// The help document decoder; a document it accepts holds what the help window relies on.
#include "help/help_document.h"

#include <set>

#include "fuzz/fuzz_target.h"

using namespace tarnix;

TARNIX_FUZZ_TARGET(help_document) {
    auto document = decodeHelpDocument(fuzz::chars(input));
    if (!document) {
        // Rejected inputs run describe as well, so the error text is exercised too.
        describe(document.error());
        return;
    }
    fuzz::check(!document->chapters.empty(), "help: at least one chapter");
    std::set<std::string> ids;
    for (const HelpChapter& chapter : document->chapters) {
        // insert().second is false for an id already in the set, so the second of two chapters
        // with the same id aborts the run.
        fuzz::check(ids.insert(chapter.id).second, "help: chapter ids unique");
        for (const HelpContentBlock& block : chapter.blocks)
            if (const auto* image = std::get_if<help_block::Image>(&block))
                fuzz::check(isValidHelpImageName(image->name), "help: image names are resource names");
    }
}
