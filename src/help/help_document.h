#pragma once
// The help document: chapters of fixed parts and typed content blocks, decoded from one JSON
// text per language and checked before anything shows it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tarnix {

struct HelpShortcut {
    std::string action;
    std::vector<std::string> keys;
    friend bool operator==(const HelpShortcut&, const HelpShortcut&) = default;
};

struct HelpStep {
    std::string text;
    // Absent when the document gives no "keys" or null; present and empty for [].
    std::optional<std::vector<std::string>> keys;
    friend bool operator==(const HelpStep&, const HelpStep&) = default;
};

struct HelpFAQItem {
    std::string question;
    std::string answer;
    friend bool operator==(const HelpFAQItem&, const HelpFAQItem&) = default;
};

namespace help_block {
struct Heading {
    int64_t level = 0;
    std::string text;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct Paragraph {
    std::string text;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct Steps {
    std::vector<HelpStep> items;
    friend bool operator==(const Steps&, const Steps&) = default;
};
struct Bullets {
    std::vector<std::string> items;
    friend bool operator==(const Bullets&, const Bullets&) = default;
};
struct Shortcuts {
    std::vector<HelpShortcut> items;
    friend bool operator==(const Shortcuts&, const Shortcuts&) = default;
};
struct Image {
    std::string name;
    std::string caption;
    std::string accessibilityLabel;
    friend bool operator==(const Image&, const Image&) = default;
};
struct Note {
    std::string title;
    std::string text;
    friend bool operator==(const Note&, const Note&) = default;
};
struct Warning {
    std::string title;
    std::string text;
    friend bool operator==(const Warning&, const Warning&) = default;
};
struct FAQ {
    std::vector<HelpFAQItem> items;
    friend bool operator==(const FAQ&, const FAQ&) = default;
};
}  // namespace help_block

using HelpContentBlock = std::variant<help_block::Heading, help_block::Paragraph, help_block::Steps,
                                      help_block::Bullets, help_block::Shortcuts, help_block::Image,
                                      help_block::Note, help_block::Warning, help_block::FAQ>;

struct HelpChapter {
    std::string id;
    std::string navigationTitle;
    std::string title;
    std::string introduction;
    std::vector<std::string> tableOfContents;
    std::vector<HelpShortcut> shortcuts;
    std::vector<HelpContentBlock> blocks;
    friend bool operator==(const HelpChapter&, const HelpChapter&) = default;
};

struct HelpDocument {
    int64_t version = 0;
    std::string language;
    std::string windowTitle;
    std::vector<HelpChapter> chapters;
    friend bool operator==(const HelpDocument&, const HelpDocument&) = default;
};

enum class HelpContentErrorCode {
    missingResource,     // detail: the resource path looked for
    duplicateChapterID,  // detail: the repeated id as written
    emptyChapters,
    emptyChapterID,
    invalidImageName,  // detail: the image name, which would name a path
    decodingFailed,    // detail: where and why
    readFailed,        // detail: the file that could not be read
};

struct HelpContentError {
    HelpContentErrorCode code;
    std::string detail;
    friend bool operator==(const HelpContentError&, const HelpContentError&) = default;
};

// A one-line description for logs; the help window shows one fixed text for every failure.
std::string describe(const HelpContentError& error);

// Decodes and checks one document: at least one chapter, chapter ids not blank and unique,
// and image names that are resource names (no "/", "\", ".." or NUL). Reads no file.
std::expected<HelpDocument, HelpContentError> decodeHelpDocument(std::span<const char> bytes);

// True when the name can only name a file inside the help image folders.
bool isValidHelpImageName(std::string_view name);

}  // namespace tarnix
