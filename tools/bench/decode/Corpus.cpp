#include "Corpus.h"

#include <random>

#include "Bridge/BridgeCoding.h"
#include "Bridge/Generated/NativeEmpty.h"
#include "Stream/JSONValue.h"

namespace qel {

// Records of the shapes the bridge carries most: identifiers with patterns, bounded texts and numbers,
// a union whose tag is not first, nested arrays of records and free JSON values.
struct BenchFile {
    std::string id;
    std::string name;
    std::int64_t size = 0;
    std::string type;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&BenchFile::id>("id", Text{1, 128, "^[a-zA-Z0-9_-]+$"}),
                     field<&BenchFile::name>("name", Text{0, 255}), field<&BenchFile::size>("size", Int{0, json::kMaxInt}),
                     field<&BenchFile::type>("type", Text{0, 100}));
    }
};

struct BenchFrame {
    struct Open {
        std::string socketId;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Open::socketId>("socketId"), literal("kind", "open"));
        }
    };
    struct Message {
        std::string socketId;
        std::string data;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Message::socketId>("socketId"), literal("kind", "message"), field<&Message::data>("data"));
        }
    };
    struct Close {
        std::string socketId;
        std::int64_t code = 0;
        std::string reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Close::socketId>("socketId"), literal("kind", "close"),
                         field<&Close::code>("code", Int{1000, 4999}), field<&Close::reason>("reason"));
        }
    };
    std::variant<Open, Message, Close> value;
    static constexpr json::UnionInfo unionInfo() { return {"BenchFrame", "kind"}; }
};

struct BenchImport {
    std::string requestId;
    std::vector<BenchFile> files;
    std::optional<std::string> note;
    double scale = 1;
    std::string at;
    JSONValue context;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&BenchImport::requestId>("requestId", Text{1, 128, "^[a-zA-Z0-9_-]+$"}),
                     field<&BenchImport::files>("files", Items{0, 20}), field<&BenchImport::note>("note", Text{0, 2000}),
                     field<&BenchImport::scale>("scale", Number{0.5, 4}), field<&BenchImport::at>("at", DateTime{64}),
                     field<&BenchImport::context>("context"));
    }
};

}  // namespace qel

namespace bench {

namespace {

template <class T>
void decodeAs(std::string_view text) {
    (void)qel::json::decode<T>(text);
}

std::string word(std::mt19937_64& rng, std::size_t min, std::size_t max) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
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

std::vector<Message> bridgeCorpus(std::size_t count) {
    std::mt19937_64 rng(42);
    std::vector<Message> out;
    out.reserve(count);
    while (out.size() < count) {
        switch (out.size() % 5) {
        case 0: out.push_back({file(rng), decodeAs<qel::BenchFile>}); break;
        case 1:
            out.push_back({R"({"socketId":")" + word(rng, 6, 20) + R"(","kind":"message","data":")" + word(rng, 10, 200) +
                               "\"}",
                           decodeAs<qel::BenchFrame>});
            break;
        case 2:
            out.push_back({R"({"kind":"close","socketId":")" + word(rng, 6, 20) + R"(","code":1000,"reason":")" +
                               word(rng, 0, 30) + "\"}",
                           decodeAs<qel::BenchFrame>});
            break;
        case 3: {
            std::string files;
            for (std::size_t i = rng() % 5; i > 0; --i) files += (files.empty() ? "" : ",") + file(rng);
            out.push_back({R"({"requestId":")" + word(rng, 8, 36) + R"(","files":[)" + files + R"(],"note":")" +
                               word(rng, 0, 80) + R"(","scale":1.5,"at":"2026-03-04T05:06:07.089Z","context":{"tab":)" +
                               std::to_string(rng() % 10) + R"(,"tags":["a","b"],"pinned":false}})",
                           decodeAs<qel::BenchImport>});
            break;
        }
        default: out.push_back({"{}", decodeAs<qel::NativeEmpty>});
        }
    }
    return out;
}

}  // namespace bench
