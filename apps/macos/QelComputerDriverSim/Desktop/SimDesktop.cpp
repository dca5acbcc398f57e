/*
 * Simulates a desktop in memory: a scenario is turned into processes, windows and accessibility
 * nodes, and calls that read, write, press, type, list windows or ask the time are answered from
 * that state. Nodes sit in one vector and refer to each other by index; an element handle is the
 * index plus one. Posted events are logged first and then delivered, which changes node values and
 * focus, and later attribute reads show those changes. The mutex lock_ guards this shared state
 * and is not recursive, so private helpers expect the caller to hold it, while methods that take
 * it must not be called under it.
 */
#include "Desktop/SimDesktop.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "Platform/LinuxPlatform.h"
#include "platform/concurrency/Thread.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Text.h"

namespace qel::sim {

namespace {
// Non-owning pointer to the desktop that current() returns. The destructor clears it, but not if
// another desktop has been installed since.
std::atomic<SimDesktop*> installed{nullptr};

// Monotonic time from an arbitrary starting point, so the difference between two readings has
// meaning but a single reading is no date.
std::uint64_t steadyNanos() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// Accepts exactly '#' and six hex digits in either case, and sets alpha to 255: "#ff8000" gives
// 255, 128, 0. Absent text, another length or a bad digit gives nullopt.
std::optional<Rgba> parseColor(const std::optional<std::string>& text) {
    if (!text || text->size() != 7 || (*text)[0] != '#') return std::nullopt;
    // Reads the two digits starting at the given position; "80" gives 8, then 8 * 16 + 0 = 128.
    // Real results lie in 0 to 255, which leaves -1 free to mark a bad digit.
    auto hex = [&](std::size_t at) -> int {
        int v = 0;
        for (std::size_t i = at; i < at + 2; ++i) {
            const char c = (*text)[i];
            v *= 16;
            if (c >= '0' && c <= '9')
                v += c - '0';
            else if (c >= 'a' && c <= 'f')
                v += c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v += c - 'A' + 10;
            else
                return -1;
        }
        return v;
    };
    const int r = hex(1), g = hex(3), b = hex(5);
    if (r < 0 || g < 0 || b < 0) return std::nullopt;
    return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

namespace {

const char* eventTypeName(EventType type) {
    switch (type) {
        case EventType::mouseMoved:
            return "mouseMoved";
        case EventType::leftMouseDown:
            return "leftMouseDown";
        case EventType::leftMouseUp:
            return "leftMouseUp";
        case EventType::leftMouseDragged:
            return "leftMouseDragged";
        case EventType::scrollWheel:
            return "scrollWheel";
        case EventType::keyDown:
            return "keyDown";
        case EventType::keyUp:
            return "keyUp";
    }
    // Reached when the value matches no case, so the log entry still gets a valid string.
    return "unknown";
}

}  // namespace

// Builds the whole model in a fixed order: processes first, because each window looks up its
// owner, and the links from application nodes to window roots last, because they need both. A
// scenario that contradicts itself throws instead of yielding a partial desktop.
SimDesktop::SimDesktop(const SimScenario& scenario, std::string bundleRoot, ClockMode clock)
    : scenario_(scenario), clock_(clock), bundleRoot_(std::move(bundleRoot)), realStart_(steadyNanos()) {
    if (scenario.hiddenSymbols) hidden_.insert(scenario.hiddenSymbols->begin(), scenario.hiddenSymbols->end());
    secureInput_ = scenario.secureInput.value_or(false);
    std::filesystem::create_directories(bundleRoot_);
    for (const auto& setup : scenario.processes) {
        // Checked before the cast below, which would otherwise wrap a large pid into a different
        // one.
        if (setup.pid < INT32_MIN || setup.pid > INT32_MAX) throw std::runtime_error("process pid outside 32 bits");
        Process p;
        p.setup = setup;
        // The menu bar tree is stored as nodes through addNode, so the kept copy of the setup
        // drops it.
        p.setup.menuBar.reset();
        p.pid = static_cast<std::int32_t>(setup.pid);
        // p is not in processes_ yet, so a match here can only be an earlier process with the same
        // pid.
        if (process(p.pid)) throw std::runtime_error("two processes with pid " + std::to_string(p.pid));
        // Without a given serial, pid 100 gets 100 + 65536 = 65636, which stays unique because
        // pids are unique.
        p.serial = setup.serial.value_or(setup.pid + 0x10000);
        SimNode app;
        app.role = "AXApplication";
        app.title = setup.bundleId;
        p.appNode = addNode(app, p.pid, std::nullopt);
        nodes_[p.appNode].isApp = true;
        if (setup.menuBar) p.menuBar = addNode(*setup.menuBar, p.pid, std::nullopt);
        // Creates real folders on disk, which directoryNames can then list. With noBundle set,
        // bundlePath keeps its default.
        if (!setup.noBundle.value_or(false)) {
            const auto path = bundleRoot_ + "/" + std::to_string(p.pid) + ".app";
            std::filesystem::create_directories(path + "/Contents");
            for (const auto& name : setup.frameworks.value_or(std::vector<std::string>{})) {
                // The name is joined into a path, so a slash, "." or ".." would place the folder
                // somewhere other than directly under Frameworks.
                if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
                    throw std::runtime_error("framework names are single folder names");
                }
                std::filesystem::create_directories(path + "/Contents/Frameworks/" + name);
            }
            p.bundlePath = path;
        }
        if (setup.focusedWindow) p.focusedWindow = static_cast<std::uint32_t>(*setup.focusedWindow);
        processes_.push_back(std::move(p));
    }
    for (const auto& setup : scenario.windows) {
        // Window ids run from 1 to 0xFFFFFFFF; checking here keeps the cast below from changing
        // the id.
        if (setup.id <= 0 || setup.id > 0xFFFFFFFFLL) throw std::runtime_error("window id outside unsigned 32 bits");
        Window w;
        w.setup = setup;
        w.setup.tree.reset();
        w.id = static_cast<std::uint32_t>(setup.id);
        if (window(w.id)) throw std::runtime_error("two windows with id " + std::to_string(w.id));
        // The range test comes first so that an oversized owner is reported as missing and does
        // not wrap onto some other process's pid.
        auto* owner = setup.owner >= INT32_MIN && setup.owner <= INT32_MAX
                          ? process(static_cast<std::int32_t>(setup.owner))
                          : nullptr;
        if (!owner) throw std::runtime_error("window " + std::to_string(w.id) + " has no owning process");
        w.owner = owner->pid;
        w.bounds = geometry::Rect(setup.bounds.x, setup.bounds.y, setup.bounds.width, setup.bounds.height);
        SimNode root;
        if (setup.tree) {
            root = *setup.tree;
        } else {
            root.role = "AXWindow";
        }
        // With the window's bounds as its frame, the root is hit by a click that lands inside the
        // window but on none of its children.
        if (!root.frame) root.frame = setup.bounds;
        w.root = addNode(root, w.owner, std::nullopt);
        // Marks the node as a window root, which lets visibleChildren drop it once the window is
        // removed.
        nodes_[w.root].windowId = w.id;
        w.occlusion = setup.occlusionNotifications.value_or(true);
        windows_.push_back(std::move(w));
    }
    // Runs after all nodes exist, so the indexes and references used here stay put.
    for (auto& p : processes_) {
        for (const auto& w : windows_) {
            if (w.owner == p.pid) nodes_[p.appNode].children.push_back(w.root);
        }
        // There is no break, so if several nodes of one process are marked focused, the one with
        // the highest index wins.
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].pid == p.pid && nodes_[i].setup.focused.value_or(false)) p.focusedElement = i;
        }
    }
    if (scenario.frontPid) frontPid_ = static_cast<std::int32_t>(*scenario.frontPid);
    if (scenario.keyFocusPid) keyFocusPid_ = static_cast<std::int32_t>(*scenario.keyFocusPid);
}

