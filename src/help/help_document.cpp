/*
 * Turns one JSON text into a HelpDocument or a HelpContentError, never a half-filled result.
 * decodeHelpDocument parses the bytes and walks the tree from decodeRoot down through chapters,
 * blocks and list items, handing each decode function a Decoder that knows where its value sits.
 * Failures inside the walk travel as exceptions and become decodingFailed at the outer function.
 * The checks on chapter ids and image names run last, on the finished document, and stop at the
 * first offender.
 */
#include "help/help_document.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace tarnix {

namespace {

using Json = nlohmann::json;

// Decoding stops at the first failure; the path of keys and array positions to the failing
// value goes into the message.
struct DecodeFailure {
    std::string message;
};

// Pairs the type checks with the path of the value being checked. key() and index() return a new
// Decoder with a longer path and leave this one as it was. The Json value travels separately, so
// the caller must pass the value that the path names, or the message points to the wrong place.
class Decoder {
  public:
    explicit Decoder(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string& why) const { throw DecodeFailure{path_ + ": " + why}; }

    Decoder key(std::string_view name) const { return Decoder(path_ + "." + std::string(name)); }
    Decoder index(size_t i) const { return Decoder(path_ + "[" + std::to_string(i) + "]"); }

    // This Decoder stands for the object, and a failure is reported on the child path. Callers run
    // requireObject first, because find() on an array or a number returns end() and the message
    // would blame a missing key.
    const Json& member(const Json& object, std::string_view name) const {
        auto it = object.find(name);
        if (it == object.end()) key(name).fail("required key is missing");
        if (it->is_null()) key(name).fail("null in place of a required value");
        return *it;
    }

    std::string string(const Json& value) const {
        if (!value.is_string()) fail("expected a string");
        return value.get<std::string>();
    }

    int64_t integer(const Json& value) const {
        if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
        // The parser stores a non-negative whole number as unsigned, so 3 comes here and -3 takes
        // the branch above. 9223372036854775808 fits uint64_t but is one past the int64_t maximum,
        // and fails.
        if (value.is_number_unsigned()) {
            const auto number = value.get<uint64_t>();
            if (number > uint64_t(std::numeric_limits<int64_t>::max())) fail("integer out of range");
            return int64_t(number);
        }
        // A number written with a fraction or exponent, or too large for uint64_t, arrives as a
        // double: 2.0 gives 2, 2.5 fails. The range test must precede the cast, since converting
        // an out-of-range double is undefined behaviour.
        if (value.is_number_float()) {
            const double number = value.get<double>();
            // 2^63 itself does not fit; every double below it that is integral does.
            if (std::trunc(number) != number || number < -9223372036854775808.0 ||
                number >= 9223372036854775808.0)
                fail("expected an integer");
            return int64_t(number);
        }
        fail("expected an integer");
    }

    void requireObject(const Json& value) const {
        if (!value.is_object()) fail("expected an object");
    }

    // index(i) gives each element its own path, such as "$.chapters[1]". An empty array is
    // accepted and gives an empty vector.
    template <typename Element>
    std::vector<Element> array(const Json& value,
                               Element (*decodeElement)(const Decoder&, const Json&)) const {
        if (!value.is_array()) fail("expected an array");
        std::vector<Element> result;
        result.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) result.push_back(decodeElement(index(i), value[i]));
        return result;
    }

    std::string requiredString(const Json& object, std::string_view name) const {
        return key(name).string(member(object, name));
    }

  private:
    std::string path_;
};

std::string decodeString(const Decoder& at, const Json& value) {
    return at.string(value);
}

std::vector<std::string> decodeStrings(const Decoder& at, const Json& value) {
    return at.array<std::string>(value, decodeString);
}

HelpShortcut decodeShortcut(const Decoder& at, const Json& value) {
    at.requireObject(value);
    HelpShortcut shortcut;
    shortcut.action = at.requiredString(value, "action");
    shortcut.keys = decodeStrings(at.key("keys"), at.member(value, "keys"));
    return shortcut;
}

HelpStep decodeStep(const Decoder& at, const Json& value) {
    at.requireObject(value);
    HelpStep step;
    step.text = at.requiredString(value, "text");
    // Uses find() because member() would fail on a step without keys. A value that is neither null
    // nor an array still fails, with a path ending in ".keys".
    if (auto it = value.find("keys"); it != value.end() && !it->is_null())
        step.keys = decodeStrings(at.key("keys"), *it);
    return step;
}

HelpFAQItem decodeQuestion(const Decoder& at, const Json& value) {
    at.requireObject(value);
    HelpFAQItem item;
    item.question = at.requiredString(value, "question");
    item.answer = at.requiredString(value, "answer");
    return item;
}

template <typename Element>
std::vector<Element> decodeItems(const Decoder& at, const Json& block,
                                 Element (*decodeElement)(const Decoder&, const Json&)) {
    return at.key("items").array<Element>(at.member(block, "items"), decodeElement);
}

