#pragma once
// What the fuzz targets share: choosing a registered type from the input's first byte, and writing a
// target's seed corpus and dictionary from the qel-wire fixtures and the examples.
//
// Seeds: `QEL_FUZZ_SEEDS=<dir> fuzz-<name>` writes the target's seeds into <dir> and the member names
// of every seed into <dir>.dict (libFuzzer's dictionary form), then exits; scripts/fuzz does it before
// each run, so the seeds always match the registry of the build.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Registry/Registry.h"

namespace qel::fuzz {

// A registered type and the document that follows its choosing byte(s): one byte while there are at
// most 256 types, two (big-endian) beyond.
struct Typed {
    std::string_view name;
    const registry::Entry* entry;
    std::string_view document;
};
std::optional<Typed> pickType(const std::uint8_t* data, std::size_t size);

// The input that pickType reads back as (type, document); nothing for an unregistered type.
std::optional<std::string> typedInput(std::string_view type, std::string_view document);

// Makes a target's seed from one fixture or example line (type "frame" for a whole control-stream
// frame); nothing to skip the line.
using SeedMaker = std::optional<std::string> (*)(std::string_view type, std::string_view input);
// Called from LLVMFuzzerInitialize: when QEL_FUZZ_SEEDS is set, writes the seeds and exits.
void writeSeedsIfAsked(SeedMaker make);
// The same for a target whose inputs are not messages: its own seeds and dictionary entries (bytes).
void writeSeedsIfAsked(const std::vector<std::string>& seeds, const std::vector<std::string>& dictionary);

// Stops the run with a message: libFuzzer keeps the input that led here.
[[noreturn]] void finding(std::string_view what, std::string_view detail);

}  // namespace qel::fuzz
