/*
 * Turns keys into text for the user, in English or Chinese, from two constant tables. The first
 * goes by position: L10n::text uses the numeric value of a key as the index, so the rows have to
 * follow the enum in the header. The second goes by string identifier and is copied once into a
 * map, which L10n::toolbarTitle searches. Both routes end in pick, which chooses between the two
 * columns, and both hand the caller a std::string of its own.
 */
#include "settings/l10n.h"

#include <array>
#include <map>

namespace tarnix {

namespace {

// One text in both languages. The views point at string literals, which live as long as the
// program, so a Pair can be copied freely between the tables and the map. Placeholders such as
// {folder} and {reason} have to stand in both columns with the same spelling, since text() returns
// them unfilled.
struct Pair {
    std::string_view english;
    std::string_view chinese;
};

// In key order; the extra-long detail is joined from the three texts after it.
constexpr std::array<Pair, L10n::keyCount> texts = {{
    {"Scroll Capture", "滚动截图"},
    {"Finish Scroll Capture", "完成滚动截图"},
    {"Cancel", "取消"},
    {"The current frame cannot be matched reliably. Scroll back to the last successful position, then "
     "continue "
     "slowly.",
     "当前画面无法与上一次成功截图可靠匹配，请滚回最后成功位置后缓慢滚动"},
    {"No movement detected. Trying another point inside the selection.",
     "未检测到滚动，正在自动切换选区内的滚动位置"},
    {"The capture has reached its size or memory limit. Finish and save the stitched content.",
     "已达到长截图的尺寸或内存上限，请完成并保存已拼接内容"},
    {"The scroll capture exceeded the maximum height of 200,000 pixels and has stopped stitching. Finish and "
     "save "
     "the current capture.",
     "滚动截图已达到最大高度 200,000 像素，已停止继续拼接，请完成并保存当前截图。"},
    {"Capture failed. Please try again.", "截图失败，请重试"},
    {"Entering Extra-Long Capture Mode", "即将进入超长截图模式"},
    {"", ""},  // scrollCaptureSuperLongDetail, joined below
    {"This capture is over 29,000 pixels tall. Continuing will allow PNG saving only.",
     "当前截图高度已超过 29,000 像素。继续截图后，将仅支持保存为 PNG。"},
    {"The image is saved losslessly at its original pixel size. Some viewers may show only a low-resolution "
     "preview "
     "or may not fully process extra-long images.",
     "图片仍按原始像素无损保存。部分图片查看器可能只显示低清预览，或无法完整处理超长图片。"},
    {"The capture is never downscaled as it grows. It stops stitching after the height exceeds 200,000 "
     "pixels.",
     "截图不会缩放或降低清晰度；当高度超过 200,000 像素后将停止继续拼接。"},
    {"Continue Capture", "继续截图"},
    {"Saving Long Capture", "正在保存长截图"},
    {"Writing PNG", "正在写入 PNG"},
    {"Pressing Esc does not cancel saving", "保存期间按 Esc 不会取消"},
    {"Cancel Saving", "取消保存"},
    {"Cancelling…", "正在取消…"},
    {"Copy", "复制"},
    {"Save", "保存"},
    {"Pin", "贴图"},
    {"Finish", "完成编辑"},
    {"Close", "关闭"},
    {"Long Capture Editor", "长截图编辑"},
    {"Full Screen Capture Editor", "全屏截图编辑"},
    {"Unable to Open Long Capture Editor", "无法打开长截图编辑器"},
    {"The complete long capture is preserved. Save it as PNG now?", "完整长截图已保留。是否立即保存为 PNG？"},
    {"Later", "稍后"},
    {"OK", "确定"},
    {"Press C to copy HEX", "按 C 复制HEX颜色值"},
    {"Press C to copy RGB", "按 C 复制RGB颜色值"},
    {"Copied", "复制成功"},
    {"Press Shift to switch RGB/HEX", "按 Shift 切换 RGB/HEX"},
    {"Corner Radius", "圆角半径"},
    {"Outline Width", "描边粗细"},
    {"Not enough disk space in {folder}: the PNG was not saved. The capture is kept: free some space there, "
     "or press Return to save it in another folder.",
     "{folder} 所在磁盘空间不足，PNG "
     "未保存。已截取的内容会保留：请释放该磁盘的空间，或按回车键保存到其他文件夹"},
    {"The disk holding the temporary files ({folder}) is full. The captured content is kept: free some space "
     "there, then press Return to finish.",
     "存放临时文件的磁盘（{folder}）已满。已截取的内容会保留：请释放该磁盘的空间后按回车键完成截图"},
    {"Scroll Capture Cannot Start", "无法开始滚动截图"},
    {"Tarnix cannot keep the capture's temporary files in {folder}: {reason}",
     "Tarnix 无法在 {folder} 中存放滚动截图的临时文件：{reason}"},
    {"The PNG was not saved: Tarnix cannot write in the folder {folder} ({reason}). The capture is kept: "
     "press "
     "Return to save it in another folder.",
     "PNG 未保存：Tarnix 无法写入文件夹 "
     "{folder}（{reason}）。已截取的内容会保留：请按回车键保存到其他文件夹"},
    {"The PNG was not saved: Tarnix cannot keep the capture's temporary files in {folder}: {reason}. The "
     "capture is kept: make that folder usable again, then press Return to save.",
     "PNG 未保存：Tarnix 无法在 {folder} "
     "中存放滚动截图的临时文件：{reason}。已截取的内容会保留：请恢复该文件夹后"
     "按回车键保存"},
}};

// Several rows may share a title, as eraser and eraserPoint do, but each needs a key of its own.
struct Title {
    std::string_view key;
    Pair title;
};

// The count has to grow with the rows. A 45th row under the count 44 does not compile, while a
// count above the number of rows pads the array with empty-keyed rows that would enter the map
// too. Row order carries no meaning here.
constexpr std::array<Title, 44> titles = {{
    {"rectangle", {"Shape", "形状"}},
    {"polyline", {"Arrow", "箭头线"}},
    {"pen", {"Pen", "画笔"}},
    {"marker", {"Highlighter", "荧光笔"}},
    {"eyedropper", {"Color Picker | Measure", "取色 ｜ 测距"}},
    {"mosaic", {"Redact", "马赛克"}},
    {"mosaicBlur", {"Gaussian Blur", "高斯"}},
    {"mosaicPixel", {"Pixelate", "马赛克"}},
    {"mosaicSmallDot", {"Thin", "细"}},
    {"mosaicMediumDot", {"Medium", "中"}},
    {"mosaicLargeDot", {"Thick", "粗"}},
    {"mosaicRectangle", {"Rectangle Blur", "矩形模糊"}},
    {"text", {"Text", "文字"}},
    {"number", {"Number", "序号"}},
    {"magnifier", {"Magnifier", "放大镜"}},
    {"eraser", {"Eraser", "橡皮擦"}},
    {"eraserPoint", {"Eraser", "橡皮擦"}},
    {"eraserRectangle", {"Rectangle Eraser", "矩形擦除"}},
    {"eraserClearAll", {"Clear All", "清除所有"}},
    {"undo", {"Undo", "撤销"}},
    {"redo", {"Redo", "重做"}},
    {"cancel", {"Cancel", "取消"}},
    {"pin", {"Pin", "贴图"}},
    {"save", {"Save", "保存"}},
    {"copy", {"Copy to Clipboard", "复制到剪切板"}},
    {"finishEditing", {"Finish Editing", "完成编辑"}},
    {"scroll", {"Scroll Capture", "滚动截图"}},
    {"strokeWidthThin", {"Thin", "细"}},
    {"strokeWidthMedium", {"Medium", "中"}},
    {"strokeWidthThick", {"Thick", "粗"}},
    {"fill", {"Fill", "填充"}},
    {"shapeRectangle", {"Rectangle", "方形"}},
    {"shapeEllipse", {"Ellipse", "圆形"}},
    {"strokeStyle", {"Line Style", "线条类型"}},
    {"textBold", {"Bold", "加粗"}},
    {"textItalic", {"Italic", "斜体"}},
    {"textOutline", {"Outline", "描边"}},
    {"startArrowType", {"Start Arrow", "开始箭头"}},
    {"endArrowType", {"End Arrow", "结束箭头"}},
    {"customColor", {"Custom Color", "自定义颜色"}},
    {"cornerStyle", {"Square/Rounded Corners", "直角/圆角切换"}},
    {"aspectRatioLockedOn", {"Lock Aspect Ratio (On)", "锁定长宽比(开)"}},
    {"aspectRatioLockedOff", {"Lock Aspect Ratio (Off)", "锁定长宽比(关)"}},
    {"refreshCapture", {"Refresh Capture", "刷新截图"}},
}};

// Key::cancel is the third enumerator, value 2, and so reads the third row, "Cancel" or "取消". A
// key inserted in the middle of the enum without a row at the same place shifts the texts after it
// by one, so enumerator, row and keyCount have to change together.
std::string_view lookup(L10n::Key key, AppLanguage language) {
    // The index is not range-checked: key must be a declared enumerator, 0 to 41.
    const Pair& pair = texts[static_cast<size_t>(key)];
    return pick(language, pair.english, pair.chinese);
}

}  // namespace

std::string L10n::text(Key key) const {
    // Has to be caught before the plain lookup, because the wording lives in rows 10, 11 and 12;
    // row 9, its own, keeps those in step with the enum. Editing one of the three changes both
    // that key's text and this joined one.
    if (key == Key::scrollCaptureSuperLongDetail) {
        std::string detail(lookup(Key::scrollCaptureSuperLongBody, language));
        // Leaves a blank line between paragraphs; two separators for three parts, so none trails
        // at the end.
        detail += "\n\n";
        detail += lookup(Key::scrollCaptureSuperLongNote, language);
        detail += "\n\n";
        detail += lookup(Key::scrollCaptureSuperLongLimit, language);
        return detail;
    }
    return std::string(lookup(key, language));
}

std::optional<std::string> L10n::toolbarTitle(std::string_view key, AppLanguage language) {
    // Built once: the tooltips ask on every pointer move over a control.
    static const std::map<std::string_view, Pair> table = [] {
        // Initialisation of a function-local static runs once even when threads arrive together,
        // and afterwards the map is only read.
        std::map<std::string_view, Pair> map;
        // emplace keeps the first entry for a key, so a repeated identifier would lose its later
        // title without any error.
        for (const Title& t : titles) map.emplace(t.key, t.title);
        return map;
    }();
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    // "mosaicBlur" gives "Gaussian Blur" in English and "高斯" in Chinese.
    return std::string(pick(language, it->second.english, it->second.chinese));
}

}  // namespace tarnix
