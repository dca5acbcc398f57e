#include "platform/json/Record.h"

#include <memory>

#include "platform/text/Pattern.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

namespace qel::json {

bool equalText(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }

bool dateTimeParses(std::string_view text) { return time::parseDateTime(text).has_value(); }

bool keyMatches(std::string_view pattern, std::string_view key) { return text::patternMatches(pattern, key); }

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
        idle.emplace_back(parser_);
    } else {
        delete parser_;
    }
}

}  // namespace qel::json
