#pragma once
// The answer area of an island card: questions about what the card shows (a kept part of a long
// screenshot, a trimmed part of a recording) become pages whose answers stream in through `apply`. At
// most one page runs when the area is driven only through these operations: every ask and regeneration
// first stops the running page. No operation fails; what does not apply answers false or none.
//
// An ask type is built as `Ask{id, question, range, replacing}`; its range tells repeated questions
// apart by `askKey()`, a list of integers.
//
// Kept on purpose: a `failed` update applies to any page, so a late failure replaces the text of a page
// that is already done or stopped.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/enums/RawValues.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_CARD_ANSWER_PHASE_CASES(X) \
    X(thinking, "thinking")            \
    X(streaming, "streaming")          \
    X(done, "done")                    \
    X(stopped, "stopped")              \
    X(failed, "failed")

namespace qel {

template <class R>
concept CardAskRange = std::equality_comparable<R> && requires(const R& r) {
    { r.askKey() } -> std::convertible_to<std::vector<std::int64_t>>;
};

template <class A>
concept CardAsk = std::equality_comparable<A> && CardAskRange<typename A::Range> &&
    requires(std::string id, std::string question, typename A::Range range, std::optional<std::string> replacing) {
        A{std::move(id), std::move(question), std::move(range), std::move(replacing)};
    };

enum class CardAnswerPhase { QEL_CARD_ANSWER_PHASE_CASES(QEL_RAW_CASE) };
constexpr bool running(CardAnswerPhase p) { return p == CardAnswerPhase::thinking || p == CardAnswerPhase::streaming; }

template <CardAsk Ask, class Quick>
class CardAnswers;

// One page of the answer area; read-only from outside.
template <CardAskRange Range, class Quick>
class CardAnswer {
public:
    const std::string& askID() const { return askID_; }
    const std::string& question() const { return question_; }
    const std::optional<Quick>& quick() const { return quick_; }
    const Range& range() const { return range_; }
    CardAnswerPhase phase() const { return phase_; }
    const std::string& text() const { return text_; }
    // The same question about a range with an equal ask key.
    bool asks(const std::string& question, const Range& range) const {
        return question == question_ && std::vector<std::int64_t>(range.askKey()) == std::vector<std::int64_t>(range_.askKey());
    }
    friend bool operator==(const CardAnswer&, const CardAnswer&) = default;

private:
    template <CardAsk, class>
    friend class CardAnswers;
    CardAnswer(std::string askID, std::string question, std::optional<Quick> quick, Range range,
               std::optional<std::string> regenerating)
        : askID_(std::move(askID)), question_(std::move(question)), quick_(std::move(quick)), range_(std::move(range)),
          regenerating_(std::move(regenerating)) {}
    std::string askID_;
    std::string question_;
    std::optional<Quick> quick_;
    Range range_;
    CardAnswerPhase phase_ = CardAnswerPhase::thinking;
    std::string text_;
    std::optional<std::string> regenerating_;  // the page this one regenerates
};

template <CardAsk Ask, class Quick>
class CardAnswers {
public:
    using Range = typename Ask::Range;
    using Page = CardAnswer<Range, Quick>;

    // The result of an ask: a new page (with the ask to send and the answer stopped to make room), or a
    // turn to an existing page that asked the same.
    struct Asked {
        struct New {
            Ask ask;
            std::optional<std::string> stopping;
            friend bool operator==(const New&, const New&) = default;
        };
        struct Paged {
            friend bool operator==(const Paged&, const Paged&) = default;
        };
        std::variant<New, Paged> value;
        static Asked asked(Ask ask, std::optional<std::string> stopping) { return {New{std::move(ask), std::move(stopping)}}; }
        static Asked paged() { return {Paged{}}; }
        friend bool operator==(const Asked&, const Asked&) = default;
    };

    CardAnswers() = default;

    const std::vector<Page>& pages() const { return pages_; }
    std::optional<std::size_t> current() const { return current_; }
    std::int64_t flash() const { return flash_; }
    const Page* shown() const { return current_ ? &pages_[*current_] : nullptr; }
    const Page* running() const {
        for (const Page& p : pages_) {
            if (qel::running(p.phase_)) return &p;
        }
        return nullptr;
    }

