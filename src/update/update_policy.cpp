/*
 * Turns the text of an update policy into checked values and works out from them whether a given
 * version and build is up to date, may update or has to. Text is parsed without exceptions, each
 * object is held against its list of allowed keys, and its fields are then read in turn; the first
 * failure travels up unchanged as a typed error. The evaluation looks at the requirements first
 * and at the latest release only when none is unmet, with the same version order for both. The
 * encoders write the key names that the decoders accept.
 */
#include "update/update_policy.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace tarnix {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

UpdateDecodingError decodingError(UpdateDecodingError::Kind kind, std::string detail = {}) {
    return {kind, std::move(detail)};
}

// Refuses any key outside the allowed list, before a field is read.
Decoded<void> rejectUnknownKeys(const Json& object, const std::vector<std::string_view>& allowed) {
    // An array must stop here: the library numbers its elements when it iterates, so [1,2] would
    // otherwise be reported as having the unexpected keys "0" and "1".
    if (!object.is_object()) return std::unexpected(decodingError(UpdateDecodingError::Kind::typeMismatch));
    // All unknown keys are gathered before the refusal, so one message names them together: extra
    // keys b and a give Unexpected keys: ["a", "b"].
    std::set<std::string> unknown;
    for (const auto& [key, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) unknown.insert(key);
    }
    if (unknown.empty()) return {};
    std::string description = "Unexpected keys: [";
    bool first = true;
    for (const auto& key : unknown) {
        description += (first ? "\"" : ", \"") + key + "\"";
        first = false;
    }
    return std::unexpected(decodingError(UpdateDecodingError::Kind::unexpectedKeys, description + "]"));
}

// The pointer leads into the parsed document and must not outlive it; callers copy the value out.
// A key whose value is null counts as present and is refused afterwards by the type check as
// typeMismatch, not as missingKey.
Decoded<const Json*> field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::unexpected(decodingError(UpdateDecodingError::Kind::missingKey, key));
    return &*it;
}

Decoded<std::string> stringField(const Json& object, const char* key) {
    auto value = field(object, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string())
        return std::unexpected(decodingError(UpdateDecodingError::Kind::typeMismatch, key));
    return (*value)->get<std::string>();
}

Decoded<int64_t> integerField(const Json& object, const char* key) {
    auto value = field(object, key);
    if (!value) return std::unexpected(value.error());
    const Json& v = **value;
    // The library stores an integer without a minus sign as unsigned, and is_number_integer is
    // true for those as well. So this branch has to come first: 9223372036854775808, one above the
    // largest int64_t, would otherwise be converted to a negative number.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::unexpected(decodingError(UpdateDecodingError::Kind::invalidValue, key));
        return int64_t(v.get<uint64_t>());
    }
    // Negative integers pass this test. A number written as 1.0 is floating point to the library
    // and is refused, although its value is whole.
    if (!v.is_number_integer())
        return std::unexpected(decodingError(UpdateDecodingError::Kind::typeMismatch, key));
    return v.get<int64_t>();
}

// Keeps two failures apart: a value that is no string gives typeMismatch from stringField, a
// string that is no strict timestamp gives invalidDate.
Decoded<platform::Date> dateField(const Json& object, const char* key) {
    auto text = stringField(object, key);
    if (!text) return std::unexpected(text.error());
    auto date = parseStrictUTCTimestamp(*text);
    if (!date) return std::unexpected(decodingError(UpdateDecodingError::Kind::invalidDate, key));
    return *date;
}

