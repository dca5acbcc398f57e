/*
 * Builds a repeatable list of bridge messages and pairs each text with the strict decoder
 * registered under its type name. bridgeCorpus goes round five message shapes, with random texts
 * from one seeded generator. The decoder lookup also serves the other corpora and ends the process
 * for an unknown name, so a wrong name stops the run while messages are built, not while they are
 * decoded.
 */
#include "Corpus.h"

#include <cstdio>
#include <cstdlib>
#include <random>


namespace bench {

namespace {

std::string word(std::mt19937_64& rng, std::size_t min, std::size_t max) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    // Both bounds are inclusive. sizeof counts the ending zero, so 64 characters give 65, and
    // subtracting 2 makes 63 the last index.
    std::uniform_int_distribution<std::size_t> len(min, max), pick(0, sizeof kChars - 2);
    std::string s;
    for (std::size_t i = len(rng); i > 0; --i) s += kChars[pick(rng)];
    return s;
}

std::string file(std::mt19937_64& rng) {
    return R"({"id":")" + word(rng, 8, 36) + R"(","name":")" + word(rng, 4, 40) + R"(.pdf","size":)" +
           std::to_string(rng() % 100000000) + R"(,"type":"application/pdf"})";
}

}  // namespace

qel::registry::DecodeOnly decoderOf(std::string_view type) {
    const auto* entry = qel::registry::types().find(type);
    if (entry == nullptr || entry->decode == nullptr) {
        // A string_view need not end in a zero, so the length is passed along with the pointer.
        std::fprintf(stderr, "not a registered type: %.*s\n", static_cast<int>(type.size()), type.data());
        std::exit(1);
    }
    return entry->decode;
}

std::vector<Message> bridgeCorpus(std::size_t count) {
    std::mt19937_64 rng(42);
    std::vector<Message> out;
    out.reserve(count);
    while (out.size() < count) {
        switch (out.size() % 5) {
        case 0: out.push_back({file(rng), decoderOf("FileRef")}); break;
        case 1:
            out.push_back({R"({"socketId":")" + word(rng, 6, 20) + R"(","kind":"message","data":")" + word(rng, 10, 200) +
                               "\"}",
                           decoderOf("SocketFrame")});
            break;
        case 2:
            // Here "kind" comes before "socketId", the reverse of the message frame above, so the
            // decoder meets the field in both positions. The reason may be empty.
            out.push_back({R"({"kind":"close","socketId":")" + word(rng, 6, 20) + R"(","code":1000,"reason":")" +
                               word(rng, 0, 30) + "\"}",
                           decoderOf("SocketFrame")});
            break;
        case 3: {
            static constexpr const char* kCategories[] = {"error_boundary", "query_error", "stream_state", "bridge_drop"};
            std::string entries;
            // Draws 0 to 4 entries, so some payloads carry an empty list.
            for (std::size_t i = rng() % 5; i > 0; --i) {
                entries += std::string(entries.empty() ? "" : ",") + R"({"seq":)" + std::to_string(1 + rng() % 1000) +
                           R"(,"ts":"2026-03-04T05:06:07.089Z","category":")" + kCategories[rng() % 4] +
                           R"(","windowRole":"panel","code":null,"name":")" + word(rng, 3, 12) + R"(","message":")" +
                           word(rng, 10, 120) + "\"}";
            }
            out.push_back({R"({"capturedAt":"2026-03-04T05:06:07.089Z","droppedCount":)" + std::to_string(rng() % 3) +
                               R"(,"entries":[)" + entries + "]}",
                           decoderOf("RendererBreadcrumbsPayload")});
            break;
        }
        default: out.push_back({"{}", decoderOf("NativeEmpty")});
        }
    }
    return out;
}

}  // namespace bench
