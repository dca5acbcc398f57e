/*
 * Checks two steps that turn window facts into tracked surfaces. NativeSurfaceOwnership makes a
 * flat list of candidates, tied together by parent keys, from windows, menus and foreign windows;
 * the tests compare it as one line of text, so order counts. NativeSurfaceSet reconciles such a
 * list with the one it holds, mints ids for new surfaces and reports the ids that are gone. The
 * set tests build their candidates by hand and don't depend on the ownership rules.
 */
#include "Computer/Native/NativeSurfaceOwnership.h"
#include "Computer/Native/NativeSurfaceSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qel {
namespace {

using geometry::Rect;
using SurfaceKind = SurfaceRefWire::Kind;
using Basis = SurfaceRefWire::Basis;
using FactsElement = NativeSurfaceFacts::Element;
using FactsWindow = NativeSurfaceFacts::Window;
using OwnershipCandidate = NativeSurfaceOwnership::Candidate;

FactsElement el(std::string role, std::optional<std::string> subrole = std::nullopt, std::optional<std::string> title = std::nullopt,
           std::optional<Rect> frame = std::nullopt, bool modal = false) {
    return FactsElement{std::move(role), std::move(subrole), std::nullopt, std::move(title), frame, modal};
}

NativeSurfaceFacts surfaceFacts(std::vector<FactsWindow> windows, std::vector<FactsElement> menus = {},
                         std::vector<NativeSurfaceFacts::ForeignWindow> foreign = {}) {
    return NativeSurfaceFacts{501, "2026-12-13T10:00:00Z", std::move(windows), std::move(menus), std::move(foreign)};
}

// Writes the key, the parent key in angle brackets, kind, basis, an exclamation mark if modal, and
// the pid and window to read from. A candidate without a parent prints empty brackets.
std::string summary(const std::vector<OwnershipCandidate>& list) {
    std::string out;
    for (const OwnershipCandidate& c : list) {
        if (!out.empty()) out += " ";
        out += c.key + "<" + c.parentKey.value_or("") + ">:" + std::string(rawValue(c.kind)) + "/" +
               std::string(rawValue(c.basis)) + (c.modal ? "!" : "") + "@" + std::to_string(c.readPid) + "." +
               std::to_string(c.readWindowId);
    }
    return out;
}

const Rect kSheet(100, 100, 480, 300);

TEST(NativeSurfaceOwnership, Candidates) {
    // The button yields no candidate but still takes position 0, so the sheet is keyed sheet1 and
    // the popover popover2.
    const FactsWindow root{4711, el("AXWindow", "AXStandardWindow", "Doc"),
                      {el("AXButton"), el("AXSheet", std::nullopt, "Save", kSheet), el("AXPopover")}};
    const FactsWindow opened{12, el("AXWindow"), {}};
    const FactsWindow dialog{13, el("AXWindow", "AXSystemDialog", std::nullopt, std::nullopt, true), {}};
    const FactsWindow floating{14, el("AXWindow", "AXFloatingWindow"), {el("AXSheet")}};
    const FactsWindow unnumbered{std::nullopt, el("AXWindow"), {el("AXSheet")}};
    // Each number is off by 2 from kSheet, for example 98 against 100 and 482 against 480, and
    // still matches. farPanel is off by 2.5 on x alone and does not; notAService has the exact
    // frame but a false last flag.
    const NativeSurfaceFacts::ForeignWindow panel{900, 77, "svc", Rect(102, 98, 482, 302), true};
    const NativeSurfaceFacts::ForeignWindow farPanel{901, 77, "svc", Rect(102.5, 100, 480, 300), true};
    const NativeSurfaceFacts::ForeignWindow notAService{902, 78, "x", kSheet, false};
    struct Case {
        const char* name;
        NativeSurfaceFacts facts;
        std::int64_t root;
        bool acted;
        std::set<std::int64_t> opened;
        std::string expected;
    };
    // The opened set is not enough by itself: in "nothing acted" window 12 is in the set, yet its
    // basis is ownedWindow and the menu is left out. With three opened windows the dialog stays an
    // ownedWindow although 13 is in the set, and the sheet of window 14 hangs under w14, not under
    // the root. When two panels match one sheet, neither is taken and the sheet keeps its own
    // entry.
    const Case cases[] = {
        {"root not listed", surfaceFacts({opened}, {el("AXMenu")}), 4711, true, {}, ""},
        {"only an unnumbered window", surfaceFacts({unnumbered}), 4711, true, {}, ""},
        {"children by position",
         surfaceFacts({root}), 4711, false, {},
         "w4711<>:window/root@501.4711 w4711/sheet1<w4711>:sheet/attachedSheet!@501.4711 "
         "w4711/popover2<w4711>:popover/attachedSheet@501.4711"},
        {"a window the step opened",
         surfaceFacts({FactsWindow{4711, el("AXWindow"), {}}, opened, dialog, floating, unnumbered}), 4711, true, {12, 13, 14},
         "w4711<>:window/root@501.4711 w12<w4711>:window/openedByAction@501.12 "
         "w13<w4711>:dialog/ownedWindow!@501.13 w14<w4711>:panel/openedByAction@501.14 "
         "w14/sheet0<w14>:sheet/attachedSheet!@501.14"},
        {"nothing acted", surfaceFacts({FactsWindow{4711, el("AXWindow"), {}}, opened}, {el("AXMenu")}), 4711, false, {12},
         "w4711<>:window/root@501.4711 w12<w4711>:window/ownedWindow@501.12"},
        {"menus after every window",
         surfaceFacts({FactsWindow{4711, el("AXWindow"), {}}, opened}, {el("AXMenu"), el("AXMenu")}), 4711, true, {},
         "w4711<>:window/root@501.4711 w12<w4711>:window/ownedWindow@501.12 w4711/menu0<w4711>:menu/openedByAction@501.4711 "
         "w4711/menu1<w4711>:menu/openedByAction@501.4711"},
        {"a service panel over the sheet", surfaceFacts({root}, {}, {panel, notAService}), 4711, false, {},
         "w4711<>:window/root@501.4711 w4711/sheet1<w4711>:panel/servicePanel!@77.900 "
         "w4711/popover2<w4711>:popover/attachedSheet@501.4711"},
        {"2.5 points off", surfaceFacts({root}, {}, {farPanel}), 4711, false, {},
         "w4711<>:window/root@501.4711 w4711/sheet1<w4711>:sheet/attachedSheet!@501.4711 "
         "w4711/popover2<w4711>:popover/attachedSheet@501.4711"},
        {"two panels match", surfaceFacts({root}, {}, {panel, panel}), 4711, false, {},
         "w4711<>:window/root@501.4711 w4711/sheet1<w4711>:sheet/attachedSheet!@501.4711 "
         "w4711/popover2<w4711>:popover/attachedSheet@501.4711"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(NativeSurfaceOwnership::candidates(c.facts, c.root, c.acted, c.opened)), c.expected) << c.name;
    }
    // Index 1 is the sheet whose place the panel takes. Window id and process start come from the
    // panel, while the title Save is still the sheet's, since the foreign window was given none.
    const auto withPanel = NativeSurfaceOwnership::candidates(surfaceFacts({root}, {}, {panel}), 4711, false, {});
    EXPECT_EQ(withPanel[1].role, "AXWindow");
    EXPECT_EQ(withPanel[1].windowId, std::optional<std::int64_t>(900));
    EXPECT_EQ(withPanel[1].processStart, "svc");
    EXPECT_EQ(withPanel[1].title, std::optional<std::string>("Save"));
}

TEST(NativeSurfaceOwnership, Signature) {
    OwnershipCandidate sheet;
    sheet.kind = SurfaceKind::sheet;
    sheet.pid = 501;
    sheet.title = "Save";
    sheet.frame = Rect(0, 0, 479.5, 300.4);
    EXPECT_EQ(sheet.signature(), "sheet|501|-1|Save|480x300");
    OwnershipCandidate menu;
    menu.kind = SurfaceKind::menu;
    menu.pid = 501;
    EXPECT_EQ(menu.signature(), "menu|501|-1||-");
    menu.windowId = 7;
    // Neither side can become a whole number, as NaN has none and 1e300 is far out of range, so
    // each side gets its own dash.
    menu.frame = Rect(0, 0, std::nan(""), 1e300);
    EXPECT_EQ(menu.signature(), "menu|501|7||-x-");
}

OwnershipCandidate cand(std::string key, std::optional<std::string> parent, SurfaceKind kind, bool modal = false,
               std::optional<std::string> title = std::nullopt, std::optional<std::int64_t> windowId = std::nullopt) {
    OwnershipCandidate c;
    c.key = std::move(key);
    c.parentKey = std::move(parent);
    c.kind = kind;
    c.modal = modal;
    c.title = std::move(title);
    c.pid = 501;
    c.processStart = "start";
    c.windowId = windowId;
    c.basis = c.parentKey ? Basis::attachedSheet : Basis::root;
    c.frame = Rect(0, 0, 100, 100);
    return c;
}

TEST(NativeSurfaceSet, ReconcileMintsAndReports) {
    const OwnershipCandidate root = cand("w1", std::nullopt, SurfaceKind::window, false, "Doc", 1);
    NativeSurfaceSet set("t", root);
    ASSERT_EQ(set.wire().size(), 1u);
    EXPECT_EQ(set.wire()[0].id, "t.s0");
    EXPECT_EQ(set.wire()[0].basis, Basis::root);
    EXPECT_FALSE(set.wire()[0].parentId);

    // An empty list means the update was accepted and nothing went away; a refused update gives
    // nullopt instead.
    EXPECT_EQ(set.reconcile({root}), std::vector<std::string>{});
    const OwnershipCandidate sheet = cand("w1/sheet0", "w1", SurfaceKind::sheet, true, "Save");
    EXPECT_EQ(set.reconcile({root, sheet}), std::vector<std::string>{});
    EXPECT_EQ(set.entries[1].id, "t.s1");
    EXPECT_EQ(set.entries[1].generation, 1);
    EXPECT_EQ(set.reconcile({root}), std::vector<std::string>{"t.s1"});
    // The same sheet comes back after a list without it and counts as new: number 1 is not handed
    // out again, and the generation moves from 1 to 2.
    set.reconcile({root, sheet});
    EXPECT_EQ(set.entries[1].id, "t.s2");
    EXPECT_EQ(set.entries[1].generation, 2);

    // A new title is a new surface.
    EXPECT_EQ(set.reconcile({root, cand("w1/sheet0", "w1", SurfaceKind::sheet, true, "Save As")}), std::vector<std::string>{"t.s2"});
    EXPECT_EQ(set.entries[1].id, "t.s3");
    EXPECT_EQ(set.entries[1].generation, 3);

    // A window whose id changes takes its children along.
    const OwnershipCandidate window = cand("w2", "w1", SurfaceKind::window, false, "A", 2);
    const OwnershipCandidate child = cand("w2/sheet0", "w2", SurfaceKind::sheet, true, "S");
    set.reconcile({root, window, child});
    // Copied before the next call, which changes the entries these ids are read from.
    const std::string windowId = set.entries[1].id, childId = set.entries[2].id;
    // Just the window's title changes, from A to B, yet the unchanged sheet below it is reported
    // too, parent first.
    EXPECT_EQ(set.reconcile({root, cand("w2", "w1", SurfaceKind::window, false, "B", 2), child}),
              (std::vector<std::string>{windowId, childId}));

    // Dropped: a parent key that names nothing.
    set.reconcile({root, cand("w9/sheet0", "w9", SurfaceKind::sheet)});
    EXPECT_EQ(set.entries.size(), 1u);

    // Another root leaves everything untouched.
    const NativeSurfaceSet before = set;
    // Four ways to fail the root check: another key and window, another pid under the same key, a
    // window id that is gone, and an empty list, which has no root.
    EXPECT_EQ(set.reconcile({cand("w3", std::nullopt, SurfaceKind::window, false, "Doc", 3)}), std::nullopt);
    OwnershipCandidate otherPid = root;
    otherPid.pid = 777;
    EXPECT_EQ(set.reconcile({otherPid, sheet}), std::nullopt);
    OwnershipCandidate otherWindow = root;
    otherWindow.windowId = std::nullopt;
    EXPECT_EQ(set.reconcile({otherWindow}), std::nullopt);
    EXPECT_EQ(set.reconcile({}), std::nullopt);
    EXPECT_EQ(set, before);
}

TEST(NativeSurfaceSet, ModalBlockerAndWire) {
    const OwnershipCandidate root = cand("w1", std::nullopt, SurfaceKind::window, false, "Doc", 1);
    NativeSurfaceSet set("t", root);
    EXPECT_EQ(set.modalBlocker(std::nullopt), std::nullopt);
    set.reconcile({root, cand("w2", "w1", SurfaceKind::window, false, "A", 2), cand("w2/sheet0", "w2", SurfaceKind::sheet, true, "S")});
    // With no start given, the search covers the whole tree and goes down more than one level: w1,
    // then w2, then the modal sheet of w2.
    ASSERT_TRUE(set.modalBlocker(std::nullopt));
    EXPECT_EQ(set.modalBlocker(std::nullopt)->candidate.key, "w2/sheet0");
    EXPECT_EQ(set.modalBlocker(set.entries[2].id), std::nullopt);  // never the start itself
    EXPECT_EQ(set.modalBlocker(std::string("t.s99")), std::nullopt);

    std::vector<OwnershipCandidate> many{root};
    // One root, 19 popovers and one sheet make 21 entries. The set keeps them all; the limit of 16
    // applies to what wire returns.
    for (int i = 0; i < 19; ++i) many.push_back(cand("w1/popover" + std::to_string(i), "w1", SurfaceKind::popover));
    many.push_back(cand("w1/sheet99", "w1", SurfaceKind::sheet, true, std::string(250, 'x')));
    set.reconcile(many);
    ASSERT_EQ(set.entries.size(), 21u);
    const auto wire = set.wire();
    ASSERT_EQ(wire.size(), 16u);
    EXPECT_EQ(wire[1].parentId, std::optional<std::string>("t.s0"));
    EXPECT_EQ(set.entries[20].candidate.title->size(), 250u);
    // The sheet sat at index 20, past the 16 that wire returns. With the popovers gone it moves to
    // index 1, where its title shows up cut from 250 to 200 characters.
    set.reconcile({root, many.back()});
    EXPECT_EQ(set.wire()[1].title->size(), 200u);
}

}  // namespace
}  // namespace qel