// A URL text: an absolute reference with a scheme and no white space or control characters.
bool formsURL(std::string_view text) {
    // A colon in first place means an empty scheme, so ":a" is refused as well as a text without a
    // colon.
    auto colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    // Without the cast, bytes of 0x80 and more would be negative where char is signed and would
    // count as control characters.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

Decoded<AppUpdateRelease> releaseFrom(const Json& object) {
    if (auto r =
            rejectUnknownKeys(object, {"version", "buildNumber", "downloadUrl", "sha256", "releaseNotes"});
        !r)
        return std::unexpected(r.error());
    AppUpdateRelease release;
    auto version = stringField(object, "version");
    if (!version) return std::unexpected(version.error());
    auto build = integerField(object, "buildNumber");
    if (!build) return std::unexpected(build.error());
    auto url = stringField(object, "downloadUrl");
    if (!url) return std::unexpected(url.error());
    if (!formsURL(*url))
        return std::unexpected(decodingError(UpdateDecodingError::Kind::invalidValue, "downloadUrl"));
    auto digest = stringField(object, "sha256");
    if (!digest) return std::unexpected(digest.error());
    auto notes = stringField(object, "releaseNotes");
    if (!notes) return std::unexpected(notes.error());
    return AppUpdateRelease{*version, *build, *url, *digest, *notes};
}

Decoded<AppUpdateRequirement> requirementFrom(const Json& object) {
    if (auto r = rejectUnknownKeys(object, {"minimumVersion", "minimumBuildNumber", "enforceAfter"}); !r)
        return std::unexpected(r.error());
    auto version = stringField(object, "minimumVersion");
    if (!version) return std::unexpected(version.error());
    auto build = integerField(object, "minimumBuildNumber");
    if (!build) return std::unexpected(build.error());
    auto enforceAfter = dateField(object, "enforceAfter");
    if (!enforceAfter) return std::unexpected(enforceAfter.error());
    return AppUpdateRequirement{*version, *build, *enforceAfter};
}

// One bad item refuses the whole list, so a caller never gets part of the requirements. An empty
// array is valid, while an absent key is an error.
Decoded<std::vector<AppUpdateRequirement>> requirementsFrom(const Json& object) {
    auto value = field(object, "requirements");
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_array())
        return std::unexpected(decodingError(UpdateDecodingError::Kind::typeMismatch, "requirements"));
    std::vector<AppUpdateRequirement> requirements;
    for (const auto& item : **value) {
        auto requirement = requirementFrom(item);
        if (!requirement) return std::unexpected(requirement.error());
        requirements.push_back(std::move(*requirement));
    }
    return requirements;
}

// Only decodes and reads no clock: a policy whose expiresAt has passed still decodes. The fields
// are read in a fixed order, so of several faults the first in that order is the one reported.
Decoded<AppUpdatePolicy> policyFrom(const Json& object) {
    if (auto r = rejectUnknownKeys(object,
                                   {"schemaVersion", "generatedAt", "expiresAt", "latest", "requirements"});
        !r)
        return std::unexpected(r.error());
    AppUpdatePolicy policy;
    auto schema = integerField(object, "schemaVersion");
    if (!schema) return std::unexpected(schema.error());
    auto generatedAt = dateField(object, "generatedAt");
    if (!generatedAt) return std::unexpected(generatedAt.error());
    auto expiresAt = dateField(object, "expiresAt");
    if (!expiresAt) return std::unexpected(expiresAt.error());
    auto latestJSON = field(object, "latest");
    if (!latestJSON) return std::unexpected(latestJSON.error());
    auto latest = releaseFrom(**latestJSON);
    if (!latest) return std::unexpected(latest.error());
    auto requirements = requirementsFrom(object);
    if (!requirements) return std::unexpected(requirements.error());
    return AppUpdatePolicy{*schema, *generatedAt, *expiresAt, std::move(*latest), std::move(*requirements)};
}

Decoded<Json> parseJSON(std::string_view text) {
    // The last argument turns off the parser's exceptions; malformed text, or further text after
    // the document, then gives a discarded value.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::unexpected(decodingError(UpdateDecodingError::Kind::notJSON));
    return json;
}

