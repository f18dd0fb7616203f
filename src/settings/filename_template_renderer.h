#pragma once
// The file name proposed when a capture is saved, from the user's template with the
// variables {yyyyMMdd} and {HHmmss}.

#include <expected>
#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace tarnix {

struct FilenameTemplateError {
    enum class Kind {
        unknownVariable,  // text: the offending brace pair or the stray brace
        empty,
        pathSeparator,
    };
    Kind kind = Kind::empty;
    std::string text;

    static FilenameTemplateError unknownVariable(std::string token) {
        return {Kind::unknownVariable, std::move(token)};
    }
    static FilenameTemplateError empty() { return {Kind::empty, {}}; }
    static FilenameTemplateError pathSeparator() { return {Kind::pathSeparator, {}}; }

    // The error's own description: Chinese in every interface language.
    std::string description() const;

    friend bool operator==(const FilenameTemplateError&, const FilenameTemplateError&) = default;
};

struct FilenameTemplateRenderer {
    static constexpr std::string_view dateVariable = "{yyyyMMdd}";
    static constexpr std::string_view timeVariable = "{HHmmss}";

    // Trims the template, refuses it when empty, when it holds "/", ":", NUL, a line feed or
    // a carriage return, or when a brace is left after the two variables are taken out; fills
    // in the date and time in `timeZone`, drops leading dots (no hidden files; dots alone are
    // `empty`) and appends ".png" unless the name already ends in it in any letter case.
    std::expected<std::string, FilenameTemplateError> render(std::string_view filenameTemplate,
                                                             platform::Date date,
                                                             const platform::TimeZone& timeZone) const;
};

}  // namespace tarnix
