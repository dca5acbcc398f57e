#include "platform/json/Record.h"

#include <new>

#include <memory>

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

struct ParserPool {
    std::vector<std::unique_ptr<Parser>> idle;
};

ParserPool& pool() {
    thread_local ParserPool p;
    return p;
}

}  // namespace

PooledParser::PooledParser() {
    auto& idle = pool().idle;
    if (idle.empty()) {
        parser_ = new Parser();
    } else {
        parser_ = idle.back().release();
        idle.pop_back();
    }
}

PooledParser::~PooledParser() {
    auto& idle = pool().idle;
    parser_->shrinkTo(kPooledParserCapacity);
    if (idle.size() < 4) {
        try {
            idle.emplace_back(parser_);
            return;
        } catch (const std::bad_alloc&) {
            // No room to keep it: a destructor that cannot have memory lets the parser go.
        }
    }
    delete parser_;
}

}  // namespace qel::json