// The exchange succeeds only if this desktop is still the installed one, so destroying an old
// desktop leaves a newer one in place. The bundle folder is deleted with everything in it; the
// error_code overload keeps a failed delete from throwing out of the destructor.
SimDesktop::~SimDesktop() {
    SimDesktop* self = this;
    installed.compare_exchange_strong(self, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(bundleRoot_, ignored);
}

SimDesktop* SimDesktop::current() { return installed.load(); }
void SimDesktop::install() { installed.store(this); }

// Copies a scenario tree into nodes_ depth first and returns the index of its top node. A parent
// gets its index before its children: a root with two leaves, added to an empty vector, takes 0, 1
// and 2. Growing nodes_ can move it, so node pointers and references taken before a call must not
// be used after it.
std::size_t SimDesktop::addNode(const SimNode& setup, std::int32_t pid, std::optional<std::size_t> parent) {
    Node n;
    n.setup = setup;
    // Children are kept as indexes in Node::children, so the nested copy is dropped.
    n.setup.children.reset();
    n.pid = pid;
    n.parent = parent;
    if (setup.value) {
        n.value = *setup.value;
        // Puts the caret at the end of the text with nothing selected. Positions count UTF-16
        // units, so "abc" gives {3, 0} and a character outside the basic plane counts as two.
        n.selection = {static_cast<std::int64_t>(text::utf16Length(*setup.value)), 0};
    } else if (setup.numberValue) {
        n.value = AXNumber{*setup.numberValue};
    } else if (setup.boolValue) {
        n.value = *setup.boolValue;
    }
    nodes_.push_back(std::move(n));
    const std::size_t index = nodes_.size() - 1;
    if (setup.children) {
        for (const auto& child : *setup.children) {
            // The recursive call may reallocate nodes_, so the parent is looked up again by index
            // on the next line and no reference to it is held across the call.
            const auto childIndex = addNode(child, pid, index);
            nodes_[index].children.push_back(childIndex);
        }
    }
    return index;
}

// Handles are one-based so that zero can mean no element: handle 5 is nodes_[4]. Zero or a handle
// past the end gives null. The pointer is good until nodes_ grows.
SimDesktop::Node* SimDesktop::node(AXElement element) {
    if (!element || element.handle > nodes_.size()) return nullptr;
    return &nodes_[element.handle - 1];
}
const SimDesktop::Node* SimDesktop::node(AXElement element) const {
    if (!element || element.handle > nodes_.size()) return nullptr;
    return &nodes_[element.handle - 1];
}

SimDesktop::Process* SimDesktop::process(std::int32_t pid) {
    for (auto& p : processes_) {
        if (p.pid == pid) return &p;
    }
    return nullptr;
}

// The pointer goes stale when windows_ gains or loses an entry, as in deliver and removeWindow.
SimDesktop::Window* SimDesktop::window(std::uint32_t windowId) {
    for (auto& w : windows_) {
        if (w.id == windowId) return &w;
    }
    return nullptr;
}

// Seconds since the start of the chosen clock; 1,500,000,000 virtual nanoseconds read as 1.5. The
// caller holds lock_, which protects virtualNanos_.
double SimDesktop::nowLocked() const {
    if (clock_ == ClockMode::virtualTime) return static_cast<double>(virtualNanos_) / 1e9;
    return static_cast<double>(steadyNanos() - realStart_) / 1e9;
}

double SimDesktop::now() const {
    std::lock_guard guard(lock_);
    return nowLocked();
}

// Children that can be seen at this moment. Attribute reads and hitTest both go through here, so
// an element that is not listed cannot be clicked either. The caller holds lock_.
std::vector<std::size_t> SimDesktop::visibleChildren(const Node& n) const {
    std::vector<std::size_t> out;
    std::optional<double> enabledAt;
    for (const auto& p : processes_) {
        if (p.pid == n.pid) enabledAt = p.manualAccessibilityAt;
    }
    if (n.setup.listsItself.value_or(false)) {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            // A node does not know its own index, so it is found by address. This means n has to
            // be a reference into nodes_, not a copy.
            if (&nodes_[i] == &n) out.push_back(i);
        }
    }
    for (auto child : n.children) {
        const auto& c = nodes_[child];
        // Such a child stays hidden until the application gets its manual accessibility write, and
        // then for the given delay: a write at 2.0 with a delay of 0.5 shows it from 2.5 on.
        if (c.setup.appearsAfterSeconds) {
            if (!enabledAt || nowLocked() < *enabledAt + *c.setup.appearsAfterSeconds) continue;
        }
        if (c.windowId) {
            bool gone = true;  // a removed window's root leaves the tree
            for (const auto& w : windows_) gone = gone && w.id != *c.windowId;
            if (gone) continue;
        }
        out.push_back(child);
    }
    return out;
}

