// Every registered bridge record's member names, from its own table, against the list transcribed once
// into BridgeMemberSets.txt: the same names in the same (writing) order. A registered record without a
// line fails; a line whose record is registered by another area is checked against that entry; a line
// whose record is not registered yet is pending and named in the output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Registry/Registry.h"

namespace qel {
namespace {

std::map<std::string, std::vector<std::string>> transcribed() {
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(std::filesystem::path(QEL_SOURCE_DIR) / "apps/macos/Tests/ZIDuruTests/Bridge/BridgeMemberSets.txt");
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
    const auto sets = transcribed();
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

}  // namespace
}  // namespace qel
