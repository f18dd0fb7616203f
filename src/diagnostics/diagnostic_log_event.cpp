/*
 * Turns a diagnostic record into one line of JSON and reads such a line back. Writing assembles
 * the text by hand in a fixed key order; reading uses nlohmann::json, takes the keys in any order
 * and ignores unknown ones. It checks that the required keys are present and of the right type
 * before converting values, and one bad field discards the whole line.
 */
#include "diagnostics/diagnostic_log_event.h"

#include <nlohmann/json.hpp>

#include "diagnostics/diagnostic_json.h"
#include "platform/core/json_nesting.h"

namespace tarnix {

std::string DiagnosticLogEvent::jsonLine() const {
    // Written field by field rather than through a JSON library: the bytes are fixed.
    std::string out = "{\"schemaVersion\":" + std::to_string(schemaVersion) + ",\"timestamp\":";
    diagnostic_json::appendString(out, diagnostic_json::iso8601Seconds(timestamp));
    out += ",\"category\":";
    diagnostic_json::appendString(out, toRaw(category));
    out += ",\"level\":";
    diagnostic_json::appendString(out, toRaw(level));
    out += ",\"event\":";
    diagnostic_json::appendString(out, event);
    if (sessionID) {
        out += ",\"sessionID\":";
        diagnostic_json::appendString(out, sessionID->uppercaseString());
    }
    // Written even when there are no pairs, as an empty object, because fromJSONLine refuses a
    // line without this key.
    out += ",\"metadata\":{";
    bool first = true;
    for (const auto& [key, value] : metadata) {
        if (!first) out += ',';
        first = false;
        diagnostic_json::appendString(out, key);
        out += ':';
        diagnostic_json::appendString(out, value);
    }
    out += "}}";
    return out;
}

std::optional<DiagnosticLogEvent> DiagnosticLogEvent::fromJSONLine(std::string_view line) {
    if (!platform::jsonNestingWithinLimit(line)) return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which the is_object()
    // test then rejects.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    // Gives null both for a missing key and for a value of another type, so one test covers both.
    // The pointers refer into json and are valid only while it lives.
    const auto stringAt = [&](const char* key) -> const std::string* {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const auto version = json.find("schemaVersion");
    const auto* timestamp = stringAt("timestamp");
    const auto* category = stringAt("category");
    const auto* level = stringAt("level");
    const auto* event = stringAt("event");
    const auto metadata = json.find("metadata");
    // The version must be an integer literal: 1 passes, 1.0 is parsed as a float and fails. Its
    // value is not compared with anything.
    if (version == json.end() || !version->is_number_integer() || !timestamp || !category || !level ||
        !event || metadata == json.end() || !metadata->is_object()) {
        return std::nullopt;
    }
    DiagnosticLogEvent record;
    record.schemaVersion = version->get<int>();
    const auto date = diagnostic_json::parseIso8601Seconds(*timestamp);
    const auto parsedCategory = diagnosticLogCategoryFromRaw(*category);
    const auto parsedLevel = diagnosticLogLevelFromRaw(*level);
    if (!date || !parsedCategory || !parsedLevel) return std::nullopt;
    record.timestamp = *date;
    record.category = *parsedCategory;
    record.level = *parsedLevel;
    record.event = *event;
    // Absent is fine, but a key that is present must hold a valid UUID: a null here rejects the
    // line.
    if (const auto session = json.find("sessionID"); session != json.end()) {
        if (!session->is_string()) return std::nullopt;
        record.sessionID = platform::Uuid::parse(session->get_ref<const std::string&>());
        if (!record.sessionID) return std::nullopt;
    }
    for (const auto& [key, value] : metadata->items()) {
        if (!value.is_string()) return std::nullopt;
        record.metadata.emplace(key, value.get<std::string>());
    }
    return record;
}

}  // namespace tarnix
