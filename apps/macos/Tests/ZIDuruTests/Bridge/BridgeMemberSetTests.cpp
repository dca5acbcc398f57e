// Every registered bridge record's member names, from its own table, against the list transcribed once
// into BridgeMemberSets.txt: the same names in the same (writing) order. A registered record without a
// line fails; a line whose record is not registered yet is pending and named in the output.
// The computer wire's and its neighbours' strict records against ComputerMemberSets.txt, as sets.
// What members are read as (arrays, integers, date-times, nullable, literals, dictionaries, numbers)
// against MemberKinds.txt.
// line fails; a line whose record is registered by another area is checked against that entry; a line
// whose record is not registered yet is pending and named in the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Computer/Wire/AccessTargets.h"
#include "Computer/Wire/Conditions.h"
#include "Computer/Wire/HostOperations.h"
#include "Computer/Wire/ScreenSharing.h"
#include "Computer/Wire/Progress.h"
#include "Computer/Wire/Steps.h"
#include "Computer/Wire/TargetBindings.h"
#include "Registry/Registry.h"

namespace qel {
namespace {

std::map<std::string, std::vector<std::string>> transcribed(const char* file) {
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(std::filesystem::path(QEL_SOURCE_DIR) / "apps/macos/Tests/ZIDuruTests/Bridge" / file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        std::vector<std::string> members;
        std::stringstream rest(line.substr(colon + 1));
        std::string name;
        while (std::getline(rest, name, ',')) {
            name.erase(0, name.find_first_not_of(' '));
            if (!name.empty()) members.push_back(name);
        }
        out[line.substr(0, colon)] = std::move(members);
    }
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

TEST(BridgeMemberSets, RegisteredRecordsMatchTheTranscribedSets) {
    const auto sets = transcribed("BridgeMemberSets.txt");
    ASSERT_GT(sets.size(), 200u) << "the transcribed list did not load";
    registry::Registry bridge;
    registry::registerBridge(bridge);
    registry::registerBridgeShared(bridge);
    registry::registerBridgeCalls(bridge);
    registry::registerBridgeEvents(bridge);
    for (const auto& [name, entry] : bridge.all()) {
        if (entry.members == nullptr) continue;  // a union: its alternatives carry the sets
        const auto found = sets.find(name);
        if (found == sets.end()) {
            ADD_FAILURE() << name << " is registered but has no transcribed member set";
            continue;
        }
        std::vector<std::string> actual;
        for (std::string_view member : entry.members()) actual.emplace_back(member);
        EXPECT_EQ(joined(actual), joined(found->second)) << name;
    }
    // Lines whose record another area registers (the notices) are checked there.
    std::string pending;
    for (const auto& [name, members] : sets) {
        if (bridge.find(name) != nullptr) continue;
        const auto* elsewhere = registry::types().find(name);
        if (elsewhere == nullptr || elsewhere->members == nullptr) {
            pending += " " + name;
            continue;
        }
        std::vector<std::string> actual;
        for (std::string_view member : elsewhere->members()) actual.emplace_back(member);
        EXPECT_EQ(joined(actual), joined(members)) << name;
    }
    std::cout << "pending (not registered yet):" << (pending.empty() ? " none" : pending) << "\n";
}

template <class T>
std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (std::string_view member : json::keysOf<T>()) out.emplace_back(member);
    return out;
}

struct Known {
    std::vector<std::string> keys;
    json::MemberKinds kinds;
};

template <class T>
Known known() {
    return {keys<T>(), json::memberKindsOf<T>()};
}

// The variants a union reads by its discriminator are not registered on their own.
const std::map<std::string, Known>& variants() {
    using S = ComputerStepWire;
    static const std::map<std::string, Known> out{
        {"ComputerGeometryWire.Screen", known<ComputerGeometryWire::Screen>()},
        {"ComputerGeometryWire.Viewport", known<ComputerGeometryWire::Viewport>()},
        {"ComputerGeometryWire.Image", known<ComputerGeometryWire::Image>()},
        {"ComputerGeometryWire.Unavailable", known<ComputerGeometryWire::Unavailable>()},
        {"ComputerStepWire.Navigate", known<S::Navigate>()},
        {"ComputerStepWire.Fill", known<S::Fill>()},
        {"ComputerStepWire.SetValue", known<S::SetValue>()},
        {"ComputerStepWire.Press", known<S::Press>()},
        {"ComputerStepWire.Scroll", known<S::Scroll>()},
        {"ComputerStepWire.Wait", known<S::Wait>()},
        {"ComputerStepWire.Click", known<S::Click>()},
        {"ComputerStepWire.Key", known<S::Key>()},
        {"ComputerStepWire.Type", known<S::Type>()},
        {"ComputerStepWire.Clear", known<S::Clear>()},
        {"ComputerStepWire.Menu", known<S::Menu>()},
        {"ComputerStepWire.Drag", known<S::Drag>()},
        {"ComputerStepWire.Select", known<S::Select>()},
        {"ComputerStepWire.Upload", known<S::Upload>()},
        {"ComputerAccessTargetWire.Website", known<ComputerAccessTargetWire::Website>()},
        {"TargetBindingWire.Native", known<TargetBindingWire::Native>()},
        {"TargetBindingWire.Browser", known<TargetBindingWire::Browser>()},
        {"TargetBindingWire.PageRule", known<TargetBindingWire::PageRule>()},
        {"HostOperationWire.Targets", known<HostOperationWire::Targets>()},
        {"HostOperationWire.Status", known<HostOperationWire::Status>()},
        // Starting is the variant read with the "mode" key type.
        {"ScreenShareOperationWire.Mode", known<ScreenShareOperationWire::Start>()},
        {"ScreenShareOperationWire.Read", known<ScreenShareOperationWire::Read>()},
        {"ScreenShareOperationWire.Stop", known<ScreenShareOperationWire::Stop>()},
        // The conditions share one key type; "path" is the menu-item condition's.
        {"ComputerConditionWire", known<ComputerConditionWire::MenuItemAvailable>()},
    };
    return out;
}

// A record's table by its name, registered or a variant above; nothing when not built yet.
std::optional<Known> lookup(const std::string& name) {
    if (const auto v = variants().find(name); v != variants().end()) return v->second;
    const auto* entry = registry::types().find(name);
    if (entry == nullptr || entry->members == nullptr || entry->kinds == nullptr) return std::nullopt;
    Known out;
    for (std::string_view member : entry->members()) out.keys.emplace_back(member);
    out.kinds = entry->kinds();
    return out;
}

std::string sortedJoined(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return joined(names);
}

TEST(ComputerMemberSets, StrictRecordsAcceptExactlyTheTranscribedNames) {
    const auto sets = transcribed("ComputerMemberSets.txt");
    ASSERT_GT(sets.size(), 60u) << "the transcribed list did not load";
    std::string pending;
    for (const auto& [name, expected] : sets) {
        const auto found = lookup(name);
        if (!found) {
            pending += " " + name;
            continue;
        }
        EXPECT_EQ(sortedJoined(found->keys), sortedJoined(expected)) << name;
    }
    std::cout << "pending (not registered yet):" << (pending.empty() ? " none" : pending) << "\n";
}

TEST(MemberKinds, MembersAreReadAsTheListsSay) {
    std::ifstream in(std::filesystem::path(QEL_SOURCE_DIR) / "apps/macos/Tests/ZIDuruTests/Bridge/MemberKinds.txt");
    std::set<std::string> pending;
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        ++rows;
        std::stringstream parts(line);
        std::string record, member, kind;
        parts >> record >> member >> kind;
        record.pop_back();  // the colon
        const auto found = lookup(record);
        if (!found) {
            pending.insert(record);
            continue;
        }
        const auto kinds = found->kinds.find(member);
        if (kinds == found->kinds.end()) {
            ADD_FAILURE() << record << " has no member " << member;
            continue;
        }
        EXPECT_TRUE(kinds->second.contains(kind)) << record << "." << member << " is not read as " << kind;
    }
    ASSERT_GT(rows, 300) << "the transcribed list did not load";
    std::string names;
    for (const auto& name : pending) names += " " + name;
    std::cout << "pending (not registered yet):" << (names.empty() ? " none" : names) << "\n";
}

}  // namespace
}  // namespace qel