// The name used for an element in log entries: its identifier, or its role if it has none.
std::string SimDesktop::describe(const Node& n) const { return n.setup.identifier.value_or(n.setup.role); }

// Writes the entry as one line to logFd_ when that is set, and keeps it in memory either way. The
// caller holds lock_, which keeps lines from different threads from mixing.
void SimDesktop::append(SimLogEntry entry) {
    if (logFd_ >= 0) {
        auto line = encodeLogEntry(entry) + "\n";
        std::size_t done = 0;
        // write may accept part of the line, so the loop continues from where it stopped. An error
        // or a zero result ends the attempt; the entry in memory is still complete.
        while (done < line.size()) {
            const auto n = ::write(logFd_, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    log_.push_back(std::move(entry));
}

std::vector<SimLogEntry> SimDesktop::log() const {
    std::lock_guard guard(lock_);
    return log_;
}
void SimDesktop::clearLog() {
    std::lock_guard guard(lock_);
    log_.clear();
}
std::map<std::string, int> SimDesktop::callCounts() const {
    std::lock_guard guard(lock_);
    return calls_;
}
void SimDesktop::resetCallCounts() {
    std::lock_guard guard(lock_);
    calls_.clear();
}
std::vector<std::string> SimDesktop::loggedErrors() const {
    std::lock_guard guard(lock_);
    return errors_;
}

// Sets the flag under the lock, so a thread that has just tested it and is about to wait cannot
// miss the notification. While the flag is set, later calls to waitInHang pass straight through.
void SimDesktop::releaseHangs() {
    {
        std::lock_guard guard(lock_);
        hangsReleased_ = true;
    }
    hangReleased_.notify_all();
}

// Takes the hooks out under the lock and runs them without it, in the order they were added, so a
// hook may call back into the desktop. Each hook runs once; one added during the run waits for the
// next call.
void SimDesktop::runExitHooks() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard guard(lock_);
        hooks.swap(exitHooks_);
    }
    for (auto& hook : hooks) hook();
}

// Uses the first node with this identifier. Text is returned as it is and a flag as "true" or
// "false"; a number, an empty value or an unknown identifier gives nullopt.
std::optional<std::string> SimDesktop::valueOf(const std::string& identifier) const {
    std::lock_guard guard(lock_);
    for (const auto& n : nodes_) {
        if (n.setup.identifier == identifier) {
            if (const auto* text = std::get_if<std::string>(&n.value)) return *text;
            if (const auto* flag = std::get_if<bool>(&n.value)) return *flag ? "true" : "false";
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// For callers that already hold lock_. An unknown pid and a process without a focused window both
// give nullopt.
std::optional<std::uint32_t> SimDesktop::focusedWindowLocked(std::int32_t pid) const {
    for (const auto& p : processes_) {
        if (p.pid == pid) return p.focusedWindow;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> SimDesktop::focusedWindowOf(std::int32_t pid) const {
    std::lock_guard guard(lock_);
    return focusedWindowLocked(pid);
}

std::optional<bool> SimDesktop::occlusionSetting(std::uint32_t windowId) const {
    std::lock_guard guard(lock_);
    for (const auto& w : windows_) {
        if (w.id == windowId) return w.occlusion;
    }
    return std::nullopt;
}

void SimDesktop::setFrontPid(std::optional<std::int32_t> pid) {
    std::lock_guard guard(lock_);
    frontPid_ = pid;
}
void SimDesktop::setKeyFocusPid(std::optional<std::int32_t> pid) {
    std::lock_guard guard(lock_);
    keyFocusPid_ = pid;
}
void SimDesktop::setSecureInput(bool on) {
    std::lock_guard guard(lock_);
    secureInput_ = on;
}
// Takes the window out of the list but leaves its nodes in nodes_, because erasing them would
// shift the indexes behind every later handle. Old handles therefore still resolve, while
// visibleChildren no longer shows the root.
void SimDesktop::removeWindow(std::uint32_t windowId) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const Window& w) { return w.id == windowId; });
}

// ---- Accessibility ----

bool SimDesktop::isProcessTrusted() { return scenario_.trusted.value_or(true); }

AXElement SimDesktop::applicationElement(std::int32_t pid) {
    std::lock_guard guard(lock_);
    auto* p = process(pid);
    return p ? AXElement{p->appNode + 1} : AXElement{};
}

// Timeouts have no effect: a simulated hang lasts until releaseHangs is called.
void SimDesktop::setMessagingTimeout(AXElement, double) {}

// Answers one attribute under the caller's lock. noValue means the name is known but has nothing
// to give here, attributeUnsupported that the node does not know the name. out is written on
// success and otherwise left alone.
AXStatus SimDesktop::read(const Node& n, std::string_view name, AXValue& out) const {
    const auto text = [&](const std::optional<std::string>& v) {
        if (!v) return AXStatusCode::noValue;
        out = *v;
        return AXStatusCode::success;
    };
    // Turns indexes into one-based handles, the reverse of node().
    const auto toElements = [](const std::vector<std::size_t>& indexes) {
        std::vector<AXElement> out;
        for (auto i : indexes) out.push_back(AXElement{i + 1});
        return out;
    };
    if (n.isApp) {
        const Process* p = nullptr;
        for (const auto& candidate : processes_) {
            if (candidate.pid == n.pid) p = &candidate;
        }
        if (name == "AXRole") return text(std::string("AXApplication"));
        if (name == "AXTitle") return text(n.setup.title);
        if (name == "AXChildren") {
            out = toElements(visibleChildren(n));
            return AXStatusCode::success;
        }
        // Windows marked unlisted are left out here, though AXChildren and copyWindowList still
        // report them.
        if (name == "AXWindows") {
            std::vector<std::size_t> listed;
            for (const auto& w : windows_) {
                if (w.owner == n.pid && !w.setup.unlisted.value_or(false)) listed.push_back(w.root);
            }
            out = toElements(listed);
            return AXStatusCode::success;
        }
        if (name == "AXFocusedWindow") {
            if (!p || !p->focusedWindow) return AXStatusCode::noValue;
            // The stored id may belong to a window that has been removed, so it counts only if the
            // window is still in the list.
            for (const auto& w : windows_) {
                if (w.id == *p->focusedWindow) {
                    out = AXElement{w.root + 1};
                    return AXStatusCode::success;
                }
            }
            return AXStatusCode::noValue;
        }
        if (name == "AXMenuBar") {
            if (!p || !p->menuBar) return AXStatusCode::noValue;
            out = AXElement{*p->menuBar + 1};
            return AXStatusCode::success;
        }
        if (name == "AXPosition" || name == "AXSize") return AXStatusCode::attributeUnsupported;
        return AXStatusCode::attributeUnsupported;
    }
    if (name == "AXRole") return text(n.setup.role);
    if (name == "AXSubrole") return text(n.setup.subrole);
    if (name == "AXIdentifier") return text(n.setup.identifier);
    if (name == "AXTitle") return text(n.setup.title);
    if (name == "AXDescription") return text(n.setup.description);
    if (name == "AXValue") {
        if (std::holds_alternative<std::monostate>(n.value)) return AXStatusCode::noValue;
        out = n.value;
        return AXStatusCode::success;
    }
    if (name == "AXPosition" || name == "AXSize") {
        if (!n.setup.frame) return AXStatusCode::noValue;
        const auto& f = *n.setup.frame;
        if (name == "AXPosition") {
            out = geometry::Point{f.x, f.y};
        } else {
            // HUGE_VAL is infinity with IEEE doubles, so a scenario can make callers face a width
            // that is not finite.
            const double width = n.setup.infiniteWidth.value_or(false) ? HUGE_VAL : f.width;
            out = geometry::Size{width, f.height};
        }
        return AXStatusCode::success;
    }
    if (name == "AXEnabled") {
        if (!n.setup.enabled) return AXStatusCode::noValue;
        out = *n.setup.enabled;
        return AXStatusCode::success;
    }
    // Focus is stored once per process as a node index, so at most one node of a process can
    // report true.
    if (name == "AXFocused") {
        bool focused = false;
        for (const auto& p : processes_) {
            if (p.pid == n.pid && p.focusedElement) focused = &nodes_[*p.focusedElement] == &n;
        }
        out = focused;
        return AXStatusCode::success;
    }
    if (name == "AXMinimized") {
        out = n.setup.minimized.value_or(false);
        return AXStatusCode::success;
    }
    if (name == "AXFullScreen") {
        // Unlike AXMinimized, which defaults to false, an unset value is reported as missing.
        if (!n.setup.fullScreen) return AXStatusCode::noValue;
        out = *n.setup.fullScreen;
        return AXStatusCode::success;
    }
    if (name == "AXChildren") {
        out = toElements(visibleChildren(n));
        return AXStatusCode::success;
    }
    if (name == "AXSelectedTextRange") {
        out = n.selection;
        return AXStatusCode::success;
    }
    if (name == "AXSelectedText") {
        const auto* value = std::get_if<std::string>(&n.value);
        if (!value) return AXStatusCode::noValue;
        auto units = text::toUtf16(*value);
        // The selection may have been written with any numbers, so both ends are clamped to the
        // text. In "hello", {1, 3} gives "ell", while {9, 2} becomes 5 to 5 and gives an empty
        // string. A negative length also gives an empty string.
        const auto start = std::clamp<std::int64_t>(n.selection.location, 0, static_cast<std::int64_t>(units.size()));
        const auto end =
            std::clamp<std::int64_t>(start + n.selection.length, start, static_cast<std::int64_t>(units.size()));
        out = text::fromUtf16(
            std::u16string_view(units).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        return AXStatusCode::success;
    }
    return AXStatusCode::attributeUnsupported;
}

// Blocks if the element's process is set to hang on reads; an unknown element returns at once. The
// lock is released during the wait, so callers look up their node afterwards, not before.
void SimDesktop::waitIfHanging(std::unique_lock<std::mutex>& guard, AXElement element) {
    const auto* n = node(element);
    if (!n) return;
    auto* p = process(n->pid);
    if (p && p->setup.hangsOnRead.value_or(false)) waitInHang(guard);
}

// The wait gives up the lock, so other threads can go on using the desktop, read the count through
// hanging() and call releaseHangs. The predicate guards against spurious wakeups.
void SimDesktop::waitInHang(std::unique_lock<std::mutex>& guard) {
    ++hanging_;
    hangReleased_.wait(guard, [&] { return hangsReleased_; });
    --hanging_;
}

int SimDesktop::hanging() const {
    std::lock_guard guard(lock_);
    return hanging_;
}

AXStatus SimDesktop::copyAttribute(AXElement element, std::string_view name, AXValue& out) {
    std::unique_lock guard(lock_);
    waitIfHanging(guard, element);
    // Counted after the wait, so a blocked read shows in hanging() but not yet in callCounts().
    ++calls_["copyAttribute"];
    const auto* n = node(element);
    if (!n) return AXStatusCode::invalidElement;
    return read(*n, name, out);
}

AXStatus SimDesktop::copyMultipleAttributes(AXElement element, const std::vector<std::string>& names,
                                            std::vector<AXValue>& out) {
    std::unique_lock guard(lock_);
    waitIfHanging(guard, element);
    ++calls_["copyMultipleAttributes"];
    const auto* n = node(element);
    if (!n) return AXStatusCode::invalidElement;
    if (scenario_.batchReadFails.value_or(false)) return AXStatusCode::cannotComplete;
    // The result has one slot per name, in the same order. An attribute that cannot be read leaves
    // its slot empty and the call still succeeds: asking for AXRole and an unsupported name gives
    // the role and an empty value.
    out.assign(names.size(), AXValue{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        AXValue value;
        if (read(*n, names[i], value) == AXStatusCode::success) out[i] = value;
    }
    return AXStatusCode::success;
}

// Application nodes accept the two accessibility switches unless the process refuses them; other
// nodes go by the scenario's settable list. True is no promise that a write works, since
// refusedWrites is not consulted here.
AXStatus SimDesktop::isAttributeSettable(AXElement element, std::string_view name, bool& settable) {
    std::lock_guard guard(lock_);
    ++calls_["isAttributeSettable"];
    const auto* n = node(element);
    if (!n) return AXStatusCode::invalidElement;
    if (n->isApp) {
        auto* p = process(n->pid);
        settable = (name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") && p &&
                   !p->setup.refusesManualAccessibility.value_or(false);
        return AXStatusCode::success;
    }
    const auto& list = n->setup.settable;
    settable = list && std::find(list->begin(), list->end(), name) != list->end();
    return AXStatusCode::success;
}

// Applies one write if the node allows the name and the value has the right type. The log entry is
// prepared first but appended at the end, so a rejected write returns early and leaves no entry.
AXStatus SimDesktop::setAttribute(AXElement element, std::string_view name, const AXValue& value) {
    std::lock_guard guard(lock_);
    ++calls_["setAttribute"];
    auto* n = node(element);
    if (!n) return AXStatusCode::invalidElement;
    SimLogEntry entry;
    entry.time = nowLocked();
    entry.kind = "axWrite";
    entry.pid = n->pid;
    entry.name = std::string(name);
    entry.element = describe(*n);
    if (n->isApp) {
        auto* p = process(n->pid);
        if (!p || p->setup.refusesManualAccessibility.value_or(false) ||
            (name != "AXManualAccessibility" && name != "AXEnhancedUserInterface")) {
            return AXStatusCode::attributeUnsupported;
        }
        // Only the first write sets the time, so repeating it does not restart the delays of
        // children that appear later.
        if (!p->manualAccessibilityAt) p->manualAccessibilityAt = nowLocked();
        append(std::move(entry));
        return AXStatusCode::success;
    }
    const auto& list = n->setup.settable;
    if (!list || std::find(list->begin(), list->end(), name) == list->end()) return AXStatusCode::attributeUnsupported;
    // Covers names that are reported as settable and yet fail when written, with a different
    // status from names that are not settable.
    if (const auto& refused = n->setup.refusedWrites;
        refused && std::find(refused->begin(), refused->end(), name) != refused->end()) {
        return AXStatusCode::cannotComplete;
    }
    auto* p = process(n->pid);
    if (name == "AXValue") {
        const auto* text = std::get_if<std::string>(&value);
        if (!text) return AXStatusCode::illegalArgument;
        n->value = *text;
        // The old selection may not fit the new text, so the caret goes to its end.
        n->selection = {static_cast<std::int64_t>(text::utf16Length(*text)), 0};
        entry.text = *text;
    } else if (name == "AXFocused") {
        const auto* flag = std::get_if<bool>(&value);
        if (!flag) return AXStatusCode::illegalArgument;
        // Subtracting the start of the vector turns the pointer back into an index, which stays
        // valid when nodes_ grows. Writing false succeeds and leaves the focus where it is.
        if (p && *flag) p->focusedElement = static_cast<std::size_t>(n - nodes_.data());
    } else if (name == "AXSelectedTextRange") {
        const auto* range = std::get_if<AXRange>(&value);
        if (!range) return AXStatusCode::illegalArgument;
        // Stored unclamped, so a read returns the same range; code that uses it on text clamps it
        // first.
        n->selection = *range;
    } else if (name == "AXSelectedText") {
        // Replaces the selected part and puts the caret behind the new text. Writing "XY" over {1,
        // 3} in "hello" gives "hXYo" with the selection {3, 0}. A value that is not text is
        // treated as empty and becomes text.
        const auto* text = std::get_if<std::string>(&value);
        if (!text) return AXStatusCode::illegalArgument;
        const auto* current = std::get_if<std::string>(&n->value);
        auto units = text::toUtf16(current ? *current : std::string());
        const auto size = static_cast<std::int64_t>(units.size());
        const auto start = std::clamp<std::int64_t>(n->selection.location, 0, size);
        const auto end = std::clamp<std::int64_t>(start + std::max<std::int64_t>(n->selection.length, 0), start, size);
        const auto inserted = text::toUtf16(*text);
        units.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
        n->value = text::fromUtf16(units);
        n->selection = {start + static_cast<std::int64_t>(inserted.size()), 0};
        entry.text = *text;
    } else {
        return AXStatusCode::attributeUnsupported;
    }
    append(std::move(entry));
    return AXStatusCode::success;
}

AXStatus SimDesktop::copyActionNames(AXElement element, std::vector<std::string>& out) {
    std::lock_guard guard(lock_);
    ++calls_["copyActionNames"];
    const auto* n = node(element);
    if (!n) return AXStatusCode::invalidElement;
    out.clear();
    for (const auto& action : n->setup.actions.value_or(std::vector<SimAction>{})) out.push_back(action.name);
    return AXStatusCode::success;
}

// Applies an action's effect: "toggle" flips a flag, "focus" moves the process's focus here, and
// other text becomes the node's value. A null action or one without an effect changes nothing. The
// caller holds lock_ and does the logging.
void SimDesktop::pressLocked(Node& n, const SimAction* action) {
    const auto effect = action ? action->effect : std::nullopt;
    if (!effect) return;
    auto* p = process(n.pid);
    if (*effect == "toggle") {
        const auto* flag = std::get_if<bool>(&n.value);
        // A value that is not a flag counts as false, so its first toggle gives true.
        n.value = !(flag && *flag);
    } else if (*effect == "focus") {
        if (p) p->focusedElement = static_cast<std::size_t>(&n - nodes_.data());
    } else {
        n.value = *effect;
    }
}

// Works in three steps: find the action under the lock, wait without holding it, then lock again
// to log and apply. Other threads can therefore use the desktop while an action is slow or hangs.
AXStatus SimDesktop::performAction(AXElement element, std::string_view actionName) {
    SimAction action;
    {
        std::lock_guard guard(lock_);
        ++calls_["performAction"];
        auto* n = node(element);
        if (!n) return AXStatusCode::invalidElement;
        const SimAction* found = nullptr;
        if (n->setup.actions) {
            for (const auto& a : *n->setup.actions) {
                // Without a break, the last of several actions with the same name is used.
                if (a.name == actionName) found = &a;
            }
        }
        if (!found) return AXStatusCode::actionUnsupported;
        // Copied because found points into nodes_, which may move or change once the lock is
        // released.
        action = *found;
    }
    // In virtual time sleep takes lock_ itself, so calling it with the lock held would deadlock.
    if (action.delaySeconds) sleep(*action.delaySeconds);
    if (action.hang.value_or(false)) {
        std::unique_lock guard(lock_);
        waitInHang(guard);
    }
    std::lock_guard guard(lock_);
    // Looked up again because nodes_ may have been reallocated during the wait. Nodes are not
    // erased, so the handle still resolves.
    auto* n = node(element);
    const auto status = static_cast<AXStatus>(action.status.value_or(0));
    SimLogEntry entry;
    entry.time = nowLocked();
    entry.kind = "axAction";
    entry.pid = n->pid;
    entry.name = std::string(actionName);
    entry.element = describe(*n);
    // Logged whatever the status is, whereas the effect below needs success.
    append(std::move(entry));
    if (status == AXStatusCode::success) pressLocked(*n, &action);
    return status;
}

std::optional<AXValue> SimDesktop::makeRangeValue(std::int64_t location, std::int64_t length) {
    // The outer in_place builds the AXValue inside the optional, and the inner one picks its
    // AXRange alternative.
    return std::optional<AXValue>(std::in_place, std::in_place_type<AXRange>, AXRange{location, length});
}

// ---- Events ----

namespace {
// Counts the attempt before testing it, so refused attempts count too. A limit of 2 allows two
// events and refuses the third, 0 refuses all, and no limit allows all. The mouse, scroll and key
// methods share one counter, which their lock protects.
bool creationAllowed(std::int64_t& created, const std::optional<std::int64_t>& limit) {
    ++created;
    return !limit || created <= *limit;
}
}  // namespace

std::optional<SyntheticEvent> SimDesktop::createMouseEvent(const std::optional<EventSource>&, EventType type,
                                                           geometry::Point location) {
    std::lock_guard guard(lock_);
    if (!creationAllowed(eventsCreated_, scenario_.failEventCreationAfter)) return std::nullopt;
    return SyntheticEvent::mouse(type, location);
}

std::optional<SyntheticEvent> SimDesktop::createScrollEvent(const std::optional<EventSource>&, ScrollUnits units,
                                                            std::int32_t wheelCount, std::int32_t wheel1,
                                                            std::int32_t wheel2, std::int32_t wheel3) {
    std::lock_guard guard(lock_);
    if (!creationAllowed(eventsCreated_, scenario_.failEventCreationAfter)) return std::nullopt;
    return SyntheticEvent::scroll(units, wheelCount, wheel1, wheel2, wheel3);
}

std::optional<SyntheticEvent> SimDesktop::createKeyEvent(const std::optional<EventSource>&, std::uint16_t keyCode,
                                                         bool down) {
    std::lock_guard guard(lock_);
    if (!creationAllowed(eventsCreated_, scenario_.failEventCreationAfter)) return std::nullopt;
    return SyntheticEvent::key(keyCode, down);
}

// Turns an event into a log entry under the caller's lock. Window coordinates, key data and scroll
// data are filled in only where the event has them, so an absent field differs from a zero.
SimLogEntry SimDesktop::eventEntry(std::int32_t pid, const SyntheticEvent& event, const char* via) const {
    SimLogEntry entry;
    entry.time = nowLocked();
    entry.kind = "event";
    entry.via = via;
    entry.pid = pid;
    entry.type = eventTypeName(event.type);
    entry.x = event.location.x;
    entry.y = event.location.y;
    entry.flags = static_cast<std::int64_t>(event.flags);
    std::vector<SimLogField> fields;
    for (const auto& [field, value] : event.fields) fields.push_back({field, value});
    entry.fields = std::move(fields);
    if (event.windowLocation) {
        entry.windowX = event.windowLocation->x;
        entry.windowY = event.windowLocation->y;
    }
    if (event.type == EventType::keyDown || event.type == EventType::keyUp) {
        entry.keyCode = event.keyCode;
        if (!event.unicode.empty()) entry.text = text::fromUtf16(event.unicode);
    }
    if (event.type == EventType::scrollWheel) {
        entry.units = event.scrollUnits == ScrollUnits::pixels ? "pixels" : "lines";
        entry.wheels = std::vector<std::int64_t>{event.wheels[0], event.wheels[1], event.wheels[2]};
    }
    return entry;
}

// Returns the deepest visible node at the point, as children are tried before their parent and the
// first match wins. A button inside a window is found before the window root. Children are tried
// even if the point lies outside the parent's frame, and a node without a frame can still lead to
// a child.
std::optional<std::size_t> SimDesktop::hitTest(std::size_t root, geometry::Point point) const {
    const auto& n = nodes_[root];
    for (auto child : visibleChildren(n)) {
        if (auto found = hitTest(child, point)) return found;
    }
    if (n.setup.frame) {
        const geometry::Rect r(n.setup.frame->x, n.setup.frame->y, n.setup.frame->width, n.setup.frame->height);
        if (r.contains(point)) return root;
    }
    return std::nullopt;
}

// Carries out an event's effect on one process, under the caller's lock. A click happens on mouse
// up, drags are counted per window, and a key down with text types into the focused element. Other
// events change nothing here, and an unknown pid is ignored.
void SimDesktop::deliver(std::int32_t pid, const SyntheticEvent& event) {
    auto* p = process(pid);
    if (!p) return;
    if (event.type == EventType::leftMouseUp || event.type == EventType::leftMouseDragged) {
        Window* w = nullptr;
        // A window id in field 91 takes precedence over searching by position.
        if (auto routed = event.field(91)) w = window(static_cast<std::uint32_t>(*routed));
        geometry::Point at = event.location;
        // Window coordinates are turned into screen coordinates, which node frames use: an origin
        // of (100, 50) plus (10, 20) gives (110, 70).
        if (w && event.windowLocation)
            at = {w->bounds.origin.x + event.windowLocation->x, w->bounds.origin.y + event.windowLocation->y};
        if (!w) {
            // Without a routed window, the first one in list order that belongs to the process and
            // contains the point is taken.
            for (auto& candidate : windows_) {
                if (candidate.owner == pid && candidate.bounds.contains(at)) {
                    w = &candidate;
                    break;
                }
            }
        }
        // Even a routed window must belong to the target process; otherwise the event has no
        // effect.
        if (!w || w->owner != pid) return;
        if (event.type == EventType::leftMouseDragged) {
            ++w->dragSteps;
            // The test is for equality and the counter rises with each drag event, so the extra
            // window appears once: with a setting of 3, on the third event.
            if (w->setup.dragImageAfterStep && w->dragSteps == *w->setup.dragImageAfterStep) {
                Window image;
                image.setup.id = 0;
                // Starts at 90000 and moves up to the first free id, which keeps window ids
                // unique.
                std::uint32_t id = 90000;
                while (window(id)) ++id;
                image.id = id;
                image.owner = pid;
                image.bounds = geometry::Rect(at.x, at.y, 32, 32);
                image.setup.layer = dragImageLevel;
                SimNode root;
                root.role = "AXWindow";
                image.root = addNode(root, pid, std::nullopt);
                nodes_[image.root].windowId = id;
                // The insert below shifts the windows, so w would then point at the wrong one or
                // at freed memory.
                w = nullptr;
                // Placed first, so the image leads copyWindowList and is the first candidate when
                // a window is searched by position.
                windows_.insert(windows_.begin(), std::move(image));
            }
            return;
        }
        auto hit = hitTest(w->root, at);
        if (!hit) return;
        auto& n = nodes_[*hit];
        SimLogEntry entry;
        entry.time = nowLocked();
        entry.kind = "click";
        entry.pid = pid;
        entry.x = at.x;
        entry.y = at.y;
        entry.element = describe(n);
        entry.windowId = w->id;
        // Logged before the effects, so the entry names the element as it was hit.
        append(std::move(entry));
        const auto& role = n.setup.role;
        // Clicking one of these text roles moves the focus to it, so later key events type there.
        if (role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox") {
            p->focusedElement = *hit;
        }
        // A click applies the press effect directly; the delay, hang and status that performAction
        // honours play no part here.
        for (const auto& action : n.setup.actions.value_or(std::vector<SimAction>{})) {
            if (action.name == "AXPress") pressLocked(n, &action);
        }
        return;
    }
    if (event.type == EventType::keyDown && !event.unicode.empty() && p->focusedElement) {
        auto& n = nodes_[*p->focusedElement];
        const auto* current = std::get_if<std::string>(&n.value);
        const bool empty = std::holds_alternative<std::monostate>(n.value);
        // Typing works on text and on an empty value; a flag or a number is left unchanged.
        if (!current && !empty) return;
        auto units = text::toUtf16(current ? *current : std::string());
        const auto size = static_cast<std::int64_t>(units.size());
        const auto start = std::clamp<std::int64_t>(n.selection.location, 0, size);
        const auto end = std::clamp<std::int64_t>(start + std::max<std::int64_t>(n.selection.length, 0), start, size);
        // Typed text replaces the selection, or is inserted at the caret if nothing is selected:
        // "c" typed into "ab" at {2, 0} gives "abc" and {3, 0}.
        units.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), event.unicode);
        n.value = text::fromUtf16(units);
        n.selection = {start + static_cast<std::int64_t>(event.unicode.size()), 0};
        SimLogEntry entry;
        entry.time = nowLocked();
        entry.kind = "typed";
        entry.pid = pid;
        entry.text = text::fromUtf16(event.unicode);
        entry.element = describe(n);
        append(std::move(entry));
    }
}

void SimDesktop::postToPid(std::int32_t pid, const SyntheticEvent& event) {
    std::lock_guard guard(lock_);
    // Logged before delivery, so an "event" entry comes before the "click" or "typed" entry it
    // causes. privatePost does the same and differs only in the via label.
    append(eventEntry(pid, event, "public"));
    deliver(pid, event);
}

void SimDesktop::privatePost(std::int32_t pid, SyntheticEvent& event) {
    std::lock_guard guard(lock_);
    append(eventEntry(pid, event, "private"));
    deliver(pid, event);
}

bool SimDesktop::isSecureEventInputEnabled() {
    std::lock_guard guard(lock_);
    return secureInput_;
}

// ---- Windows ----

PlatformObjectPtr SimDesktop::copyWindowList(std::uint32_t option, std::uint32_t) {
    std::lock_guard guard(lock_);
    PlatformObject::Array entries;
    for (const auto& w : windows_) {
        const bool onScreen = w.setup.onScreen.value_or(true);
        // Option 1 leaves out windows that are off screen; other values list all of them. The
        // order is that of windows_.
        if (option == 1 && !onScreen) continue;
        PlatformObject::Dictionary bounds{{"X", PlatformObject::real(w.bounds.origin.x)},
                                          {"Y", PlatformObject::real(w.bounds.origin.y)},
                                          {"Width", PlatformObject::real(w.bounds.size.width)},
                                          {"Height", PlatformObject::real(w.bounds.size.height)}};
        PlatformObject::Dictionary entry{{"kCGWindowNumber", PlatformObject::integer(w.id)},
                                         {"kCGWindowOwnerPID", PlatformObject::integer(w.owner)},
                                         {"kCGWindowBounds", PlatformObject::dictionary(std::move(bounds))},
                                         {"kCGWindowIsOnscreen", PlatformObject::boolean(onScreen)},
                                         {"kCGWindowLayer", PlatformObject::integer(w.setup.layer.value_or(0))}};
        entries.push_back(PlatformObject::dictionary(std::move(entry)));
    }
    return PlatformObject::array(std::move(entries));
}

// ---- Workspace ----

std::optional<RunningApplication> SimDesktop::runningApplication(std::int32_t pid) {
    std::lock_guard guard(lock_);
    auto* p = process(pid);
    if (!p) return std::nullopt;
    return RunningApplication{p->bundlePath, p->setup.hidden.value_or(false)};
}

std::optional<std::vector<std::string>> SimDesktop::directoryNames(const std::string& path) {
    // Reads the real file system, where the constructor has put the bundle folders.
    return driver::listDirectory(path);
}

std::optional<std::vector<std::string>> SimDesktop::bundleInfoKeys(const std::string& bundlePath) {
    std::lock_guard guard(lock_);
    for (const auto& p : processes_) {
        // A known bundle without configured keys gives an empty list, which callers can tell from
        // the nullopt for an unknown path.
        if (p.bundlePath == bundlePath) return p.setup.infoKeys.value_or(std::vector<std::string>{});
    }
    return std::nullopt;
}

std::optional<std::string> SimDesktop::mainBundleIdentifier() { return scenario_.bundleIdentifier; }

// ---- Process ----

std::uint64_t SimDesktop::beginActivity(std::uint64_t, std::string_view) {
    return static_cast<std::uint64_t>(++activities_);
}
void SimDesktop::endActivity(std::uint64_t) {}

void SimDesktop::atExit(std::function<void()> hook) {
    std::lock_guard guard(lock_);
    exitHooks_.push_back(std::move(hook));
}

void SimDesktop::logError(std::string_view message) {
    std::lock_guard guard(lock_);
    // Kept apart from the log, so clearLog does not remove it from loggedErrors. The entry below
    // adds the time and the order among other events.
    errors_.emplace_back(message);
    SimLogEntry entry;
    entry.time = nowLocked();
    entry.kind = "log";
    entry.text = std::string(message);
    append(std::move(entry));
}

double SimDesktop::wallSeconds() {
    std::lock_guard guard(lock_);
    // Virtual time counts from a fixed base, so repeated runs give the same values: 2.5 virtual
    // seconds read as 1800000002.5.
    if (clock_ == ClockMode::virtualTime) return 1.8e9 + nowLocked();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Thread accounting has its own lock, apart from lock_. Setting the limit below the number of
// running threads stops no thread; it refuses new ones until enough have ended.
void SimDesktop::setThreadLimit(std::optional<int> limit) {
    std::lock_guard guard(threads_->lock);
    threads_->limit = limit;
}

bool SimDesktop::startThread(std::string name, std::size_t stackBytes, std::function<void()> body) {
    // The thread keeps its own copy of this pointer, so it can still give its slot back if it
    // outlives the desktop.
    auto budget = threads_;
    {
        std::lock_guard guard(budget->lock);
        if (budget->limit && budget->running >= *budget->limit) return false;
        // The slot is taken before the thread starts, so two simultaneous calls cannot both use
        // the last one.
        ++budget->running;
    }
    const bool started = concurrency::startDetached(std::move(name), stackBytes, [budget, body = std::move(body)] {
        body();
        std::lock_guard guard(budget->lock);
        --budget->running;
    });
    if (!started) {
        std::lock_guard guard(budget->lock);
        // The thread's function never ran, so it cannot return the slot; without this line each
        // failed start would use up part of the limit for good.
        --budget->running;
    }
    return started;
}

std::uint64_t SimDesktop::uptimeNanoseconds() {
    std::lock_guard guard(lock_);
    if (clock_ == ClockMode::virtualTime) return virtualNanos_;
    // The raw steady clock, not reduced by realStart_, so it does not match now() in real time.
    return steadyNanos();
}

void SimDesktop::sleep(double seconds) {
    // Written in this negated form so that NaN returns here as well as zero and negative values.
    if (!(seconds > 0)) return;
    if (clock_ == ClockMode::virtualTime) {
        std::lock_guard guard(lock_);
        // Virtual sleep returns at once and just moves the clock: 0.25 seconds adds 250,000,000
        // nanoseconds. The cap keeps an infinite or huge value within the range of the integer
        // conversion.
        virtualNanos_ += static_cast<std::uint64_t>(std::min(seconds, 1e6) * 1e9);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 3600.0)));
}

}  // namespace qel::sim