    Asked ask(const std::string& question, std::optional<Quick> quick, const Range& range, const std::string& id) {
        for (std::size_t i = pages_.size(); i-- > 0;) {
            if (pages_[i].asks(question, range)) {
                current_ = i;
                flash_ = flash_ + 1;
                return Asked::paged();
            }
        }
        std::optional<std::string> stopping = stop();
        pages_.push_back(Page(id, question, std::move(quick), range, std::nullopt));
        current_ = pages_.size() - 1;
        return Asked::asked(Ask{id, question, range, std::nullopt}, std::move(stopping));
    }

    // Stops the running answer and gives its ask id; a page still thinking with no text goes away.
    std::optional<std::string> stop() {
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (!qel::running(pages_[i].phase_)) continue;
            std::string id = pages_[i].askID_;
            std::string text = pages_[i].text_;
            settleStopped(i, std::move(text));
            return id;
        }
        return std::nullopt;
    }

    // Asks the shown page's question again about `range`; none when nothing is shown or it still runs.
    std::optional<Asked> regenerate(const Range& range, const std::string& id) {
        if (!current_ || qel::running(pages_[*current_].phase_)) return std::nullopt;
        const Page p = pages_[*current_];
        std::optional<std::string> stopping = stop();
        pages_.push_back(Page(id, p.question_, p.quick_, range, p.askID_));
        current_ = pages_.size() - 1;
        return Asked::asked(Ask{id, p.question_, range, p.askID_}, std::move(stopping));
    }

    // One stream update. Only `failed` applies to a page that no longer runs.
    bool apply(const std::string& askID, CardAnswerPhase phase, const std::string& text) {
        const auto found = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.askID_ == askID; });
        if (found == pages_.end()) return false;
        const auto i = static_cast<std::size_t>(found - pages_.begin());
        Page& page = pages_[i];
        if (phase == CardAnswerPhase::failed) {
            page.phase_ = CardAnswerPhase::failed;
            page.text_ = text;
            return true;
        }
        if (!qel::running(page.phase_)) return false;
        switch (phase) {
            case CardAnswerPhase::thinking: page.phase_ = CardAnswerPhase::thinking; break;
            case CardAnswerPhase::streaming:
            case CardAnswerPhase::done:
                page.phase_ = phase;
                page.text_ = text;
                break;
            case CardAnswerPhase::stopped: settleStopped(i, text); break;
            case CardAnswerPhase::failed: break;
        }
        return true;
    }

    // Turns pages without wrapping; false when `current` did not change.
    bool page(std::int64_t delta) {
        if (!current_) return false;
        const auto last = static_cast<std::int64_t>(pages_.size()) - 1;
        const auto now = static_cast<std::int64_t>(*current_);
        // Saturating: a huge delta must not overflow.
        const std::int64_t wanted = delta > 0 ? (delta > last - now ? last : now + delta) : (delta < -now ? 0 : now + delta);
        const std::int64_t t = std::min(last, std::max<std::int64_t>(wanted, 0));
        if (t == now) return false;
        current_ = static_cast<std::size_t>(t);
        return true;
    }

    friend bool operator==(const CardAnswers&, const CardAnswers&) = default;

private:
    void settleStopped(std::size_t i, std::string text) {
        Page& page = pages_[i];
        if (page.phase_ == CardAnswerPhase::thinking && text.empty()) {
            remove(i);
            return;
        }
        page.phase_ = CardAnswerPhase::stopped;
        page.text_ = std::move(text);
    }

    void remove(std::size_t i) {
        const std::optional<std::string> regenerating = pages_[i].regenerating_;
        pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!current_) return;
        if (pages_.empty()) {
            current_ = std::nullopt;
        } else if (i == *current_) {
            current_ = pages_.size() - 1;
            if (regenerating) {
                const auto back = std::find_if(pages_.begin(), pages_.end(),
                                               [&](const Page& p) { return p.askID_ == *regenerating; });
                if (back != pages_.end()) current_ = static_cast<std::size_t>(back - pages_.begin());
            }
        } else if (i < *current_) {
            current_ = *current_ - 1;
        }
    }

    std::vector<Page> pages_;
    std::optional<std::size_t> current_;
    std::int64_t flash_ = 0;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::CardAnswerPhase> {
    QEL_RAW_MEMBERS(qel::CardAnswerPhase, "CardAnswerPhase", QEL_CARD_ANSWER_PHASE_CASES)
};