// The ordered JSON type keeps keys in the order of insertion, so the order of these assignments is
// the order in the output and moving one changes the bytes.
OrderedJson releaseJSON(const AppUpdateRelease& release) {
    OrderedJson json;
    json["version"] = release.version;
    json["buildNumber"] = release.buildNumber;
    json["downloadUrl"] = release.downloadURL;
    json["sha256"] = release.sha256;
    json["releaseNotes"] = release.releaseNotes;
    return json;
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digit test comes first because from_chars alone would take a leading minus. Leading zeros
// are allowed, "007" gives 7, and a number too large for int64_t gives nothing.
std::optional<int64_t> parseDigits(std::string_view text) {
    if (!isDigits(text)) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pieces are views into the text and live only as long as it does. With dropEmpty "a..b" gives
// two pieces, without it three, the middle one empty.
std::vector<std::string_view> split(std::string_view text, char separator, bool dropEmpty) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!piece.empty() || !dropEmpty) pieces.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

// Splits at the first separator into at most two non-empty pieces.
std::vector<std::string_view> splitOnce(std::string_view text, char separator) {
    // Later separators stay in the second piece: "1.2.3-rc-1" gives "1.2.3" and "rc-1". Empty
    // sides are left out, so the result can hold zero, one or two pieces and callers must look at
    // its size.
    std::vector<std::string_view> pieces;
    size_t at = text.find(separator);
    std::string_view first = text.substr(0, at);
    if (!first.empty()) pieces.push_back(first);
    if (at != std::string_view::npos && at + 1 < text.size()) pieces.push_back(text.substr(at + 1));
    return pieces;
}

// A signed decimal identifier, as pre-release ordering compares numbers.
std::optional<int64_t> signedInteger(std::string_view text) {
    // from_chars reads a minus but no plus, so the plus is taken off by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The first differing pair decides. Two numbers compare by value, so rc.9 precedes rc.10, which a
// text comparison would reverse; a number precedes a word; two words compare byte by byte. A
// number too large for int64_t counts as a word. When one list is the beginning of the other, the
// shorter comes first: beta precedes beta.1.
bool precedesByIdentifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const size_t count = std::min(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        if (a[i] == b[i]) continue;
        auto na = signedInteger(a[i]);
        auto nb = signedInteger(b[i]);
        if (na && nb) return *na < *nb;
        if (na) return true;
        if (nb) return false;
        return a[i] < b[i];
    }
    return a.size() < b.size();
}

// The month must already lie in 1 to 12, since it indexes the table. Century years are leap years
// only when 400 divides them: February has 28 days in 1900 and 29 in 2000.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Only digits are accepted, so a sign or a space inside a field refuses the timestamp. The
// narrowing to int holds for the short lengths used here, two and four.
std::optional<int> fixedNumber(std::string_view text, size_t at, size_t length) {
    if (at + length > text.size()) return std::nullopt;
    auto value = parseDigits(text.substr(at, length));
    if (!value) return std::nullopt;
    return int(*value);
}

}  // namespace

Decoded<AppUpdatePolicy> decodeUpdatePolicy(std::string_view json) {
    auto parsed = parseJSON(json);
    if (!parsed) return std::unexpected(parsed.error());
    return policyFrom(*parsed);
}

Decoded<AppUpdateRelease> decodeUpdateRelease(std::string_view json) {
    auto parsed = parseJSON(json);
    if (!parsed) return std::unexpected(parsed.error());
    return releaseFrom(*parsed);
}

// The payload and the signature are returned as the text they arrived in; nothing is decoded or
// verified at this point.
Decoded<SignedEnvelope> decodeSignedEnvelope(std::string_view json) {
    auto parsed = parseJSON(json);
    if (!parsed) return std::unexpected(parsed.error());
    const Json& object = *parsed;
    if (auto r = rejectUnknownKeys(object, {"keyId", "payload", "signature"}); !r)
        return std::unexpected(r.error());
    auto keyId = stringField(object, "keyId");
    if (!keyId) return std::unexpected(keyId.error());
    auto payload = stringField(object, "payload");
    if (!payload) return std::unexpected(payload.error());
    auto signature = stringField(object, "signature");
    if (!signature) return std::unexpected(signature.error());
    return SignedEnvelope{*keyId, *payload, *signature};
}

