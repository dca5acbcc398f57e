#pragma once
// Every record the tool can decode, by its type name ("FileRef", "FilesSaveParams.Content").

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/json/Outcome.h"

namespace qelwire {

// Decodes one document and answers the outcome line.
using Decoder = std::function<std::string(std::string_view)>;

class Registry {
public:
    template <class T>
    void add(std::string name) {
        add(std::move(name), Decoder(qel::json::decodeOutcome<T>));
    }
    void add(std::string name, Decoder decoder);

    const Decoder* find(std::string_view name) const;
    const std::map<std::string, Decoder, std::less<>>& all() const { return decoders_; }

private:
    std::map<std::string, Decoder, std::less<>> decoders_;
};

// One function per area, each in registry/<Area>.cpp.
void registerBridge(Registry& r);             // Bridge.cpp: foundation records
void registerBridgeShared(Registry& r);       // BridgeShared.cpp: posts and shared records
void registerBridgeCalls(Registry& r);        // BridgeCalls.cpp: parameters and results of calls
void registerTaskActivity(Registry& r);       // TaskActivity.cpp
void registerComputerRequests(Registry& r);   // ComputerRequests.cpp: steps, actions, locators, conditions...
void registerComputerTargets(Registry& r);    // ComputerTargets.cpp: bindings, target refs, profiles, progress...
void registerComputerHost(Registry& r);       // ComputerHost.cpp: operations, envelope, reply, frames, journal

inline Registry makeRegistry() {
    Registry r;
    registerBridge(r);
    registerBridgeShared(r);
    registerBridgeCalls(r);
    registerTaskActivity(r);
    registerComputerRequests(r);
    registerComputerTargets(r);
    registerComputerHost(r);
    return r;
}

}  // namespace qelwire
