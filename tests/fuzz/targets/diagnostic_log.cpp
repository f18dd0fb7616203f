// The diagnostic log files as the support archive copies them (line splitting, parsing and
// redaction of every line), the stored records, the archive's manifest and the system's
// os-release text.
#include <nlohmann/json.hpp>

#include "diagnostics/diagnostic_bundle_manifest.h"
#include "diagnostics/diagnostic_log_copier.h"
#include "diagnostics/diagnostic_log_event.h"
#include "fuzz/fuzz_target.h"

using namespace tarnix;

TARNIX_FUZZ_TARGET(diagnostic_log) {
    const std::string_view text = fuzz::text(input);
    for (std::string_view line : diagnostic_log_copier::splitLines(text)) {
        fuzz::check(!line.empty(), "log: no empty lines");
        if (auto copied = diagnostic_log_copier::redactedLine(line)) {
            fuzz::check(copied->find('\n') == std::string::npos, "log: a copied line is one line");
            fuzz::check(!nlohmann::json::parse(*copied, nullptr, false).is_discarded(),
                        "log: a copied line is JSON");
        }
        if (auto event = DiagnosticLogEvent::fromJSONLine(line))
            fuzz::check(DiagnosticLogEvent::fromJSONLine(event->jsonLine()) == event,
                        "log: a record reads back");
    }
    diagnostic_log_copier::isAcceptableName(text);
    if (auto manifest = DiagnosticBundleManifest::decode(text))
        fuzz::check(DiagnosticBundleManifest::decode(manifest->encoded()) == manifest,
                    "manifest: reads back");
    DiagnosticSystemInfo::prettyNameFromOSRelease(text);
}