std::string encodeUpdatePolicy(const AppUpdatePolicy& policy) {
    OrderedJson json;
    json["schemaVersion"] = policy.schemaVersion;
    json["generatedAt"] = platform::iso8601UTC(policy.generatedAt);
    json["expiresAt"] = platform::iso8601UTC(policy.expiresAt);
    json["latest"] = releaseJSON(policy.latest);
    // Set before the loop so that a policy without requirements writes an empty array. Otherwise
    // the key would be absent, and requirementsFrom would refuse the text.
    json["requirements"] = OrderedJson::array();
    for (const auto& requirement : policy.requirements) {
        OrderedJson item;
        item["minimumVersion"] = requirement.minimumVersion;
        item["minimumBuildNumber"] = requirement.minimumBuildNumber;
        item["enforceAfter"] = platform::iso8601UTC(requirement.enforceAfter);
        json["requirements"].push_back(item);
    }
    return json.dump();
}

std::string encodeSignedEnvelope(const SignedEnvelope& envelope) {
    OrderedJson json;
    json["keyId"] = envelope.keyId;
    json["payload"] = envelope.payload;
    json["signature"] = envelope.signature;
    return json.dump();
}

std::optional<platform::Date> parseStrictUTCTimestamp(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss, then optionally "." and one to six digits, then Z.
    if (text.size() < 20 || text.back() != 'Z') return std::nullopt;
    // The length test above makes these fixed positions valid: the shortest form,
    // "2024-02-29T23:59:59Z", has exactly 20 characters.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto year = fixedNumber(text, 0, 4), month = fixedNumber(text, 5, 2), day = fixedNumber(text, 8, 2);
    auto hour = fixedNumber(text, 11, 2), minute = fixedNumber(text, 14, 2),
         second = fixedNumber(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The order of the tests matters: the month's range is settled before daysInMonth uses it as
    // an index.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    // What stands between the seconds and the Z: empty for 20 characters, ".250" for 24.
    std::string_view rest = text.substr(19, text.size() - 20);
    int64_t microseconds = 0;
    if (!rest.empty()) {
        std::string_view digits = rest.substr(1);
        if (rest[0] != '.' || digits.size() < 1 || digits.size() > 6 || !isDigits(digits))
            return std::nullopt;
        microseconds = *parseDigits(digits);
        // Scales the fraction to six places: ".25" is read as 25 and multiplied by ten four times,
        // which gives 250000 microseconds.
        for (size_t i = digits.size(); i < 6; ++i) microseconds *= 10;
    }
    using namespace std::chrono;
    const sys_days date = year_month_day(std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                         std::chrono::day(unsigned(*day)));
    return platform::dateFromUTC(
        date, hours(*hour) + minutes(*minute) + seconds(*second) + std::chrono::microseconds(microseconds));
}

// Cuts off the part after "+" first, then splits at the first "-". So "1.4.0-rc.2+77" becomes the
// components 1, 4, 0 and the identifiers "rc" and "2", and the 77 has no part in any comparison.
std::optional<ParsedReleaseVersion> parseReleaseVersion(std::string_view text) {
    auto withoutBuild = splitOnce(text, '+');
    if (!withoutBuild.empty()) text = withoutBuild.front();
    auto pieces = splitOnce(text, '-');
    if (pieces.empty()) return std::nullopt;
    // Empty pieces are kept on purpose: "1..2.3" makes four and is refused, whereas dropping the
    // empty one would let it pass as 1.2.3.
    auto core = split(pieces[0], '.', false);
    if (core.size() != 3) return std::nullopt;
    ParsedReleaseVersion version;
    for (auto piece : core) {
        auto value = parseDigits(piece);
        if (!value) return std::nullopt;
        version.components.push_back(*value);
    }
    // A plain release leaves prereleaseIdentifiers unset, which is how compareReleaseVersions
    // tells it from a pre-release.
    if (pieces.size() == 2) {
        std::vector<std::string> identifiers;
        for (auto identifier : split(pieces[1], '.', true)) identifiers.emplace_back(identifier);
        version.prereleaseIdentifiers = std::move(identifiers);
    }
    return version;
}

bool compareReleaseVersions(const ParsedReleaseVersion& a, const ParsedReleaseVersion& b) {
    if (a.components != b.components) return a.components < b.components;
    // Reached with equal components: a plain release does not precede another one, nor its own
    // pre-releases.
    if (!a.prereleaseIdentifiers) return false;
    if (!b.prereleaseIdentifiers) return true;
    return precedesByIdentifiers(*a.prereleaseIdentifiers, *b.prereleaseIdentifiers);
}

bool isSameReleaseVersion(const ParsedReleaseVersion& a, const ParsedReleaseVersion& b) {
    return a == b;
}

// The build number counts only between equal versions. Against a minimum of 2.0.0 with build 50,
// version 2.0.0 with build 49 fails, while 2.0.1 with build 1 meets it.
bool failsRequirement(std::string_view version, int64_t build, const AppUpdateRequirement& requirement) {
    auto current = parseReleaseVersion(version);
    auto minimum = parseReleaseVersion(requirement.minimumVersion);
    if (!current || !minimum) return false;
    if (compareReleaseVersions(*current, *minimum)) return true;
    return isSameReleaseVersion(*current, *minimum) && build < requirement.minimumBuildNumber;
}

std::optional<int64_t> parseBuildNumber(std::string_view text) {
    // The sign is handled here because parseDigits takes digits alone; "-12" gives -12 and "+-3"
    // gives nothing. The negation cannot overflow, as the magnitude has already fitted into
    // int64_t.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const bool negative = text.front() == '-';
        auto value = parseDigits(text.substr(1));
        if (!value) return std::nullopt;
        return negative ? -*value : *value;
    }
    return parseDigits(text);
}

