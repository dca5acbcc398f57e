#pragma once
// Every record the wire tools know, by its type name ("FileRef", "FilesSaveParams.Content").
// qel-wire, the tests, the decode benchmark, the mutated-input test and the fuzz targets all go through
// this one registry, so a record is covered by all of them the moment it is registered.
//
// Registering: one file per area beside this one, `void registerArea(Registry& r)` calling
// `r.add<T>("Name")` per type, listed once in Registry.cpp. Registering a name twice throws at start-up.
//
// What an entry answers, for one document, without throwing anything but std::bad_alloc:
// - its outcome line (platform/json/Outcome.h): the value re-encoded, or the decoding/encoding failure;
// - a round trip: decode, encode, decode the encoding, encode again, in the record's own writing or in
//   the computer wire's canonical one; it reports what did not hold.

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/MemberKinds.h"
#include "platform/json/Outcome.h"
#include "platform/json/Writer.h"

namespace qel::registry {

// Decodes one document and answers the outcome line.
using Decoder = std::function<std::string(std::string_view)>;

// How a round trip of one document ended.
struct RoundTrip {
    bool decoded = false;  // false: the input was refused, nothing more was tried
    bool encoded = false;  // false: the value decoded but its encoder refused it (a number JSON cannot hold)
    std::string problem;   // empty when the round trip held; else what broke, with both texts
};
using RoundTripper = RoundTrip (*)(std::string_view json, json::WriterOptions options);

// Strict decode, value discarded; throws the json::DecodingError (for benchmarks and corpus checks).
using DecodeOnly = void (*)(std::string_view json);

// The member names of a record's table in its order (inlined records' names included): its key set.
using MemberNames = json::KeySet (*)();

// What each member of a record's table is read as (array, integer, nullable...), by wire name.
using MemberKindsOf = json::MemberKinds (*)();

struct Entry {
    Decoder outcome;
    RoundTripper roundTrip = nullptr;  // none for a bare decoder added by hand
    DecodeOnly decode = nullptr;       // likewise
    MemberNames members = nullptr;     // none for a union (each alternative has its own) or a bare decoder
    MemberKindsOf kinds = nullptr;     // likewise
};

template <class T>
constexpr MemberNames memberNamesOf() {
    if constexpr (json::TableRecord<T>) {
        return [] { return json::keysOf<T>(); };
    } else {
        return nullptr;
    }
}

template <class T>
constexpr MemberKindsOf memberKindsFor() {
    if constexpr (json::TableRecord<T>) {
        return json::memberKindsOf<T>;
    } else {
        return nullptr;
    }
}

template <class T>
void decodeOnly(std::string_view json) {
    (void)json::decode<T>(json);
}

// What the outcome line and the round trip need of a type, behind plain pointers: the work itself is
// written once (Registry.cpp), so each registered type costs four small functions, not a copy of it.
struct TypeOps {
    using Equal = bool (*)(const void* a, const void* b);
    void* (*decode)(std::string_view json);  // a new value; throws json::DecodingError
    std::string (*encode)(const void* value, json::WriterOptions options);  // throws json::EncodingError
    Equal equal;                             // none when the type has no ==
    void (*destroy)(void* value);
};

template <class T>
void* decodeNew(std::string_view json) {
    return new T(json::decode<T>(json));
}
template <class T>
std::string encodeAt(const void* value, json::WriterOptions options) {
    return json::encode(*static_cast<const T*>(value), options);
}
template <class T>
constexpr TypeOps::Equal equalityOf() {
    if constexpr (std::equality_comparable<T>) {
        return [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); };
    } else {
        return nullptr;
    }
}
template <class T>
void destroyAt(void* value) {
    delete static_cast<T*>(value);
}
template <class T>
inline constexpr TypeOps kTypeOps{decodeNew<T>, encodeAt<T>, equalityOf<T>(), destroyAt<T>};

// The outcome line and the round trip of a type described by its operations.
std::string outcomeOf(const TypeOps& ops, std::string_view json);
RoundTrip roundTripOf(const TypeOps& ops, std::string_view text, json::WriterOptions options);

template <class T>
RoundTrip roundTripOf(std::string_view text, json::WriterOptions options) {
    return roundTripOf(kTypeOps<T>, text, options);
}

class Registry {
public:
    template <class T>
    void add(std::string name) {
        add(std::move(name), kTypeOps<T>, roundTripOf<T>, decodeOnly<T>, memberNamesOf<T>(), memberKindsFor<T>());
    }
    void add(std::string name, Decoder decoder) { add(std::move(name), Entry{std::move(decoder)}); }
    void add(std::string name, Entry entry);
    void add(std::string name, const TypeOps& ops, RoundTripper roundTrip, DecodeOnly decode, MemberNames members,
             MemberKindsOf kinds);

    const Entry* find(std::string_view name) const;
    // By name, in byte order of the names.
    const std::map<std::string, Entry, std::less<>>& all() const { return entries_; }
    std::vector<std::string_view> names() const;

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

// The registry of every area, built on first use and never changed afterwards.
const Registry& types();

// The control stream's reader of one text frame: its "type" chooses "computer.request" or
// "computer.cancel"; the decoded frame is written back as the wire writes (keys sorted, "/" bare), or
// the failure line.
std::string frameOutcome(std::string_view text);

// A message from the page (BridgeMessages.cpp): the decoded call or post written back (params
// re-encoded by their record), or the failure line; a call that failed after its id was read carries
// that id at the line's end ("id":3) so the shell can answer it.
std::string bridgeOutcome(std::string_view text);

// One function per area, each in its own file beside this one.
void registerBridge(Registry& r);            // Bridge.cpp: foundation records
void registerBridgeShared(Registry& r);      // BridgeShared.cpp: posts and shared records
void registerBridgeCalls(Registry& r);       // BridgeCalls.cpp: parameters and results of calls
void registerBridgeEvents(Registry& r);      // BridgeEvents.cpp: payloads of events
void registerTaskActivity(Registry& r);      // TaskActivity.cpp
void registerComputerRequests(Registry& r);  // ComputerRequests.cpp: steps, actions, locators, conditions...
void registerComputerTargets(Registry& r);   // ComputerTargets.cpp: bindings, target refs, profiles, progress...
void registerComputerHost(Registry& r);      // ComputerHost.cpp: operations, envelope, reply, frames, journal
void registerComputerPolicies(Registry& r);  // ComputerPolicies.cpp: consent records, approval details
void registerDriver(Registry& r);            // Driver.cpp: the driver protocol's records and envelopes
void registerComputerBrowser(Registry& r);   // ComputerBrowser.cpp: the browser worker's reply
void registerServiceLink(Registry& r);       // ServiceLink.cpp: agent-service link, relay and user apps
void registerCapture(Registry& r);           // Capture.cpp: the annotation records
void registerSelection(Registry& r);         // Selection.cpp: add-in selection state, resource imports
void registerNotices(Registry& r);           // Notices.cpp: automation and task notices, captured text
void registerDiagnostics(Registry& r);       // Diagnostics.cpp: bundle manifest, environment, crash summary
void registerWidgets(Registry& r);           // Widgets.cpp: widget trees, catalog and folder files
void registerWindows(Registry& r);           // Windows.cpp: the remembered panel offset

}  // namespace qel::registry