// The "type" string picks the variant alternative, and only the keys of that alternative are read;
// extra keys are ignored. A new block kind needs a branch here as well as an alternative in
// HelpContentBlock, otherwise its type string rejects the whole document.
HelpContentBlock decodeBlock(const Decoder& at, const Json& value) {
    using namespace help_block;
    at.requireObject(value);
    const std::string type = at.requiredString(value, "type");
    if (type == "heading") {
        const int64_t level = at.key("level").integer(at.member(value, "level"));
        return Heading{level, at.requiredString(value, "text")};
    }
    if (type == "paragraph") return Paragraph{at.requiredString(value, "text")};
    if (type == "steps") return Steps{decodeItems<HelpStep>(at, value, decodeStep)};
    if (type == "bullets") return Bullets{decodeItems<std::string>(at, value, decodeString)};
    if (type == "shortcuts") return Shortcuts{decodeItems<HelpShortcut>(at, value, decodeShortcut)};
    if (type == "image") {
        Image image;
        image.name = at.requiredString(value, "name");
        image.caption = at.requiredString(value, "caption");
        image.accessibilityLabel = at.requiredString(value, "accessibilityLabel");
        return image;
    }
    if (type == "note" || type == "warning") {
        std::string title = at.requiredString(value, "title");
        std::string text = at.requiredString(value, "text");
        if (type == "note") return Note{std::move(title), std::move(text)};
        return Warning{std::move(title), std::move(text)};
    }
    if (type == "faq") return FAQ{decodeItems<HelpFAQItem>(at, value, decodeQuestion)};
    // Reported on the "type" key, as in "$.chapters[0].blocks[3].type: Unknown help content block
    // type: table". fail() does not return, so no value is needed after it.
    at.key("type").fail("Unknown help content block type: " + type);
}

// All seven keys must be present, but strings and lists may be empty here; a blank id is caught
// later by checkChapterIDs.
HelpChapter decodeChapter(const Decoder& at, const Json& value) {
    at.requireObject(value);
    HelpChapter chapter;
    chapter.id = at.requiredString(value, "id");
    chapter.navigationTitle = at.requiredString(value, "navigationTitle");
    chapter.title = at.requiredString(value, "title");
    chapter.introduction = at.requiredString(value, "introduction");
    chapter.tableOfContents = decodeStrings(at.key("tableOfContents"), at.member(value, "tableOfContents"));
    chapter.shortcuts =
        at.key("shortcuts").array<HelpShortcut>(at.member(value, "shortcuts"), decodeShortcut);
    chapter.blocks = at.key("blocks").array<HelpContentBlock>(at.member(value, "blocks"), decodeBlock);
    return chapter;
}

HelpDocument decodeRoot(const Json& root) {
    const Decoder at("$");
    at.requireObject(root);
    HelpDocument document;
    document.version = at.key("version").integer(at.member(root, "version"));
    document.language = at.requiredString(root, "language");
    document.windowTitle = at.requiredString(root, "windowTitle");
    document.chapters = at.key("chapters").array<HelpChapter>(at.member(root, "chapters"), decodeChapter);
    return document;
}

// True for an empty string too. Only the six ASCII whitespace characters listed count as blank.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// Ids are compared exactly as written, so "intro" and "Intro" differ. The blank test precedes the
// insert, so two empty ids are reported as emptyChapterID and not as a duplicate.
std::expected<void, HelpContentError> checkChapterIDs(const HelpDocument& document) {
    if (document.chapters.empty())
        return std::unexpected(HelpContentError{HelpContentErrorCode::emptyChapters, {}});
    std::set<std::string> seen;
    for (const HelpChapter& chapter : document.chapters) {
        if (isBlank(chapter.id))
            return std::unexpected(HelpContentError{HelpContentErrorCode::emptyChapterID, {}});
        if (!seen.insert(chapter.id).second)
            return std::unexpected(HelpContentError{HelpContentErrorCode::duplicateChapterID, chapter.id});
    }
    return {};
}

// Image names become file names under the help image folders; a name that could reach any
// other file is refused with the document.
std::expected<void, HelpContentError> checkImageNames(const HelpDocument& document) {
    for (const HelpChapter& chapter : document.chapters) {
        for (const HelpContentBlock& block : chapter.blocks) {
            const auto* image = std::get_if<help_block::Image>(&block);
            if (image && !isValidHelpImageName(image->name))
                return std::unexpected(HelpContentError{HelpContentErrorCode::invalidImageName, image->name});
        }
    }
    return {};
}

}  // namespace

bool isValidHelpImageName(std::string_view name) {
    // The length 3 is needed because the list ends in a NUL: without it the view would stop there
    // and hold only the two slashes. The second test refuses ".." anywhere, so "a..b" fails too.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::string describe(const HelpContentError& error) {
    // There is no default case, so a compiler that checks enum switches can point out a code
    // without a text.
    switch (error.code) {
        case HelpContentErrorCode::missingResource:
            return "missing help resource " + error.detail;
        case HelpContentErrorCode::duplicateChapterID:
            return "duplicate chapter id " + error.detail;
        case HelpContentErrorCode::emptyChapters:
            return "the document has no chapters";
        case HelpContentErrorCode::emptyChapterID:
            return "a chapter id is blank";
        case HelpContentErrorCode::invalidImageName:
            return "image name is not a resource name: " + error.detail;
        case HelpContentErrorCode::decodingFailed:
            return "cannot decode the help document: " + error.detail;
        case HelpContentErrorCode::readFailed:
            return "cannot read " + error.detail;
    }
    return "unknown help content error";
}

std::expected<HelpDocument, HelpContentError> decodeHelpDocument(std::span<const char> bytes) {
    HelpDocument document;
    // DecodeFailure has no base class, so it needs its own handler; the second one takes the
    // parser's syntax errors, including the one for empty input.
    try {
        document = decodeRoot(Json::parse(bytes.begin(), bytes.end()));
    } catch (const DecodeFailure& failure) {
        return std::unexpected(HelpContentError{HelpContentErrorCode::decodingFailed, failure.message});
    } catch (const Json::exception& failure) {
        return std::unexpected(HelpContentError{HelpContentErrorCode::decodingFailed, failure.what()});
    }
    if (auto checked = checkChapterIDs(document); !checked) return std::unexpected(checked.error());
    if (auto checked = checkImageNames(document); !checked) return std::unexpected(checked.error());
    return document;
}

}  // namespace tarnix
