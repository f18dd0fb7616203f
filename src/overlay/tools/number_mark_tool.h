#pragma once
// The number tool: a press places a numbered, check or cross mark, operates a control of the
// selected mark (delete, resize, step up and down, restart numbering), picks a mark up to move
// it or, on a double click, edits its number in place: digits are typed in with a caret that
// blinks every 0.5 s. The edit is this tool's: it ends with the tool, committed as the pointer
// leaving the mark would commit it.
//
// What outlives a switch of tools: the type of the next mark and the number style stay with
// the view's tool settings (read and written through the host); the numbering, the mark whose
// controls the pointer reveals and whether the selected mark follows the options toolbar's type
// list are the NumberMarkState the view holds and hands to the tool. Indices are indices of the
// document's annotations; points are view points (y-up). Main thread only.

#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "overlay/tools/number_mark_drawing.h"
#include "overlay/tools/number_mark_state.h"
#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class NumberMarkTool final : public OverlayTool {
  public:
    NumberMarkTool(OverlayToolHost& host, NumberMarkState& state) : host_(host), state_(state) {}
    ~NumberMarkTool() override;

    OverlayToolFamily family() const override { return OverlayToolFamily::numberMark; }
    bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) override {
        (void)modifierFlags;
        return handleNumberToolMouseDown(point, clickCount);
    }
    // The keys of an edit under way.
    bool keyDown(const platform::KeyEvent& event) override { return handleNumberEditingKey(event); }
    // An edit under way is committed (the tool's switch ends it the way leaving it would).
    void cancel() override { commitNumberEditing(); }
    void commit() override { commitNumberEditing(); }
    // The controls of the selected mark, the move arrow over a mark and during its move, else
    // the cursor of the next mark's type.
    std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const override;
    // A press addresses the mark under it.
    std::optional<size_t> addressedAnnotationIndex(platform::Point point) const override {
        return host_.hitTesting().numberMarkIndex(point);
    }
    // The edit's caret over the frame's tiles, which show its typed digits.
    void drawDecoration(platform::GraphicsContext& g, OverlayToolLayer layer) override {
        if (layer == OverlayToolLayer::overSceneTiles) drawEditedMarkCaret(g);
    }
    std::optional<size_t> editedAnnotationIndex() const override { return editingNumberAnnotationIndex_; }
    std::optional<OverlayTypedDraft> typedDraft() const override;
    void forgetEdit() override { clearNumberEditingState(); }
    void tearDown() override { stopNumberCaretBlink(); }

    // The press: a control of the selected mark, a disabled step control (swallowed), a mark
    // (select, then move or, on a double click, edit), else a new mark. False without a locked
    // selection or on a toolbar.
    bool handleNumberToolMouseDown(platform::Point point, int clickCount);
    // A new mark centred on a point, numbered in the current group.
    void placeNumberMark(platform::Point point);
    // Steps a number-type mark by delta: a swap with the group's mark that has the target
    // number; onto a free number only in a manual group.
    void stepNumberMark(size_t index, int delta);
    // The mark gets 1 in a new group that becomes current, the next mark getting 2.
    void restartNumbering(size_t index);
    // Whether a point lies on the square of a step control of the selected mark that cannot step.
    bool isPointOnDisabledNumberStepControl(platform::Point point) const;

    // In-place editing of a mark's number.
    void beginNumberEditing(size_t index);
    void commitNumberEditing();
    // Ends the edit keeping the number as typed (the digits were written as they came).
    void clearNumberEditingState();
    // Return commits, the arrows move the caret, Delete removes the digit before it, digits are
    // typed in; every other key is swallowed. False when no edit runs.
    bool handleNumberEditingKey(const platform::KeyEvent& event);
    void startNumberCaretBlink();
    void stopNumberCaretBlink();
    void revealNumberCaret();
    void redisplayEditedNumberMark();
    std::optional<size_t> editingNumberAnnotationIndex() const { return editingNumberAnnotationIndex_; }
    const std::string& editingNumberDraft() const { return editingNumberDraft_; }
    bool editingNumberHasDraft() const { return editingNumberHasDraft_; }
    size_t editingNumberCaretIndex() const { return editingNumberCaretIndex_; }
    bool isNumberCaretVisible() const { return numberCaretVisible_; }
    // The look of a mark of the document while this tool edits it (the edited index names a
    // mark with the same rectangle); none for any other mark.
    std::optional<NumberMarkEditLook> editLookOf(const CaptureAnnotation& annotation) const override;
    // The caret of the mark being edited, over the frame's tiles that show its digits.
    void drawEditedMarkCaret(platform::GraphicsContext& g) const;

  private:
    bool isNumberGroupManual(const number_marks::GroupID& group) const;
    void markNumberGroupManual(const number_marks::GroupID& group);

    OverlayToolHost& host_;
    NumberMarkState& state_;
    std::optional<size_t> editingNumberAnnotationIndex_;
    std::string editingNumberDraft_;
    bool editingNumberHasDraft_ = false;
    bool editingNumberDraftWasEdited_ = false;
    size_t editingNumberCaretIndex_ = 0;
    std::unique_ptr<QTimer> numberCaretBlinkTimer_;
    bool numberCaretVisible_ = false;
};

}  // namespace tarnix
