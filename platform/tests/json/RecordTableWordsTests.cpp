// Table words beyond plain fields: a flag (false when absent or null, written only when true), a member
// read only while another member holds a value, arrays past their bound, whose extra items are checked
// but not kept, members that keep their initializer when absent, clamps, clearable edits and members
// that read as none when they cannot be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/Outcome.h"
#include "platform/json/Record.h"
#include "platform/tests/support/OutcomeLines.h"

namespace qel {

enum class WordsStep { press, scroll };
template <>
struct RawValues<WordsStep> {
    static constexpr std::string_view name = "WordsStep";
    static constexpr auto entries =
        std::to_array<RawEntry<WordsStep>>({{WordsStep::press, "press"}, {WordsStep::scroll, "scroll"}});
};

struct WordsRecord {
    WordsStep kind = WordsStep::press;
    std::int64_t effect = 0;
    bool pixels = false;
    std::string label;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WordsRecord::kind>("kind"),
                     field<&WordsRecord::effect>("effect", Int{1, 3}).readWhen<&WordsRecord::kind, WordsStep::press>(),
                     flag<&WordsRecord::pixels>("pixels"), field<&WordsRecord::label>("label"));
    }
};

// An item that counts how many of its kind are alive, to see what a decode keeps.
struct TrackedItem {
    static inline int live = 0;
    static inline int peak = 0;
    std::int64_t n = 0;

    TrackedItem() { born(); }
    TrackedItem(const TrackedItem& o) : n(o.n) { born(); }
    TrackedItem(TrackedItem&& o) noexcept : n(o.n) { born(); }
    TrackedItem& operator=(const TrackedItem&) = default;
    TrackedItem& operator=(TrackedItem&&) noexcept = default;
    ~TrackedItem() { --live; }
    bool operator==(const TrackedItem& o) const { return n == o.n; }

    static TrackedItem decodeJson(json::Value v, const json::Path& path) {
        TrackedItem t;
        t.n = json::readInt(v, path);
        return t;
    }
    void encodeJson(json::Writer& w) const { w.int64(n); }

private:
    static void born() { peak = std::max(peak, ++live); }
};

struct TrackedList {
    std::vector<TrackedItem> items;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TrackedList::items>("items", Items{0, 4}));
    }
};

struct ShadeRecord {
    double level = 0.5;
    std::int64_t start = 1;
    std::string name = "plain";
    std::optional<std::optional<double>> radius;
    std::optional<std::vector<std::int64_t>> extras;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = ShadeRecord;
        return table(defaulted<&R::level>("level", Clamp{0.25, 0.85}),
                     defaulted<&R::start>("start", Clamp{std::int64_t{1}, json::kMaxInt}), defaulted<&R::name>("name"),
                     clearable<&R::radius>("radius", Clamp{0.0, 10.0}), tolerant<&R::extras>("extras", Items{0, 2}));
    }
};

// A list that may be left out but not sent as null, an optional that is always written, and an answer
// chosen by which of its cases' members is present.
struct ReplyRecord {
    struct Words {
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Words::text>("answer"));
        }
    };
    struct Choice {
        WordsStep step{};
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Choice::step>("step"));
        }
    };
    struct Skip {
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("skipped", true));
        }
    };
    struct Answer {
        std::variant<Words, Choice, Skip> value;
        static constexpr json::UnionInfo unionInfo() { return json::UnionInfo{"Answer", {}}.byMember(); }
    };

    std::vector<std::string> tags{"none"};
    std::optional<std::string> owner;
    Answer answer;
    static constexpr auto members() {
        using namespace json::decl;
        using R = ReplyRecord;
        return table(defaultedWhenAbsent<&R::tags>("tags", Items{0, 3}), optionalOrNull<&R::owner>("owner").writesNull(),
                     field<&R::answer>("answer"));
    }
};

namespace {

std::string shade(std::string_view input) { return json::decodeOutcome<ShadeRecord>(input); }

std::string shadeOk(std::string_view tail = "") {
    return outcome::ok(std::string(R"({"level":0.5,"start":1,"name":"plain")").append(tail).append("}"));
}

TEST(RecordTableWords, DefaultedMembersKeepTheirInitializerWhenAbsentOrNull) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {"{}", shadeOk()},
        {R"({"level":null,"start":null,"name":null})", shadeOk()},
        {R"({"name":"deep"})", outcome::ok(R"({"level":0.5,"start":1,"name":"deep"})")},
        // A default stands only for absence: a value of the wrong kind still fails.
        {R"({"name":7})", outcome::failure("typeMismatch", R"(["name"])", "Expected to decode String but found a number instead.")},
        {R"({"start":1.5})", outcome::failure("dataCorrupted", R"(["start"])",
                                              "Parsed JSON number <1.5> does not fit in Int.")},
    };
    for (const auto& c : cases) EXPECT_EQ(shade(c.input), c.expected) << c.input;
}

