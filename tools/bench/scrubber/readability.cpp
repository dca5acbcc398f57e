// How readable the scrubber leaves secret-free diagnostics: the share of lines of each kind of the
// readable corpus (paths, versions, hashes, UUIDs, timestamps, pointers, identifiers, mangled symbols,
// crash frames, pair-like text and flags, coloured words) that the plain-text pipeline and the JSON-lines
// pipeline (the line as a message) change.
// "-v" also prints each changed line before and after, "--lines" only the corpus. Measures; never fails.

#include <cstdio>
#include <cstring>
#include <string>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "platform/json/Writer.h"
#include "readable_corpus.h"

namespace {

namespace DS = qel::DiagnosticsScrubber;

const DS::EnvironmentAnchors& anchors() {
    static const DS::EnvironmentAnchors value({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"}, {"annlee", "Ann Lee"},
                                              {"annbox.local", "annbox"});
    return value;
}

std::string asJsonLine(const std::string& line) {
    std::string out = "{\"level\":\"info\",\"msg\":";
    qel::json::appendQuoted(out, line);
    return out + "}";
}

struct Share {
    std::size_t changed = 0;
    std::size_t total = 0;
    double percent() const { return total == 0 ? 0 : 100.0 * static_cast<double>(changed) / static_cast<double>(total); }
};

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--lines") == 0) {
        for (const auto& kind : qel::readable_corpus::build()) {
            for (const std::string& line : kind.lines) std::printf("%s\t%s\n", kind.name, line.c_str());
        }
        return 0;
    }
    Share plainAll, jsonAll;
    std::printf("%-16s %8s %14s %14s\n", "kind", "lines", "plain changed", "jsonl changed");
    for (const auto& kind : qel::readable_corpus::build()) {
        Share plain, json;
        for (const std::string& line : kind.lines) {
            const std::string scrubbed = DS::scrubPlainTextLines(line, anchors(), UINT64_MAX).bytes;
            const std::string wrapped = asJsonLine(line);
            const std::string walked = DS::scrubJsonLines(wrapped + "\n", anchors(), UINT64_MAX).bytes;
            const bool plainChanged = scrubbed != line;
            const bool jsonChanged = walked != wrapped + "\n";
            plain.changed += plainChanged ? 1 : 0;
            json.changed += jsonChanged ? 1 : 0;
            ++plain.total;
            ++json.total;
            if (verbose && plainChanged) std::printf("  [%s] %s\n     -> %s\n", kind.name, line.c_str(), scrubbed.c_str());
        }
        std::printf("%-16s %8zu %13.1f%% %13.1f%%\n", kind.name, plain.total, plain.percent(), json.percent());
        plainAll.changed += plain.changed;
        plainAll.total += plain.total;
        jsonAll.changed += json.changed;
        jsonAll.total += json.total;
    }
    std::printf("%-16s %8zu %13.1f%% %13.1f%%\n", "all", plainAll.total, plainAll.percent(), jsonAll.percent());
    return 0;
}
