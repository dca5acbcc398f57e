/*
 * Holds the name-to-entry map and the shared work behind its entries. types() runs every area's
 * function once and hands out the finished map. An entry made by add<T> reaches outcomeOf and
 * roundTripOf through a table of plain function pointers, and Held owns each decoded value between
 * those calls. frameOutcome stands outside the map and picks its type from the document itself.
 */
#include "Registry/Registry.h"

#include <array>
#include <stdexcept>

#include "Computer/Wire/ComputerFrames.h"
#include "Computer/Wire/ComputerWireCoding.h"

namespace qel::registry {

// The name is copied into the map, not moved, because the error message still needs it. On a
// duplicate the first entry stays and the call throws.
void Registry::add(std::string name, Entry entry) {
    if (!entries_.emplace(name, std::move(entry)).second) throw std::logic_error("registered twice: " + name);
}

void Registry::add(std::string name, const TypeOps& ops, RoundTripper roundTrip, DecodeOnly decode,
                   MemberNames members, MemberKindsOf kinds) {
    // The stored function keeps this pointer, so ops must outlive the registry. add<T> passes
    // kTypeOps<T>, which has static storage.
    const TypeOps* of = &ops;
    add(std::move(name), Entry{[of](std::string_view json) { return outcomeOf(*of, json); }, roundTrip, decode,
                               members, kinds});
}

const Entry* Registry::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

// The views point at the map's own keys and are valid only as long as this registry and its
// entries.
std::vector<std::string_view> Registry::names() const {
    std::vector<std::string_view> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

const Registry& types() {
    // Initialization of a local static runs once, even with several threads calling. If an area
    // throws, nothing is kept, and the next call starts again with an empty registry.
    static const Registry all = [] {
        Registry r;
        registerBridge(r);
        registerBridgeShared(r);
        registerBridgeCalls(r);
        registerBridgeEvents(r);
        registerTaskActivity(r);
        registerComputerRequests(r);
        registerComputerTargets(r);
        registerComputerHost(r);
        registerComputerPolicies(r);
        registerDriver(r);
        registerComputerBrowser(r);
        registerServiceLink(r);
        registerCapture(r);
        registerSelection(r);
        registerNotices(r);
        registerDiagnostics(r);
        registerWidgets(r);
        registerWindows(r);
        return r;
    }();
    return all;
}

namespace {

// A value made by `TypeOps::decode`, destroyed by its type's own function.
class Held {
public:
    explicit Held(const TypeOps& ops) : ops_(ops) {}
    // A copy would own the same pointer, and both destructors would destroy it.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (value_ != nullptr) ops_.destroy(value_);
    }
    // Call at most once per object, as a second value would replace the first without destroying
    // it. If decoding throws, value_ stays null and the destructor does nothing.
    void decode(std::string_view json) { value_ = ops_.decode(json); }
    const void* get() const { return value_; }

private:
    const TypeOps& ops_;
    void* value_ = nullptr;
};

template <class Frame>
std::string canonicalOutcome(json::Value root, const json::Path& path) {
    return json::successLine(ComputerWireCoding::encode(json::decodeValue<Frame>(root, path)));
}

}  // namespace

std::string outcomeOf(const TypeOps& ops, std::string_view json) {
    try {
        Held value(ops);
        value.decode(json);
        return json::successLine(ops.encode(value.get(), {}));
    } catch (const json::DecodingError& e) {
        return json::failureLine(e);
    } catch (const json::EncodingError& e) {
        return json::encodingFailureLine(e);
    }
}

// Decodes text, encodes it to a, decodes a, and encodes that to b. Only a and b are compared, so
// input with other spacing can still pass. An empty problem means success only when decoded and
// encoded are both true, since refused input returns early with no problem set.
RoundTrip roundTripOf(const TypeOps& ops, std::string_view text, json::WriterOptions options) {
    RoundTrip out;
    Held first(ops);
    try {
        first.decode(text);
    } catch (const json::DecodingError&) {
        return out;
    }
    out.decoded = true;
    std::string a;
    try {
        a = ops.encode(first.get(), options);
    } catch (const json::EncodingError&) {
        return out;
    }
    out.encoded = true;
    Held second(ops);
    try {
        second.decode(a);
    } catch (const json::DecodingError& e) {
        out.problem = "its encoding does not decode: " + json::failureLine(e) + "\n  encoding: " + a;
        return out;
    }
    // Without an == for the type, only the comparison of the two encodings can show a difference.
    if (ops.equal != nullptr && !ops.equal(first.get(), second.get())) {
        out.problem = "decoding its encoding gives another value\n  encoding: " + a;
    }
    std::string b;
    try {
        b = ops.encode(second.get(), options);
    } catch (const json::EncodingError& e) {
        out.problem = "the second encoding fails: " + std::string(e.what());
        return out;
    }
    if (b != a) out.problem += "the second encoding differs\n  first:  " + a + "\n  second: " + b;
    return out;
}

std::string frameOutcome(std::string_view text) {
    static constexpr std::array<std::string_view, 1> kTypeKey{"type"};
    try {
        json::PooledParser parser;
        const json::Value root = parser->parse(text);
        const json::Path path;
        // Reads "type" first, then decodes the same root again in full as the chosen frame.
        const json::Keyed frame = json::Keyed::open(root, path, kTypeKey);
        const json::Path at(path, "type");
        const std::string type = json::readString(frame.require("type"), at);
        if (type == "computer.request") return canonicalOutcome<ComputerServiceFrames::Request>(root, path);
        if (type == "computer.cancel") return canonicalOutcome<ComputerServiceFrames::Cancel>(root, path);
        throw frame.corrupted("type", "Not a computer frame: " + json::echoed(type) + ".");
    } catch (const json::DecodingError& e) {
        return json::failureLine(e);
    } catch (const json::EncodingError& e) {
        return json::encodingFailureLine(e);
    }
}

}  // namespace qel::registry
