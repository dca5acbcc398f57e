// Every registered bridge record's member names, from its own table, against the list transcribed once
// into BridgeMemberSets.txt: the same names in the same (writing) order. A registered record without a
// line fails; a line whose record is not registered yet is pending and named in the output.
// The computer wire's and its neighbours' strict records against ComputerMemberSets.txt, as sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Computer/Wire/AccessTargets.h"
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
    std::string pending;
    for (const auto& [name, members] : sets) {
        if (bridge.find(name) == nullptr) pending += " " + name;
    }
    std::cout << "pending (not registered yet):" << (pending.empty() ? " none" : pending) << "\n";
}

template <class T>
std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (std::string_view member : json::keysOf<T>()) out.emplace_back(member);
    return out;
}

// The variants a union reads by its discriminator are not registered on their own.
std::map<std::string, std::vector<std::string>> variantSets() {
    using S = ComputerStepWire;
    return {
        {"ComputerGeometryWire.Screen", keys<ComputerGeometryWire::Screen>()},
        {"ComputerGeometryWire.Viewport", keys<ComputerGeometryWire::Viewport>()},
        {"ComputerGeometryWire.Image", keys<ComputerGeometryWire::Image>()},
        {"ComputerGeometryWire.Unavailable", keys<ComputerGeometryWire::Unavailable>()},
        {"ComputerStepWire.Navigate", keys<S::Navigate>()},
        {"ComputerStepWire.Fill", keys<S::Fill>()},
        {"ComputerStepWire.SetValue", keys<S::SetValue>()},
        {"ComputerStepWire.Press", keys<S::Press>()},
        {"ComputerStepWire.Scroll", keys<S::Scroll>()},
        {"ComputerStepWire.Wait", keys<S::Wait>()},
        {"ComputerStepWire.Click", keys<S::Click>()},
        {"ComputerStepWire.Key", keys<S::Key>()},
        {"ComputerStepWire.Type", keys<S::Type>()},
        {"ComputerStepWire.Clear", keys<S::Clear>()},
        {"ComputerStepWire.Menu", keys<S::Menu>()},
        {"ComputerStepWire.Drag", keys<S::Drag>()},
        {"ComputerStepWire.Select", keys<S::Select>()},
        {"ComputerStepWire.Upload", keys<S::Upload>()},
        {"ComputerAccessTargetWire.Website", keys<ComputerAccessTargetWire::Website>()},
        {"TargetBindingWire.Native", keys<TargetBindingWire::Native>()},
        {"TargetBindingWire.Browser", keys<TargetBindingWire::Browser>()},
        {"TargetBindingWire.PageRule", keys<TargetBindingWire::PageRule>()},
    };
}

std::string sortedJoined(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return joined(names);
}

TEST(ComputerMemberSets, StrictRecordsAcceptExactlyTheTranscribedNames) {
    const auto sets = transcribed("ComputerMemberSets.txt");
    ASSERT_GT(sets.size(), 60u) << "the transcribed list did not load";
    const auto variants = variantSets();
    std::string pending;
    for (const auto& [name, expected] : sets) {
        std::vector<std::string> actual;
        if (const auto v = variants.find(name); v != variants.end()) {
            actual = v->second;
        } else if (const auto* entry = registry::types().find(name); entry != nullptr && entry->members != nullptr) {
            for (std::string_view member : entry->members()) actual.emplace_back(member);
        } else {
            pending += " " + name;
            continue;
        }
        EXPECT_EQ(sortedJoined(actual), sortedJoined(expected)) << name;
    }
    std::cout << "pending (not registered yet):" << (pending.empty() ? " none" : pending) << "\n";
}

}  // namespace
}  // namespace qel
