// Bad input never crashes a decoder: every accepted fixture input of the main records, cut short at
// every byte, with bytes flipped, wrapped in deep nesting, or with huge numbers and broken UTF-8, must
// end in a decoded value or a decoding error. Under the sanitizers this also checks memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "Bridge/Generated/CommandOptions.h"
#include "Bridge/Generated/SocketFrame.h"
#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/ComputerFrames.h"
#include "Computer/Wire/Observations.h"
#include "Computer/Wire/TargetBindings.h"
#include "Stream/JSONMembers.h"
#include "Stream/JSONValue.h"
#include "TaskActivity/Generated/TaskActivitySnapshotWire.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using Decoder = std::function<std::string(std::string_view)>;

const std::map<std::string, Decoder>& decoders() {
    static const std::map<std::string, Decoder> all{
        {"HostRequestWire", json::decodeOutcome<HostRequestWire>},
        {"ObservationWire", json::decodeOutcome<ObservationWire>},
        {"ActionResultWire", json::decodeOutcome<ActionResultWire>},
        {"TargetBindingWire", json::decodeOutcome<TargetBindingWire>},
        {"TaskActivitySnapshotWire", json::decodeOutcome<TaskActivitySnapshotWire>},
        {"SocketFrame", json::decodeOutcome<SocketFrame>},
        {"CommandOption", json::decodeOutcome<CommandOption>},
        {"JSONValue", json::decodeOutcome<JSONValue>},
    };
    return all;
}

struct Seed {
    std::string type;
    std::string input;
};

// Accepted inputs of the fixture files, as raw bytes.
std::vector<Seed> seeds() {
    std::vector<Seed> out;
    const std::filesystem::path dir = std::filesystem::path(QEL_SOURCE_DIR) / "tools/qel-wire/fixtures";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".jsonl") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            auto members = JSONMembers::members(line);
            if (!members) continue;
            std::string type, input;
            bool accepted = false;
            for (const auto& m : *members) {
                if (m.key == "type") type = JSONMembers::decodeString(m.value).value_or("");
                if (m.key == "input") input = m.value;
                if (m.key == "expect") accepted = m.value.rfind("{\"ok\":true", 0) == 0;
            }
            if (accepted && decoders().count(type) != 0) out.push_back({type, input});
        }
    }
    return out;
}

// Decodes and tells whether it ended in a value or a failure line; anything else is a test failure.
void survives(const Seed& seed, const std::string& text) {
    std::string line;
    ASSERT_NO_THROW(line = decoders().at(seed.type)(text)) << seed.type << ": " << text.substr(0, 200);
    EXPECT_EQ(line.rfind("{\"ok\":", 0), 0u);
}

TEST(MutatedInput, EndsInAValueOrADecodingError) {
    const auto all = seeds();
    ASSERT_FALSE(all.empty());
    std::mt19937 rng(1234);
    for (const auto& seed : all) {
        const std::string& s = seed.input;
        // Cut short at every byte (long inputs at a sample of positions).
        const std::size_t step = s.size() > 400 ? s.size() / 200 : 1;
        for (std::size_t cut = 0; cut < s.size(); cut += step) survives(seed, s.substr(0, cut));
        // Flipped and replaced bytes.
        for (int k = 0; k < 40 && !s.empty(); ++k) {
            std::string m = s;
            const std::size_t at = rng() % m.size();
            static constexpr char kBytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '-', 'e', '\x80', '\xff', ' '};
            m[at] = kBytes[rng() % sizeof kBytes];
            survives(seed, m);
        }
        // Numbers out of every range, and broken UTF-8 inside texts.
        for (const char* replacement : {"1e308", "-1e308", "123456789012345678901234567890", "-0", "1.5", "\"\\ud800\""}) {
            std::string m = s;
            const std::size_t colon = m.find(':', rng() % m.size());
            if (colon == std::string::npos) continue;
            std::size_t end = colon + 1;
            while (end < m.size() && m[end] != ',' && m[end] != '}' && m[end] != ']') ++end;
            m.replace(colon + 1, end - colon - 1, replacement);
            survives(seed, m);
        }
    }
    // Nesting at and past the reader's limit.
    for (std::size_t depth : {json::kMaxDepth - 1, json::kMaxDepth, json::kMaxDepth + 1, json::kMaxDepth * 4}) {
        const std::string deep = std::string(depth, '[') + std::string(depth, ']');
        for (const auto& [type, decoder] : decoders()) survives(Seed{type, ""}, deep);
        const std::string deepObject = [&] {
            std::string d;
            for (std::size_t i = 0; i < depth; ++i) d += "{\"a\":";
            d += "1";
            d.append(depth, '}');
            return d;
        }();
        survives(Seed{"JSONValue", ""}, deepObject);
    }
}

}  // namespace
}  // namespace qel
