// The sixteen private window-server functions, exported by name so that the driver's lookup finds them
// in a program linked with the simulated desktop; each acts on the installed desktop.

#include <cmath>
#include <cstring>

#include "Desktop/SimDesktop.h"
#include "platform/numeric/Numeric.h"

using qel::sim::SimDesktop;

extern "C" {

// The opaque event is really a SyntheticEvent passed by address, and the cast is unchecked, so no
// other object may be handed in. With no desktop installed the post is dropped silently.
__attribute__((visibility("default"))) void SLEventPostToPid(std::int32_t pid, void* event) {
    if (auto* d = SimDesktop::current()) d->privatePost(pid, *static_cast<qel::driver::SyntheticEvent*>(event));
}
// Changes the event object itself, so it works without an installed desktop; the value takes
// effect once the event is posted.
__attribute__((visibility("default"))) void SLEventSetIntegerValueField(void* event, std::uint32_t field,
                                                                        std::int64_t value) {
    static_cast<qel::driver::SyntheticEvent*>(event)->setField(field, value);
}
__attribute__((visibility("default"))) void CGEventSetWindowLocation(void* event, double x, double y) {
    static_cast<qel::driver::SyntheticEvent*>(event)->windowLocation = qel::geometry::Point{x, y};
}
__attribute__((visibility("default"))) std::int32_t SLPSPostEventRecordTo(const std::uint8_t* psn,
                                                                          const std::uint8_t* record) {
    auto* d = SimDesktop::current();
    return d ? d->postRecord(psn, record) : -1;
}
__attribute__((visibility("default"))) std::int32_t _SLPSGetFrontProcess(std::uint8_t* psn) {
    auto* d = SimDesktop::current();
    return d ? d->frontProcess(psn, false) : -1;
}
// Shares frontProcess with _SLPSGetFrontProcess; the flag chooses the key-focus process instead of
// the front one. The second pointer is ignored and never written.
__attribute__((visibility("default"))) std::int32_t SLPSGetKeyFocusProcess(std::uint8_t* psn, std::uint8_t*) {
    auto* d = SimDesktop::current();
    return d ? d->frontProcess(psn, true) : -1;
}
__attribute__((visibility("default"))) std::int32_t GetProcessForPID(std::int32_t pid, std::uint8_t* psn) {
    auto* d = SimDesktop::current();
    return d ? d->processForPid(pid, psn) : -1;
}
__attribute__((visibility("default"))) std::int32_t GetProcessPID(const std::uint8_t* psn, std::int32_t* pid) {
    auto* d = SimDesktop::current();
    return d ? d->pidForProcess(psn, pid) : -1;
}
// Returns an id rather than a status, so 0 stands for no desktop where the status functions return
// -1.
__attribute__((visibility("default"))) std::int32_t SLSMainConnectionID() {
    auto* d = SimDesktop::current();
    return d ? d->connectionId() : 0;
}
__attribute__((visibility("default"))) std::int32_t SLSGetWindowOwner(std::int32_t, std::uint32_t windowId,
                                                                      std::int32_t* owner) {
    auto* d = SimDesktop::current();
    return d ? d->windowOwner(windowId, owner) : -1;
}
__attribute__((visibility("default"))) std::int32_t SLSGetConnectionPSN(std::int32_t connection, std::uint8_t* psn) {
    auto* d = SimDesktop::current();
    return d ? d->connectionPsn(connection, psn) : -1;
}
__attribute__((visibility("default"))) std::int32_t SLSPackagesEnableWindowOcclusionNotifications(
    std::int32_t, std::uint32_t windowId, bool enabled, bool* previous) {
    auto* d = SimDesktop::current();
    return d ? d->enableOcclusion(windowId, enabled, previous) : -1;
}
__attribute__((visibility("default"))) void* SLSCopyManagedDisplaySpaces(std::int32_t) {
    auto* d = SimDesktop::current();
    return d ? d->managedDisplaySpaces() : nullptr;
}
__attribute__((visibility("default"))) void* SLSCopySpacesForWindows(std::int32_t, std::int32_t,
                                                                     const void* windowIds) {
    auto* d = SimDesktop::current();
    return d ? d->spacesForWindows(windowIds) : nullptr;
}
// Captures the first listed window only. A count below 1 returns null before the id array is read.
__attribute__((visibility("default"))) void* SLSHWCaptureWindowList(std::int32_t, const std::uint32_t* windowIds,
                                                                    std::int32_t count, std::uint32_t) {
    auto* d = SimDesktop::current();
    return d && count >= 1 ? d->captureWindow(windowIds[0]) : nullptr;
}
// Without a desktop it answers with the Accessibility API's invalid-element code, so callers see a
// failure they already handle for stale elements.
__attribute__((visibility("default"))) std::int32_t _AXUIElementGetWindow(std::uint64_t element,
                                                                          std::uint32_t* windowId) {
    auto* d = SimDesktop::current();
    return d ? d->windowOfElement(element, windowId) : -25202;
}

}  // extern "C"

