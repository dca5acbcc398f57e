#include "platform/text/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <string_view>

#include "platform/text/Text.h"

namespace qel::text {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

std::optional<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const std::u16string source = toUtf16(pattern);
    const uint32_t flags = options == RegexOptions::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(source.data(), static_cast<int32_t>(source.size())), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    Regex out;
    auto holder = std::make_shared<Compiled>();
    holder->pattern = std::move(compiled);
    out.compiled_ = std::move(holder);
    return out;
}

std::vector<Utf16Range> Regex::findAll(std::u16string_view text) const {
    std::vector<Utf16Range> out;
    if (!compiled_ || text.size() > static_cast<std::size_t>(INT32_MAX)) return out;
    const icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
    }
    return out;
}

std::vector<RegexMatch> Regex::findAllMatches(std::u16string_view text) const {
    std::vector<RegexMatch> out;
    if (!compiled_ || text.size() > static_cast<std::size_t>(INT32_MAX)) return out;
    const icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return out;
    const int32_t groupCount = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        RegexMatch match;
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status)) break;
        match.range = {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
        match.groups.reserve(static_cast<std::size_t>(groupCount));
        for (int32_t g = 1; g <= groupCount; ++g) {
            const int32_t gs = matcher->start(g, status);
            const int32_t ge = matcher->end(g, status);
            if (U_FAILURE(status)) return out;
            if (gs < 0) {
                match.groups.emplace_back(std::nullopt);
            } else {
                match.groups.emplace_back(Utf16Range{static_cast<std::size_t>(gs), static_cast<std::size_t>(ge)});
            }
        }
        out.push_back(std::move(match));
    }
    return out;
}

bool Regex::matchesAnywhere(std::u16string_view text) const {
    if (!compiled_ || text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool found = matcher->find(status);
    return found && U_SUCCESS(status);
}

std::size_t Regex::replaceAll(std::u16string& text, std::u16string_view replacement) const {
    const std::vector<RegexMatch> matches = findAllMatches(text);
    if (matches.empty()) return 0;
    std::u16string out;
    out.reserve(text.size() + replacement.size() * matches.size());
    std::size_t at = 0;
    for (const RegexMatch& m : matches) {
        out.append(text, at, m.range.start - at);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char16_t c = replacement[i];
            if (c == u'$' && i + 1 < replacement.size() && replacement[i + 1] >= u'0' && replacement[i + 1] <= u'9') {
                const std::size_t group = static_cast<std::size_t>(replacement[i + 1] - u'0');
                ++i;
                if (group == 0) {
                    out.append(text, m.range.start, m.range.length());
                } else if (group <= m.groups.size() && m.groups[group - 1]) {
                    out.append(text, m.groups[group - 1]->start, m.groups[group - 1]->length());
                }
                continue;
            }
            out.push_back(c);
        }
        at = m.range.end;
    }
    out.append(text, at, std::u16string::npos);
    text = std::move(out);
    return matches.size();
}

std::string escapedForRegex(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#&~ ";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace qel::text
