/*
 * Turns a snapshot of an application's windows, menus and foreign windows into a flat list of
 * surface candidates, each with a key, a parent key and the process it belongs to. `candidates`
 * emits the root, then each window directly followed by its sheets and popovers, then menus, and
 * finally swaps matching sheets and dialogs for the service panel drawn over them. A parent
 * therefore stands before its children, which `NativeSurfaceSet::reconcile` depends on. That class
 * also compares `signature` to tell whether a key still means the same surface.
 */
#include "Computer/Native/NativeSurfaceOwnership.h"

#include "Computer/Native/NativeWindowMatch.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

using Kind = SurfaceRefWire::Kind;
using Basis = SurfaceRefWire::Basis;
using Candidate = NativeSurfaceOwnership::Candidate;
using Element = NativeSurfaceFacts::Element;

// A missing subrole is read as empty text and so falls through to a plain window, as does any
// subrole not listed here.
Kind windowKind(const Element& element) {
    const std::string subrole = element.subrole.value_or("");
    if (subrole == "AXDialog" || subrole == "AXSystemDialog") return Kind::dialog;
    if (subrole == "AXFloatingWindow" || subrole == "AXSystemFloatingWindow") return Kind::panel;
    return Kind::window;
}

std::string key(std::int64_t windowId) { return "w" + std::to_string(windowId); }

// A size in whole points for the signature; text that says so when it has none.
std::string roundedText(double value) {
    if (const auto n = numeric::roundedInt64(value)) return std::to_string(*n);
    return "-";
}

// Adds the sheets and popovers among a window's direct children and skips the rest. The number in
// the key is the position among all children, so with a button first and a sheet second the sheet
// is "/sheet1", and a child inserted ahead of it changes the key.
void appendChildren(std::vector<Candidate>& out, const NativeSurfaceFacts::Window& window, const std::string& windowKey,
                    std::int64_t windowNumber, const NativeSurfaceFacts& facts) {
    for (std::size_t i = 0; i < window.children.size(); ++i) {
        const Element& child = window.children[i];
        Candidate c;
        if (child.role == "AXSheet") {
            c.key = windowKey + "/sheet" + std::to_string(i);
            c.kind = Kind::sheet;
            c.modal = true;
        } else if (child.role == "AXPopover") {
            c.key = windowKey + "/popover" + std::to_string(i);
            c.kind = Kind::popover;
            c.modal = false;
        } else {
            continue;
        }
        c.parentKey = windowKey;
        c.basis = Basis::attachedSheet;
        // The child has no window number of its own in the facts, so `windowId` stays empty and
        // the containing window's number is kept here instead.
        c.readWindowId = windowNumber;
        c.readPid = facts.pid;
        c.pid = facts.pid;
        c.processStart = facts.processStart;
        c.title = child.title;
        c.frame = child.frame;
        c.role = child.role;
        out.push_back(std::move(c));
    }
}

// Returns the candidate rewritten to point at a panel service's window when exactly one such
// window has the same frame, and otherwise returns it unchanged. Key, parent key, title and frame
// are kept, so the surface holds its place in the tree. The pid and window number change, which
// alters the signature, so a sheet that becomes a service panel between two snapshots gets a new
// id in `NativeSurfaceSet`.
Candidate servicePanel(const Candidate& c, const NativeSurfaceFacts& facts) {
    if ((c.kind != Kind::sheet && c.kind != Kind::dialog) || !c.frame) return c;
    const NativeSurfaceFacts::ForeignWindow* match = nullptr;
    for (const auto& foreign : facts.foreign) {
        if (!foreign.isPanelService || !NativeSurfaceOwnership::same(foreign.frame, *c.frame)) continue;
        if (match != nullptr) return c;  // two or more: keep the surface as it is
        match = &foreign;
    }
    if (match == nullptr) return c;
    Candidate panel = c;
    panel.kind = Kind::panel;
    panel.basis = Basis::servicePanel;
    panel.modal = true;
    panel.pid = match->pid;
    panel.processStart = match->processStart;
    panel.windowId = match->windowId;
    panel.readPid = match->pid;
    panel.readWindowId = match->windowId;
    panel.role = "AXWindow";
    return panel;
}

}  // namespace

bool operator==(const NativeSurfaceFacts::Element& a, const NativeSurfaceFacts::Element& b) {
    return a.role == b.role && a.subrole == b.subrole && a.identifier == b.identifier && a.title == b.title &&
           sameStoredForm(a.frame, b.frame) && a.modal == b.modal;
}

bool operator==(const NativeSurfaceFacts::ForeignWindow& a, const NativeSurfaceFacts::ForeignWindow& b) {
    return a.windowId == b.windowId && a.pid == b.pid && a.processStart == b.processStart &&
           a.frame.origin == b.frame.origin && a.frame.size == b.frame.size && a.isPanelService == b.isPanelService;
}

