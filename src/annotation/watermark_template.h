#pragma once
// Expansion of a watermark's text template: date and time variables between dollar signs
// ("$yyyy-MM-dd HH:mm:ss$") become the watermark's moment seen at its fixed time-zone offset.
// Text that cannot be read as a variable stays exactly as written, and a notice says why (in
// Simplified Chinese; the watermark panel shows it in the interface language).

#include <optional>
#include <string>

#include "annotation/watermark_spec.h"

namespace tarnix::WatermarkRenderer {

inline constexpr const char* kUnknownTimeVariableNotice = "未知时间变量，已按原文显示";
inline constexpr const char* kUnterminatedTimeVariableNotice = "时间变量缺少结束符 $";

struct ExpandedWatermarkText {
    std::string text;
    // Absent when every variable was valid and closed; otherwise the last problem met.
    std::optional<std::string> notice;
    friend bool operator==(const ExpandedWatermarkText&, const ExpandedWatermarkText&) = default;
};

// Uses template_, timeBasis and timeZoneOffsetMinutes of the watermark. No side effects; never
// fails. Does not trim or count lines: the callers apply their own limits.
ExpandedWatermarkText expandTemplate(const WatermarkSpec& spec);

}  // namespace tarnix::WatermarkRenderer