TEST(RecordTableWords, ClampHoldsNumbersIntoTheirBounds) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {R"({"level":0.6})", outcome::ok(R"({"level":0.6,"start":1,"name":"plain"})")},
        {R"({"level":0.9})", outcome::ok(R"({"level":0.85,"start":1,"name":"plain"})")},
        {R"({"level":-3})", outcome::ok(R"({"level":0.25,"start":1,"name":"plain"})")},
        {R"({"level":1e300})", outcome::ok(R"({"level":0.85,"start":1,"name":"plain"})")},
        {R"({"start":-9223372036854775808})", shadeOk()},
        {R"({"start":0})", shadeOk()},
        {R"({"start":42})", outcome::ok(R"({"level":0.5,"start":42,"name":"plain"})")},
        {R"({"level":"high"})",
         outcome::failure("typeMismatch", R"(["level"])", "Expected to decode Double but found a string instead.")},
    };
    for (const auto& c : cases) EXPECT_EQ(shade(c.input), c.expected) << c.input;

    // JSON carries no infinity or NaN; values made in code meet the same rule.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        json::decl::Clamp<double> rule;
        double expected;
    } numbers[] = {
        {std::nan(""), {0.25, 0.85}, 0.25},
        {inf, {0.25, 0.85}, 0.25},
        {-inf, {0.0, 1.0, 0.3}, 0.3},
        {-0.0, {0.0, 1.0}, 0.0},
        {1.0, {0.0, 1.0}, 1.0},
    };
    for (const auto& n : numbers) {
        const double got = json::clamped(n.value, n.rule);
        EXPECT_EQ(got, n.expected) << n.value;
        EXPECT_FALSE(std::signbit(got)) << n.value;
    }
}

TEST(RecordTableWords, ClearableTellsAbsentFromNullAndWritesBothBack) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {"{}", shadeOk()},
        {R"({"radius":null})", shadeOk(R"(,"radius":null)")},
        {R"({"radius":4})", shadeOk(R"(,"radius":4)")},
        {R"({"radius":40})", shadeOk(R"(,"radius":10)")},
        {R"({"radius":"wide"})",
         outcome::failure("typeMismatch", R"(["radius"])", "Expected to decode Double but found a string instead.")},
    };
    for (const auto& c : cases) EXPECT_EQ(shade(c.input), c.expected) << c.input;

    const auto absent = json::decode<ShadeRecord>("{}");
    const auto cleared = json::decode<ShadeRecord>(R"({"radius":null})");
    EXPECT_FALSE(absent.radius.has_value());
    ASSERT_TRUE(cleared.radius.has_value());
    EXPECT_FALSE(cleared.radius->has_value());
    EXPECT_FALSE(absent == cleared);
}

TEST(RecordTableWords, TolerantMemberReadsAsNoneWhenItCannotBeRead) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {R"({"extras":[1,2]})", shadeOk(R"(,"extras":[1,2])")},
        {R"({"extras":[]})", shadeOk(R"(,"extras":[])")},
        {R"({"extras":null})", shadeOk()},
        {R"({"extras":[1,2,3]})", shadeOk()},    // past its bound
        {R"({"extras":[1,"two"]})", shadeOk()},  // an item of the wrong kind
        {R"({"extras":{"a":1}})", shadeOk()},
        // The rest of the record is still read strictly.
        {R"({"extras":"x","name":false})",
         outcome::failure("typeMismatch", R"(["name"])", "Expected to decode String but found a boolean instead.")},
    };
    for (const auto& c : cases) EXPECT_EQ(shade(c.input), c.expected) << c.input;
}

std::string words(std::string_view input) { return json::decodeOutcome<WordsRecord>(input); }