namespace NativeSurfaceOwnership {

bool operator==(const Candidate& a, const Candidate& b) {
    return a.key == b.key && a.parentKey == b.parentKey && a.kind == b.kind && a.basis == b.basis &&
           a.modal == b.modal && a.title == b.title && a.pid == b.pid && a.processStart == b.processStart &&
           a.windowId == b.windowId && a.readPid == b.readPid && a.readWindowId == b.readWindowId &&
           sameStoredForm(a.frame, b.frame) && a.role == b.role;
}

// Only the size of the frame goes in, not its position, so moving a surface keeps its signature
// while resizing it by a whole point changes it. An absent window number is written as -1, and an
// absent title reads the same as an empty one.
std::string Candidate::signature() const {
    std::string out(rawValue(kind));
    out += "|" + std::to_string(pid) + "|" + std::to_string(windowId.value_or(-1)) + "|" + title.value_or("") + "|";
    if (frame) {
        out += roundedText(frame->width()) + "x" + roundedText(frame->height());
    } else {
        out += "-";
    }
    return out;
}

bool same(const geometry::Rect& a, const geometry::Rect& b) { return NativeWindowMatch::agree(a, b, 2.0); }

// The modal flag alone is not enough: a modal window with another subrole is not counted, so
// `candidates` can still mark it as opened by the action.
bool isModalDialog(const NativeSurfaceFacts::Element& element) {
    const std::string subrole = element.subrole.value_or("");
    return element.modal && (subrole == "AXDialog" || subrole == "AXSystemDialog");
}

std::vector<Candidate> candidates(const NativeSurfaceFacts& facts, std::int64_t rootWindowId, bool acted,
                                  const std::set<std::int64_t>& opened) {
    const NativeSurfaceFacts::Window* root = nullptr;
    for (const auto& window : facts.windows) {
        // A window without a number never equals the root's id, so it cannot be picked as the
        // root.
        if (window.windowId == rootWindowId) {
            root = &window;
            break;
        }
    }
    if (root == nullptr) return {};
    std::vector<Candidate> out;
    const std::string rootKey = key(rootWindowId);
    Candidate r;
    r.key = rootKey;
    r.kind = windowKind(root->element);
    r.basis = Basis::root;
    // The root is listed as not modal whatever its element says, whereas the other windows below
    // copy their own flag.
    r.modal = false;
    r.title = root->element.title;
    r.frame = root->element.frame;
    r.role = root->element.role;
    r.pid = facts.pid;
    r.processStart = facts.processStart;
    r.windowId = rootWindowId;
    r.readPid = facts.pid;
    r.readWindowId = rootWindowId;
    out.push_back(std::move(r));
    appendChildren(out, *root, rootKey, rootWindowId, facts);

    for (const auto& window : facts.windows) {
        // Keys are built from window numbers, so a window without one is left out together with
        // its sheets and popovers.
        if (!window.windowId || *window.windowId == rootWindowId) continue;
        const std::int64_t number = *window.windowId;
        Candidate c;
        c.key = key(number);
        c.parentKey = rootKey;
        c.kind = windowKind(window.element);
        // Counts as opened by the action only if a step acted, the number is in `opened`, and the
        // window is not a modal dialog. A modal dialog that appears during the step is thus still
        // listed as an owned window.
        c.basis = (acted && opened.contains(number) && !isModalDialog(window.element)) ? Basis::openedByAction
                                                                                        : Basis::ownedWindow;
        c.modal = window.element.modal;
        c.title = window.element.title;
        c.frame = window.element.frame;
        c.role = window.element.role;
        c.pid = facts.pid;
        c.processStart = facts.processStart;
        c.windowId = number;
        c.readWindowId = number;
        c.readPid = facts.pid;
        out.push_back(std::move(c));
        appendChildren(out, window, key(number), number, facts);
    }

    // Menus are listed only after a step acted. They hang under the root whichever window they
    // came from, and carry the root's number for reading because they have none of their own.
    if (acted) {
        for (std::size_t i = 0; i < facts.menus.size(); ++i) {
            const Element& menu = facts.menus[i];
            Candidate c;
            c.key = rootKey + "/menu" + std::to_string(i);
            c.parentKey = rootKey;
            c.kind = Kind::menu;
            c.basis = Basis::openedByAction;
            c.modal = false;
            c.title = menu.title;
            c.frame = menu.frame;
            c.role = menu.role;
            c.pid = facts.pid;
            c.processStart = facts.processStart;
            c.readPid = facts.pid;
            c.readWindowId = rootWindowId;
            out.push_back(std::move(c));
        }
    }

    // Runs last and replaces in place, so order and keys are unchanged and a dialog's own sheets
    // still find their parent by key.
    for (Candidate& c : out) c = servicePanel(c, facts);
    return out;
}

}  // namespace NativeSurfaceOwnership

}  // namespace qel