UpdateCheckResult AppUpdatePolicy::evaluate(std::string_view currentVersion, int64_t currentBuild) const {
    using Kind = UpdateCheckResult::Kind;
    // Holds pointers into the policy's own requirements, which this const method leaves in place.
    std::vector<const AppUpdateRequirement*> unmet;
    for (const auto& requirement : requirements) {
        if (failsRequirement(currentVersion, currentBuild, requirement)) unmet.push_back(&requirement);
    }
    const AppUpdateRequirement* enforced = nullptr;
    for (const auto* requirement : unmet) {
        // The policy's generatedAt serves as the present moment, so the answer does not depend on
        // the local clock. A requirement enforced after noon is still in grace for a policy
        // generated at 11:59 and enforced for one generated at exactly 12:00.
        if (requirement->enforceAfter > generatedAt) continue;
        // Among several enforced requirements the highest minimum build number wins and the first
        // listed keeps a tie. The choice affects only the date in the result, since the latest
        // release is given in each case.
        if (!enforced || requirement->minimumBuildNumber > enforced->minimumBuildNumber)
            enforced = requirement;
    }
    if (enforced) return {Kind::required, enforced->enforceAfter, latest};
    if (!unmet.empty()) {
        // In grace the nearest deadline is the one to report. The list is not empty here, so its
        // front exists.
        const AppUpdateRequirement* earliest = unmet.front();
        for (const auto* requirement : unmet) {
            if (requirement->enforceAfter < earliest->enforceAfter) earliest = requirement;
        }
        return {Kind::grace, earliest->enforceAfter, latest};
    }
    auto current = parseReleaseVersion(currentVersion);
    auto offered = parseReleaseVersion(latest.version);
    if (!current || !offered) return {Kind::upToDate};
    // For equal versions the build number decides: build 41 is offered a latest build 42, while 42
    // or higher is up to date.
    if (isSameReleaseVersion(*current, *offered))
        return currentBuild < latest.buildNumber ? UpdateCheckResult{Kind::available, std::nullopt, latest}
                                                 : UpdateCheckResult{Kind::upToDate};
    // A running version newer than the latest release is up to date, so no older release is
    // offered.
    return compareReleaseVersions(*current, *offered)
               ? UpdateCheckResult{Kind::available, std::nullopt, latest}
               : UpdateCheckResult{Kind::upToDate};
}

}  // namespace tarnix