TEST(RecordTableWords, FlagIsFalseWhenAbsentOrNullAndWrittenOnlyWhenTrue) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {R"({"kind":"scroll","label":"a"})", outcome::ok(R"({"kind":"scroll","label":"a"})")},
        {R"({"kind":"scroll","pixels":null,"label":"a"})", outcome::ok(R"({"kind":"scroll","label":"a"})")},
        {R"({"kind":"scroll","pixels":false,"label":"a"})", outcome::ok(R"({"kind":"scroll","label":"a"})")},
        {R"({"kind":"scroll","pixels":true,"label":"a"})", outcome::ok(R"({"kind":"scroll","pixels":true,"label":"a"})")},
        {R"({"kind":"scroll","pixels":1,"label":"a"})",
         outcome::failure("typeMismatch", R"(["pixels"])", "Expected to decode Bool but found a number instead.")},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.input), c.expected) << c.input;
}

TEST(RecordTableWords, ConditionalMemberIsReadOnlyWhileTheOtherHoldsItsValue) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {R"({"kind":"press","effect":2,"label":"a"})", outcome::ok(R"({"kind":"press","effect":2,"label":"a"})")},
        {R"({"kind":"press","effect":9,"label":"a"})", outcome::corrupted(R"(["effect"])", "effect must be 1 to 3.")},
        {R"({"kind":"press","label":"a"})",
         outcome::failure("keyNotFound", "[]", R"(No value associated with key \"effect\".)")},
        // Not a press: the member is neither read (a broken one is ignored) nor written.
        {R"({"kind":"scroll","effect":"broken","label":"a"})", outcome::ok(R"({"kind":"scroll","label":"a"})")},
        // The condition is read first, wherever the member stands in the input.
        {R"({"effect":3,"label":"a","kind":"press"})", outcome::ok(R"({"kind":"press","effect":3,"label":"a"})")},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.input), c.expected) << c.input;

    WordsRecord scroll{WordsStep::scroll, 2, false, "a"};
    EXPECT_EQ(json::encode(scroll), R"({"kind":"scroll","label":"a"})");
}

std::string list(std::size_t count, std::string_view last = "") {
    std::string s = R"({"items":[)";
    for (std::size_t i = 0; i < count; ++i) s += std::to_string(i) + ",";
    if (last.empty()) s.pop_back();
    s += last;
    return s + "]}";
}

TEST(RecordTableWords, ItemsPastTheBoundAreCheckedButNotKept) {
    TrackedItem::peak = 0;
    EXPECT_EQ(json::decodeOutcome<TrackedList>(list(2000)), outcome::corrupted(R"(["items"])", "items must have 0 to 4 items."));
    EXPECT_LE(TrackedItem::peak, 6);  // the four kept, the one being read and its copy

    // An invalid item still reports before the count, even far past the bound.
    EXPECT_EQ(json::decodeOutcome<TrackedList>(list(100, R"("x")")),
              outcome::failure("typeMismatch", R"(["items",100])", "Expected to decode Int but found a string instead."));
    EXPECT_EQ(json::decodeOutcome<TrackedList>(list(4)), outcome::ok(R"({"items":[0,1,2,3]})"));
    EXPECT_EQ(TrackedItem::live, 0);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST(RecordTableWords, AbsentDefaultsNullWrittenOptionalsAndMemberChosenUnions) {
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {R"({"answer":{"answer":"yes"}})", outcome::ok(R"({"tags":["none"],"owner":null,"answer":{"answer":"yes"}})")},
        {R"({"tags":[],"owner":"ana","answer":{"step":"scroll"}})",
         outcome::ok(R"({"tags":[],"owner":"ana","answer":{"step":"scroll"}})")},
        {R"({"owner":null,"answer":{"skipped":true}})", outcome::ok(R"({"tags":["none"],"owner":null,"answer":{"skipped":true}})")},
        // Only absence takes the default: null is read by the rule, and a list is not null.
        {R"({"tags":null,"answer":{"answer":""}})",
         outcome::failure("valueNotFound", R"(["tags"])", "Expected Array value but found null instead.")},
        {R"({"tags":["a","b","c","d"],"answer":{"answer":""}})",
         outcome::failure("dataCorrupted", R"(["tags"])", "tags must have 0 to 3 items.")},
        // The first case whose member is present is read strictly, so a second case's member is refused.
        {R"({"answer":{"answer":"x","step":"press"}})",
         outcome::failure("dataCorrupted", R"(["answer","step"])", "Unexpected member step.")},
        {R"({"answer":{}})", outcome::failure("dataCorrupted", R"(["answer"])", "Unknown Answer.")},
        {R"({"answer":{"skipped":false}})",
         outcome::failure("dataCorrupted", R"(["answer","skipped"])", "skipped must be true.")},
    };
    for (const auto& c : cases) EXPECT_EQ(json::decodeOutcome<ReplyRecord>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace qel