namespace qel::sim {

namespace {

struct Export {
    const char* name;
    void* function;
};

// lookup() searches this table, so a new exported function also needs a row here, spelled exactly
// as the driver asks for it.
const Export exports[] = {
    {"SLEventPostToPid", reinterpret_cast<void*>(&SLEventPostToPid)},
    {"SLEventSetIntegerValueField", reinterpret_cast<void*>(&SLEventSetIntegerValueField)},
    {"CGEventSetWindowLocation", reinterpret_cast<void*>(&CGEventSetWindowLocation)},
    {"SLPSPostEventRecordTo", reinterpret_cast<void*>(&SLPSPostEventRecordTo)},
    {"_SLPSGetFrontProcess", reinterpret_cast<void*>(&_SLPSGetFrontProcess)},
    {"SLPSGetKeyFocusProcess", reinterpret_cast<void*>(&SLPSGetKeyFocusProcess)},
    {"GetProcessForPID", reinterpret_cast<void*>(&GetProcessForPID)},
    {"GetProcessPID", reinterpret_cast<void*>(&GetProcessPID)},
    {"SLSMainConnectionID", reinterpret_cast<void*>(&SLSMainConnectionID)},
    {"SLSGetWindowOwner", reinterpret_cast<void*>(&SLSGetWindowOwner)},
    {"SLSGetConnectionPSN", reinterpret_cast<void*>(&SLSGetConnectionPSN)},
    {"SLSPackagesEnableWindowOcclusionNotifications",
     reinterpret_cast<void*>(&SLSPackagesEnableWindowOcclusionNotifications)},
    {"SLSCopyManagedDisplaySpaces", reinterpret_cast<void*>(&SLSCopyManagedDisplaySpaces)},
    {"SLSCopySpacesForWindows", reinterpret_cast<void*>(&SLSCopySpacesForWindows)},
    {"SLSHWCaptureWindowList", reinterpret_cast<void*>(&SLSHWCaptureWindowList)},
    {"_AXUIElementGetWindow", reinterpret_cast<void*>(&_AXUIElementGetWindow)},
};

}  // namespace

// Hidden names are checked first, so a scenario can make a function look absent although it is
// linked in.
void* SimDesktop::lookup(const std::string& name) {
    if (hidden_.contains(name)) return nullptr;
    for (const auto& e : exports) {
        if (name == e.name) return e.function;
    }
    return nullptr;
}

// Writes the serial lowest byte first: 0x0102 becomes 02 01 00 00 00 00 00 00. postRecord rebuilds
// the serial in the same order, so both must change together.
std::array<std::uint8_t, 8> SimDesktop::psnOf(const Process& p) const {
    std::array<std::uint8_t, 8> psn{};
    const auto serial = static_cast<std::uint64_t>(p.serial);
    for (int i = 0; i < 8; ++i)
        psn[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((serial >> (8 * i)) & 0xFF);
    return psn;
}

// Reads 8 bytes of psn, and record bytes up to 63, or up to 138 for a focus record, with no length
// check. The result is 0 even when the record changes nothing, so a caller learns the effect only
// by reading the focus back.
std::int32_t SimDesktop::postRecord(const std::uint8_t* psn, const std::uint8_t* record) {
    std::lock_guard guard(lock_);
    std::uint64_t serial = 0;
    for (int i = 0; i < 8; ++i) serial |= static_cast<std::uint64_t>(psn[i]) << (8 * i);
    Process* target = nullptr;
    for (auto& p : processes_) {
        if (static_cast<std::uint64_t>(p.serial) == serial) target = &p;
    }
    // The window id is stored little-endian in bytes 60 to 63: 2A 01 00 00 gives 0x12A, window
    // 298.
    const std::uint32_t windowId =
        static_cast<std::uint32_t>(record[60]) | (static_cast<std::uint32_t>(record[61]) << 8) |
        (static_cast<std::uint32_t>(record[62]) << 16) | (static_cast<std::uint32_t>(record[63]) << 24);
    SimLogEntry entry;
    entry.time = nowLocked();
    entry.kind = "record";
    entry.windowId = windowId;
    if (target) entry.pid = target->pid;
    // Byte 8 picks the kind: 0x0D is a focus record, and any other value is logged as "makeKey"
    // with the raw byte kept in eventKind.
    const bool isFocus = record[8] == 0x0D;
    entry.type = isFocus ? "focus" : "makeKey";
    if (isFocus) {
        entry.focused = record[138] == 1;
    } else {
        entry.eventKind = record[8];
    }
    append(std::move(entry));
    // The entry is appended before these checks, so ignored records and records to unknown
    // processes still show in the log, the latter without a pid.
    if (!target || target->setup.ignoresFocusRecords.value_or(false)) return 0;
    auto* w = window(windowId);
    // A process can only be given focus on a window it owns; without this check its focusedWindow
    // could name another process's window.
    if (!w || w->owner != target->pid) return 0;
    if (isFocus) {
        // Only a gain of focus changes state. A record with another value in byte 138 is logged
        // but clears neither the focused window nor the key focus. frontPid_ stays as it was in
        // both cases.
        if (record[138] == 1) {
            target->focusedWindow = windowId;
            keyFocusPid_ = target->pid;
        }
    } else if (record[8] == 2) {
        // Kind 2 picks the process's focused window without moving key focus to that process;
        // other kinds have no effect beyond the log.
        target->focusedWindow = windowId;
    }
    return 0;
}

std::int32_t SimDesktop::frontProcess(std::uint8_t* psn, bool keyFocus) {
    std::lock_guard guard(lock_);
    const auto pid = keyFocus ? keyFocusPid_ : frontPid_;
    // -600 is the system's procNotFound. It covers both no such process being set and a pid that
    // matches no process; psn is then left unwritten.
    if (!pid) return -600;
    auto* p = process(*pid);
    if (!p) return -600;
    auto bytes = psnOf(*p);
    std::memcpy(psn, bytes.data(), 8);
    return 0;
}

std::int32_t SimDesktop::processForPid(std::int32_t pid, std::uint8_t* psn) {
    std::lock_guard guard(lock_);
    auto* p = process(pid);
    if (!p) return -600;
    auto bytes = psnOf(*p);
    std::memcpy(psn, bytes.data(), 8);
    return 0;
}

// Compares all 8 bytes with each process's encoded serial; on -600 the caller's pid is left as it
// was.
std::int32_t SimDesktop::pidForProcess(const std::uint8_t* psn, std::int32_t* pid) {
    std::lock_guard guard(lock_);
    for (const auto& p : processes_) {
        if (std::memcmp(psnOf(p).data(), psn, 8) == 0) {
            *pid = p.pid;
            return 0;
        }
    }
    return -600;
}

std::int32_t SimDesktop::connectionId() { return static_cast<std::int32_t>(scenario_.connectionId.value_or(1)); }

// The owner is reported as a connection id, not a pid: pid 500 gives 131072 + 500 = 131572.
// connectionPsn subtracts the same offset, so the two constants must stay equal.
std::int32_t SimDesktop::windowOwner(std::uint32_t windowId, std::int32_t* owner) {
    std::lock_guard guard(lock_);
    auto* w = window(windowId);
    if (!w) return 1000;
    *owner = w->owner + 0x20000;  // each process's connection id
    return 0;
}

// Takes an id from windowOwner and turns it back into a process: 131572 - 131072 = 500. The result
// of connectionId() does not follow this scheme.
std::int32_t SimDesktop::connectionPsn(std::int32_t connection, std::uint8_t* psn) {
    std::lock_guard guard(lock_);
    auto* p = process(connection - 0x20000);
    if (!p) return 1000;
    auto bytes = psnOf(*p);
    std::memcpy(psn, bytes.data(), 8);
    return 0;
}

// An unknown window returns before anything is logged; for a known one the request is logged even
// if the scenario makes it fail.
std::int32_t SimDesktop::enableOcclusion(std::uint32_t windowId, bool enabled, bool* previous) {
    std::lock_guard guard(lock_);
    auto* w = window(windowId);
    if (!w) return 1000;
    const auto status = static_cast<std::int32_t>(w->setup.occlusionStatus.value_or(0));
    SimLogEntry entry;
    entry.time = nowLocked();
    entry.kind = "occlusion";
    entry.windowId = windowId;
    entry.focused = enabled;
    append(std::move(entry));
    // A failure status set by the scenario leaves both the window's setting and the caller's
    // previous value untouched.
    if (status != 0) return status;
    *previous = w->occlusion;
    w->occlusion = enabled;
    return 0;
}

// Builds one dictionary per shown space, each holding its id under "Current Space" and "id64". The
// object comes from new and no pointer to it is kept here, so the caller owns it.
void* SimDesktop::managedDisplaySpaces() {
    std::lock_guard guard(lock_);
    PlatformObject::Array displays;
    for (auto id : scenario_.shownSpaces.value_or(std::vector<std::int64_t>{1})) {
        PlatformObject::Dictionary current{{"id64", PlatformObject::integer(id)}};
        displays.push_back(
            PlatformObject::dictionary({{"Current Space", PlatformObject::dictionary(std::move(current))}}));
    }
    return new PlatformObject{PlatformObject::Array(std::move(displays))};
}

// Answers for the first id in the array only. A null or empty array, an unusable id or an unknown
// window gives null; otherwise the caller owns the returned array.
void* SimDesktop::spacesForWindows(const void* windowIds) {
    const auto* ids = static_cast<const PlatformObject*>(windowIds);
    const auto* array = ids ? ids->asArray() : nullptr;
    if (!array || array->empty()) return nullptr;
    auto id = driver::wholeNumber(array->front().get());
    std::lock_guard guard(lock_);
    // The range is checked before narrowing, since 4294967297 would otherwise wrap to window 1.
    auto* w = id && *id >= 0 && *id <= 0xFFFFFFFFLL ? window(static_cast<std::uint32_t>(*id)) : nullptr;
    if (!w) return nullptr;
    PlatformObject::Array spaces;
    // The default of space 1 matches the default in managedDisplaySpaces, so a scenario that names
    // no spaces has its windows on the shown one.
    for (auto space : w->setup.spaces.value_or(std::vector<std::int64_t>{1}))
        spaces.push_back(PlatformObject::integer(space));
    return new PlatformObject{PlatformObject::Array(std::move(spaces))};
}

// Null means no such window, an empty array means the window has no usable pixel size, and an
// array with one image is a successful capture. The caller owns the result.
void* SimDesktop::captureWindow(std::uint32_t windowId) {
    std::lock_guard guard(lock_);
    auto* w = window(windowId);
    if (!w) return nullptr;
    const double scale = w->setup.scale.value_or(2.0);
    const auto width = numeric::roundedInt64(w->bounds.size.width * scale);
    const auto height = numeric::roundedInt64(w->bounds.size.height * scale);
    // The limit is in pixels after scaling: at scale 2 a width of 8193 becomes 16386 and is
    // refused. It also caps the buffer at 16384 * 16384 * 4 bytes, 1 GiB.
    if (!width || !height || *width < 1 || *height < 1 || *width > 16384 || *height > 16384) {
        return new PlatformObject{PlatformObject::Array{}};
    }
    auto image = std::make_shared<Image>();
    image->width = *width;
    image->height = *height;
    // Zero bytes are fully transparent black, which is all a window marked transparent ever
    // returns.
    image->rgba.assign(static_cast<std::size_t>(*width * *height * 4), 0);
    if (!w->setup.transparent.value_or(false)) {
        // Maps a desktop rectangle to window pixels. For a window at x 100, 400 wide at scale 2,
        // an element from x 150 to 180 covers columns 100 to 159, the end being exclusive.
        // Clamping cuts off parts outside the window, so the pixel writes stay in the buffer.
        // Colors replace what was there, alpha included; nothing is blended.
        const auto paint = [&](const geometry::Rect& r, Rgba c) {
            const auto clampX = [&](double v) { return numeric::clampedInt64(std::floor(v), 0, *width); };
            const auto clampY = [&](double v) { return numeric::clampedInt64(std::floor(v), 0, *height); };
            const auto x0 = clampX((r.minX() - w->bounds.origin.x) * scale),
                       x1 = clampX((r.maxX() - w->bounds.origin.x) * scale);
            const auto y0 = clampY((r.minY() - w->bounds.origin.y) * scale),
                       y1 = clampY((r.maxY() - w->bounds.origin.y) * scale);
            for (auto y = y0; y < y1; ++y) {
                for (auto x = x0; x < x1; ++x) {
                    // Rows are packed without padding, four bytes a pixel: at width 800, x 100 and
                    // y 2 start at byte (2 * 800 + 100) * 4 = 6800.
                    auto* px = &image->rgba[static_cast<std::size_t>((y * *width + x) * 4)];
                    px[0] = c.r;
                    px[1] = c.g;
                    px[2] = c.b;
                    px[3] = c.a;
                }
            }
        };
        // The background goes first so that elements land on top; a missing or unreadable color
        // falls back to opaque white.
        paint(w->bounds, parseColor(w->setup.color).value_or(Rgba{}));
        std::vector<std::size_t> stack{w->root};
        while (!stack.empty()) {
            const auto index = stack.back();
            stack.pop_back();
            const auto& n = nodes_[index];
            // An element lacking a color or a frame paints nothing itself, but its children are
            // still visited.
            if (auto color = parseColor(n.setup.color); color && n.setup.frame) {
                paint(geometry::Rect(n.setup.frame->x, n.setup.frame->y, n.setup.frame->width, n.setup.frame->height),
                      *color);
            }
            // Pushed in reverse so the first child is popped first. With children A and B, A and
            // its whole subtree are painted before B, so later siblings cover earlier ones and
            // children cover their parent.
            for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
        }
    }
    return new PlatformObject{PlatformObject::Array{PlatformObject::image(image)}};
}

std::int32_t SimDesktop::windowOfElement(std::uint64_t element, std::uint32_t* windowId) {
    std::lock_guard guard(lock_);
    const auto* n = node(AXElement{element});
    if (!n) return AXStatusCode::invalidElement;
    // Only a window's root node carries an id, so an element inside a window is reported as
    // unsupported rather than resolved to its window.
    if (!n->windowId) return AXStatusCode::attributeUnsupported;
    *windowId = *n->windowId;
    return 0;
}

}  // namespace qel::sim
