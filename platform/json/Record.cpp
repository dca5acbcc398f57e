#include "platform/json/Record.h"

#include <memory>

#include "platform/concurrency/ReusePool.h"
#include "platform/text/Text.h"

namespace qel::json {

bool equalText(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }

void failUnknownTag(const Keyed& c, const UnionInfo& info, std::string_view tag) {
    if (info.unknownText.empty()) {
        throw c.corrupted(info.discriminator,
                          "Unknown " + std::string(info.name) + " " + std::string(info.discriminator) + ".");
    }
    std::string text(info.unknownText);
    static constexpr std::string_view kTag = "{tag}";
    if (const auto at = text.find(kTag); at != std::string::npos) text.replace(at, kTag.size(), echoed(tag));
    if (info.unknownAtDiscriminator) throw c.corrupted(info.discriminator, std::move(text));
    fail(ErrorKind::dataCorrupted, c.path(), std::move(text));
}

void failNoAlternative(const Path& path, const UnionInfo& info) {
    fail(ErrorKind::dataCorrupted, path, "Unknown " + std::string(info.name) + ".");
}

namespace {

// Parsers kept for the next decode on any thread. One pool for the process, not one per thread: a
// thread_local pool would register a destructor per thread, and the C library ends the process when
// that registration finds no memory. Never destroyed: a thread still decoding as the process ends finds
// it whole.
using ParserPool = concurrency::ReusePool<Parser, 8>;

ParserPool& parsers() {
    static ParserPool* const pool = new ParserPool();
    return *pool;
}

}  // namespace

PooledParser::PooledParser() : parser_(parsers().acquire([] { return std::make_unique<Parser>(); }).release()) {}

PooledParser::~PooledParser() {
    std::unique_ptr<Parser> parser(parser_);
    parser->shrinkTo(kPooledParserCapacity);
    parsers().giveBack(std::move(parser));
}

}  // namespace qel::json
