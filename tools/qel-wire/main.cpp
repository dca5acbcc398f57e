// qel-wire: decodes records by type name, for conformance tests and for looking at messages.
//   qel-wire decode <Type>        one JSON document on stdin -> one outcome line
//   qel-wire types                the registered type names
//   qel-wire fixtures <file>...   checks fixture lines {"type","input"|"raw","expect"}; the type "frame"
//                                 stands for a whole control-stream frame, "bridge" for a page message
//   qel-wire examples <dir>       decodes every line {"type","input"} of <dir>/*.jsonl and prints it
//   qel-wire frame                one control-stream text frame on stdin ("computer.request" or
//                                 "computer.cancel") -> the decoded frame as canonical wire text, or the
//                                 failure line
//   qel-wire frame <file>...      the same as fixtures
//   qel-wire driver-frame request|outgoing   one length-prefixed driver frame on stdin -> one line
//   qel-wire bridge [<file>...]   one page message on stdin -> the decoded call or post, or the failure
//                                 line (with the call's "id" once read); with files, as fixtures

#include <algorithm>
#include <cstdio>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "DriverFrame.h"
#include "Registry/Registry.h"
#include "Stream/JSONMembers.h"
#include "platform/json/Json.h"

namespace {

using qel::registry::Decoder;
using qel::registry::Registry;

// Standard input whole, read in large blocks.
std::string readInput() {
    std::string input;
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), stdin)) > 0) input.append(block.data(), got);
    return input;
}

int usage() {
    std::cerr << "usage: qel-wire decode <Type> | types | fixtures <file>... | examples <dir> | frame [<file>...]\n";
    return 2;
}

struct FixtureLine {
    std::string type;
    std::string input;
    std::string expect;
    bool hasExpect = false;
};

// Takes the members of one fixture line as raw bytes, so inputs reach the decoder exactly as written.
std::optional<FixtureLine> readFixtureLine(const std::string& line, std::string& problem) {
    try {
        qel::json::Document::parse(line);
    } catch (const qel::json::DecodingError& e) {
        problem = "not JSON: " + e.message();
        return std::nullopt;
    }
    auto members = qel::JSONMembers::members(line);
    if (!members) {
        problem = "not one JSON object";
        return std::nullopt;
    }
    FixtureLine out;
    bool hasType = false, hasInput = false;
    for (const auto& m : *members) {
        if (m.key == "type") {
            auto t = qel::JSONMembers::decodeString(m.value);
            if (!t) break;
            out.type = *t;
            hasType = true;
        } else if (m.key == "input") {
            out.input = m.value;
            hasInput = true;
        } else if (m.key == "raw") {
            auto t = qel::JSONMembers::decodeString(m.value);
            if (!t) break;
            out.input = *t;
            hasInput = true;
        } else if (m.key == "expect") {
            out.expect = m.value;
            out.hasExpect = true;
        } else if (m.key != "note") {
            problem = "unknown member " + m.key;
            return std::nullopt;
        }
    }
    if (!hasType || !hasInput) {
        problem = "a line needs \"type\" and \"input\" or \"raw\"";
        return std::nullopt;
    }
    return out;
}

// Fixture lines name a registered record, or "frame" for a whole control-stream frame.
const Decoder* decoderFor(const Registry& registry, std::string_view type) {
    static const Decoder frame(qel::registry::frameOutcome);
    static const Decoder bridge(qel::registry::bridgeOutcome);
    if (type == "frame") return &frame;
    if (type == "bridge") return &bridge;
    const auto* entry = registry.find(type);
    return entry == nullptr ? nullptr : &entry->outcome;
}

int runFixtures(const Registry& registry, const std::vector<std::string>& files) {
    int failures = 0, checked = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        if (!in) {
            std::cerr << file << ": cannot open\n";
            ++failures;
            continue;
        }
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::string problem;
            auto fixture = readFixtureLine(line, problem);
            if (fixture && !fixture->hasExpect) problem = "a fixture line needs \"expect\"";
            if (!fixture || !fixture->hasExpect) {
                std::cerr << file << ":" << number << ": " << problem << "\n";
                ++failures;
                continue;
            }
            const auto* decoder = decoderFor(registry, fixture->type);
            if (decoder == nullptr) {
                std::cerr << file << ":" << number << ": unknown type " << fixture->type << "\n";
                ++failures;
                continue;
            }
            ++checked;
            const std::string got = (*decoder)(fixture->input);
            if (got != fixture->expect) {
                std::cerr << file << ":" << number << ": " << fixture->type << "\n  expected " << fixture->expect
                          << "\n  got      " << got << "\n";
                ++failures;
            }
        }
    }
    std::cout << checked << " fixture lines checked, " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}

int runExamples(const Registry& registry, const std::string& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    }
    if (ec) {
        std::cerr << dir << ": " << ec.message() << "\n";
        return 1;
    }
    std::sort(files.begin(), files.end());
    int problems = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::string problem;
            auto example = readFixtureLine(line, problem);
            const auto* entry = example ? registry.find(example->type) : nullptr;
            const Decoder* decoder = entry == nullptr ? nullptr : &entry->outcome;
            if (decoder == nullptr) {
                std::cerr << file.filename().string() << ": " << (example ? "unknown type " + example->type : problem)
                          << "\n";
                ++problems;
                continue;
            }
            std::cout << example->type << " " << (*decoder)(example->input) << "\n";
        }
    }
    return problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const Registry& registry = qel::registry::types();
    if (command == "types") {
        for (const auto name : registry.names()) std::cout << name << "\n";
        return 0;
    }
    if (command == "decode") {
        if (argc != 3) return usage();
        const auto* entry = registry.find(argv[2]);
        if (entry == nullptr) {
            std::cerr << "qel-wire: unknown type " << argv[2] << "\n";
            return 2;
        }
        const std::string input = readInput();
        std::cout << entry->outcome(input) << "\n";
        return 0;
    }
    if (command == "fixtures") {
        if (argc < 3) return usage();
        return runFixtures(registry, std::vector<std::string>(argv + 2, argv + argc));
    }
    if (command == "frame") {
        if (argc > 2) return runFixtures(registry, std::vector<std::string>(argv + 2, argv + argc));
        const std::string input = readInput();
        std::cout << qel::registry::frameOutcome(input) << "\n";
        return 0;
    }
    if (command == "bridge") {
        if (argc > 2) return runFixtures(registry, std::vector<std::string>(argv + 2, argv + argc));
        const std::string input = readInput();
        std::cout << qel::registry::bridgeOutcome(input) << "\n";
        return 0;
    }
    if (command == "driver-frame") return qelwire::runDriverFrame(argc, argv);
    if (command == "examples") {
        if (argc != 3) return usage();
        return runExamples(registry, argv[2]);
    }
    return usage();
}
