/*
 * Turns fuzz input into a registered type plus a document, and writes the seed folder and
 * dictionary that a run starts from. Decoding and seed making share one name list and one selector
 * width, so the bytes typedInput puts in front of a document lead pickType back to the same type.
 * Both seed writers return at once when no folder is asked for; otherwise they write their files
 * and end the process, so the fuzzing itself never starts in that run.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "Stream/JSONMembers.h"
#include "platform/crypto/Crypto.h"
#include "platform/json/Json.h"

#ifndef QEL_SOURCE_DIR
#error "QEL_SOURCE_DIR must name the source tree"
#endif

namespace qel::fuzz {

namespace {

// The position in this list is the number stored in a seed. The order must be ascending, because
// typedInput finds a name by binary search.
const std::vector<std::string_view>& typeNames() {
    static const std::vector<std::string_view> names = registry::types().names();
    return names;
}

std::size_t selectorBytes() { return typeNames().size() <= 256 ? 1 : 2; }

// Every member name below a value.
void collectKeys(json::Value v, std::set<std::string>& keys) {
    if (v.type() == json::Type::object) {
        for (const json::Member m : v.members()) {
            keys.emplace(m.key);
            collectKeys(m.value, keys);
        }
    } else if (v.type() == json::Type::array) {
        for (const json::Value e : v.elements()) collectKeys(e, keys);
    }
}

// Bytes as the inside of a dictionary literal: quotes, backslashes and bytes outside printable ASCII as \xNN.
std::string dictionaryBytes(std::string_view bytes) {
    // The loop variable is unsigned so that a byte such as 0xC3 prints as \xC3; a negative char
    // would widen to more digits and overrun the four characters and terminator that hex holds.
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A member name with its quotes, as it appears in a document.
std::string dictionaryEntry(std::string_view key) { return "\"\\\"" + dictionaryBytes(key) + "\\\"\""; }

const char* seedsFolder() {
    const char* to = std::getenv("QEL_FUZZ_SEEDS");
    return to == nullptr || *to == '\0' ? nullptr : to;
}

}  // namespace

std::optional<Typed> pickType(const std::uint8_t* data, std::size_t size) {
    const auto& names = typeNames();
    const std::size_t width = selectorBytes();
    if (names.empty() || size < width) return std::nullopt;
    std::size_t selector = data[0];
    if (width == 2) selector = selector << 8 | data[1];
    // The remainder makes every selector valid: with 10 types, bytes 3, 13 and 23 all pick index
    // 3. The returned document is a view into data, so it must not outlive the input buffer.
    const std::string_view name = names[selector % names.size()];
    return Typed{name, registry::types().find(name),
                 std::string_view(reinterpret_cast<const char*>(data + width), size - width)};
}

std::optional<std::string> typedInput(std::string_view type, std::string_view document) {
    const auto& names = typeNames();
    const auto it = std::lower_bound(names.begin(), names.end(), type);
    // lower_bound gives the first name not less than type, so an unregistered type lands on a
    // neighbour unless equality is checked too.
    if (it == names.end() || *it != type) return std::nullopt;
    const auto index = static_cast<std::size_t>(it - names.begin());
    std::string out;
    if (selectorBytes() == 2) out += static_cast<char>(index >> 8);
    out += static_cast<char>(index & 0xFF);
    out.append(document);
    return out;
}

void writeSeedsIfAsked(SeedMaker make) {
    const char* to = seedsFolder();
    if (to == nullptr) return;
    const std::filesystem::path root(QEL_SOURCE_DIR);
    std::vector<std::filesystem::path> files;
    for (const auto& dir : {root / "tools/qel-wire/fixtures", root / "examples"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes the files be read in the same
    // order each time.
    std::sort(files.begin(), files.end());
    std::filesystem::create_directories(to);
    std::set<std::string> keys;
    std::size_t written = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const auto members = JSONMembers::members(line);
            if (!members) continue;
            // Declared per line, so a line without one of these members passes an empty string
            // instead of the previous line's value.
            std::string type, input;
            for (const auto& m : *members) {
                if (m.key == "type") type = JSONMembers::decodeString(m.value).value_or("");
                if (m.key == "input") input = m.value;
                if (m.key == "raw") input = JSONMembers::decodeString(m.value).value_or("");
            }
            const auto seed = make(type, input);
            if (!seed) continue;
            // Naming the file by its content's hash makes equal seeds share one file, though
            // written still counts each of them.
            std::ofstream(std::filesystem::path(to) / crypto::sha256Hex(*seed), std::ios::binary) << *seed;
            ++written;
            // An input that does not parse stays a seed and merely adds no member names.
            try {
                const auto doc = json::Document::parse(input);
                collectKeys(doc.root(), keys);
            } catch (const json::DecodingError&) {
            }
        }
    }
    {
        std::ofstream dict(std::string(to) + ".dict");
        for (const auto& key : keys) dict << dictionaryEntry(key) << "\n";
    }  // closed before the exit below, which runs no destructors of locals
    std::fprintf(stderr, "%zu seeds and %zu member names written to %s\n", written, keys.size(), to);
    std::exit(0);
}

void writeSeedsIfAsked(const std::vector<std::string>& seeds, const std::vector<std::string>& dictionary) {
    const char* to = seedsFolder();
    if (to == nullptr) return;
    std::filesystem::create_directories(to);
    for (const std::string& seed : seeds) {
        std::ofstream(std::filesystem::path(to) / crypto::sha256Hex(seed), std::ios::binary) << seed;
    }
    {
        std::ofstream dict(std::string(to) + ".dict");
        // Entries are raw bytes, so only the delimiting quotes are added, unlike dictionaryEntry,
        // which also matches a name's own quotes.
        for (const std::string& entry : dictionary) dict << "\"" << dictionaryBytes(entry) << "\"\n";
    }  // closed before the exit below, which runs no destructors of locals
    std::fprintf(stderr, "%zu seeds and %zu dictionary entries written to %s\n", seeds.size(), dictionary.size(), to);
    std::exit(0);
}

void finding(std::string_view what, std::string_view detail) {
    // A string_view need not end in a zero byte, so both lengths are passed explicitly; the detail
    // is cut at 4000 bytes.
    std::fprintf(stderr, "finding: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(std::min<std::size_t>(detail.size(), 4000)), detail.data());
    std::abort();
}

}  // namespace qel::fuzz
