// The tool table and the tool settings keyed through it: every column agrees with the tools'
// keys, kinds, option toolbars and style slots.

#include "overlay/tools/overlay_tool_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "overlay/core/annotation_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/tools/active_tool.h"
#include "overlay/tools/overlay_tool_settings.h"
#include "settings/fixed_toolbar_shortcut.h"

namespace tarnix {
namespace {

using B = MainToolbarButton;
using F = OverlayToolFamily;
using K = CaptureAnnotationKind;
using O = OptionsToolbarKind;

// A set's insert returns false in its second field when the value is already there, so each EXPECT
// on it names the first row that repeats a button, key or options toolbar. Shortcut and options
// kind are optional: rows without one are skipped, so several rows may go without.
TEST(OverlayToolTable, ButtonsShortcutsAndOptionsKindsAreUnique) {
    std::set<B> buttons;
    std::set<FixedToolbarShortcut> shortcuts;
    std::set<O> optionsKinds;
    for (const OverlayToolRow& row : overlayToolTable) {
        EXPECT_TRUE(buttons.insert(row.button).second) << MainToolbar::caseName(row.button);
        EXPECT_TRUE(isToolButton(row.button));
        if (row.shortcut) {
            EXPECT_TRUE(shortcuts.insert(*row.shortcut).second);
        }
        if (row.optionsKind) {
            EXPECT_TRUE(optionsKinds.insert(*row.optionsKind).second);
        }
        // Compares addresses, not contents: the lookup has to hand back the table's own element,
        // and a second row with the same button would fail here as well.
        EXPECT_EQ(toolRowForButton(row.button), &row);
    }
    // These toolbar buttons are actions that turn no tool on, so the lookup must answer null for
    // them rather than some default row.
    for (B button : {B::undo, B::redo, B::cancel, B::pin, B::save, B::copy, B::scroll, B::clearAll})
        EXPECT_EQ(toolRowForButton(button), nullptr) << MainToolbar::caseName(button);
}

// The keys that turn the tools on, as the toolbar dispatched them before the table.
TEST(OverlayToolTable, FixedKeysTurnOnTheSameTools) {
    const std::map<std::string, B> keys = {
        {"s", B::rectangle}, {"a", B::polyline}, {"b", B::pen},    {"h", B::marker},    {"p", B::eyedropper},
        {"m", B::mosaic},    {"t", B::text},     {"n", B::number}, {"g", B::magnifier}, {"e", B::eraser},
    };
    for (const auto& [key, button] : keys) {
        const auto shortcut = matchingFixedToolbarShortcut(key, 0);
        // Stops the test here, because the next line dereferences the shortcut.
        ASSERT_TRUE(shortcut) << key;
        const OverlayToolRow* row = toolRowForShortcut(*shortcut);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_EQ(row->button, button) << key;
        // The toolbar finds a button's key by the button's identifier.
        EXPECT_EQ(MainToolbar::identifier(button), toRaw(*shortcut)) << key;
    }
    // The watermark has a row but no fixed key. The row is dereferenced unchecked, so the table
    // must keep one for this button.
    EXPECT_FALSE(toolRowForButton(B::watermark)->shortcut);
}

// Checks the kind-to-tool direction of the table. Two kinds can share a tool, as rectangle and
// ellipse do, and two tools can share a family, as pen and marker do.
TEST(OverlayToolTable, EveryKindBelongsToOneToolOfItsFamily) {
    const std::map<K, std::pair<B, F>> kinds = {
        {K::rectangle, {B::rectangle, F::shape}},
        {K::ellipse, {B::rectangle, F::shape}},
        {K::arrowLine, {B::polyline, F::arrowLine}},
        {K::brush, {B::pen, F::pen}},
        {K::marker, {B::marker, F::pen}},
        {K::mosaicStroke, {B::mosaic, F::mosaic}},
        {K::mosaicRectangle, {B::mosaic, F::mosaic}},
        {K::text, {B::text, F::text}},
        {K::watermark, {B::watermark, F::watermark}},
        {K::numberSequence, {B::number, F::numberMark}},
        {K::magnifier, {B::magnifier, F::magnifier}},
    };
    for (const auto& [kind, expected] : kinds) {
        const OverlayToolRow* row = toolRowForKind(kind);
        ASSERT_NE(row, nullptr) << annotationKindName(kind);
        EXPECT_EQ(row->button, expected.first) << annotationKindName(kind);
        EXPECT_EQ(row->family, expected.second) << annotationKindName(kind);
        // Counts the rows that claim the kind. The lookup above yields a single row, so it would
        // not reveal a second tool that also draws it.
        int owners = 0;
        for (const OverlayToolRow& other : overlayToolTable) owners += other.draws(kind) ? 1 : 0;
        EXPECT_EQ(owners, 1) << annotationKindName(kind);
        // A drawing kind's tool is its family's; every other kind falls back to the shapes.
        EXPECT_EQ(ActiveTool::drawing(kind).family, row->isDrawing() ? row->family : F::shape);
    }
}

// A store kept in memory: loading finds nothing, saving succeeds and is counted. Tests can then
// tell whether a call on the settings reached the store without touching real preferences.
class CountingToolStore : public AnnotationToolPreferencesStoring {
  public:
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return std::nullopt;
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(const AnnotationToolPreferences&,
                                                                  AnnotationToolPreferencesContext) override {
        ++saves;
        return {};
    }
    int saves = 0;
};

// What each tool may select, and the options toolbar it shows, with the kind last drawn.
TEST(OverlayToolSettings, SelectionAndOptionsFollowTheToolThatIsOn) {
    // One tool with the expected answers. The kind last drawn is kept apart from the tool because
    // some tools take their options toolbar from it.
    struct Case {
        ActiveTool tool;
        K lastDrawn;
        std::set<K> selectable;
        O options;
    };
    // Text, number, magnifier and eraser show their own options although the marker was drawn
    // last. The colour sampler, the watermark and no tool at all follow the last kind: arrowLine
    // gives the arrow options, mosaicStroke the mosaic ones. The brush selects nothing, not even
    // brush strokes, while the marker selects markers.
    const Case cases[] = {
        {ActiveTool::drawing(K::ellipse), K::ellipse, {K::rectangle, K::ellipse}, O::shape},
        {ActiveTool::drawing(K::arrowLine), K::arrowLine, {K::arrowLine}, O::arrow},
        {ActiveTool::drawing(K::brush), K::brush, {}, O::brush},
        {ActiveTool::drawing(K::marker), K::marker, {K::marker}, O::marker},
        {ActiveTool::drawing(K::mosaicStroke),
         K::mosaicRectangle,
         {K::mosaicStroke, K::mosaicRectangle},
         O::mosaic},
        {ActiveTool::of(F::text), K::marker, {K::text}, O::text},
        {ActiveTool::of(F::numberMark), K::marker, {K::numberSequence}, O::number},
        {ActiveTool::of(F::magnifier), K::marker, {K::magnifier}, O::magnifier},
        {ActiveTool::of(F::eraser), K::marker, {}, O::eraser},
        {ActiveTool::of(F::colorSampler), K::arrowLine, {}, O::arrow},
        {ActiveTool::of(F::watermark), K::rectangle, {}, O::shape},
        {ActiveTool(), K::mosaicStroke, {}, O::mosaic},
    };
    CountingToolStore store;
    OverlayToolSettings settings(store);
    for (const Case& c : cases) {
        // One settings object serves all cases, so the last kind is set anew before each check.
        settings.currentShapeKind = c.lastDrawn;
        const int family = static_cast<int>(c.tool.family);
        EXPECT_EQ(settings.optionsKind(c.tool), c.options) << family;
        for (const OverlayToolRow& row : overlayToolTable) {
            // Walks the kinds of every row, not just the expected ones, so a tool that may select
            // too much fails as well as one that may select too little.
            for (K kind : row.kinds())
                EXPECT_EQ(settings.isSelectableBy(c.tool, kind), c.selectable.contains(kind))
                    << family << " " << annotationKindName(kind);
        }
    }
}

// The working style goes to the slot of the tool that is on, with each slot's own rules, and
// only the tools that keep a style save.
TEST(OverlayToolSettings, WorkingStyleIsKeptInTheSlotOfTheToolThatIsOn) {
    CountingToolStore store;
    OverlayToolSettings settings(store);
    settings.load(AnnotationToolPreferencesContext::capture, false);
    // Each value is a probe: width 11 shows which slot was written, text size 99 is beyond what
    // the number slot keeps, and the dashed pattern is one the magnifier slot does not keep.
    CaptureAnnotationStyle working;
    working.strokeWidth = 11;
    working.textSize = 99;
    working.strokePattern = CaptureStrokePattern::dashLong;
    settings.currentStyle = working;

    // Storing for an ellipse fills the slot shared by the shapes and also remembers the ellipse as
    // the preferred shape.
    settings.currentShapeKind = K::ellipse;
    settings.storeWorkingStyle(ActiveTool::drawing(K::ellipse));
    EXPECT_EQ(settings.style(O::shape).strokeWidth, 11);
    EXPECT_EQ(settings.preferredShapeKind, K::ellipse);

    // Marker and brush belong to the same family but have separate slots, so the brush's width
    // must stay as it was.
    settings.currentShapeKind = K::marker;
    settings.storeWorkingStyle(ActiveTool::drawing(K::marker));
    EXPECT_EQ(settings.style(O::marker).strokeWidth, 11);
    EXPECT_NE(settings.style(O::brush).strokeWidth, 11);

    settings.currentShapeKind = K::mosaicRectangle;
    settings.storeWorkingStyle(ActiveTool::drawing(K::mosaicRectangle));
    EXPECT_EQ(settings.preferredMosaicKind, K::mosaicRectangle);

    // The current kind is still mosaicRectangle here, so the slot must come from the tool passed
    // in. The number slot turns the text size 99 into 72.
    settings.storeWorkingStyle(ActiveTool::of(F::numberMark));
    EXPECT_EQ(settings.style(O::number).textSize, 72);
    settings.storeWorkingStyle(ActiveTool::of(F::magnifier));
    EXPECT_EQ(settings.style(O::magnifier).strokePattern, CaptureStrokePattern::solid);
    // One save for each store so far: ellipse, marker, mosaic rectangle, number and magnifier.
    EXPECT_EQ(store.saves, 5);

    for (F family : {F::eraser, F::colorSampler, F::watermark, F::none})
        settings.storeWorkingStyle(ActiveTool::of(family));
    EXPECT_EQ(store.saves, 5);

    // Clears the working style first, so the width 11 read below can only have come back from the
    // marker's slot. The result of loadWorkingStyle is no success flag: it is false here although
    // the style was loaded.
    settings.currentStyle = CaptureAnnotationStyle();
    EXPECT_FALSE(settings.loadWorkingStyle(K::marker));
    EXPECT_EQ(settings.currentStyle.strokeWidth, 11);
    EXPECT_TRUE(settings.loadWorkingStyle(K::rectangle));
}

}  // namespace
}  // namespace tarnix
