/*
 * Checks how task and automation notices become the title, body, category and identifiers of a
 * system notification. Fake texts return their own key in brackets, so an expected string shows
 * which text was chosen and what was formatted into it. Task notices may give no notification,
 * while automation notices give one directly. The last tests cover the shortening of option titles
 * and the rule for when options are kept.
 */
#include <gtest/gtest.h>

#include "Notifications/SystemNotification.h"

namespace qel {
namespace {

using Category = SystemNotification::Category;

// Every key answers "[key]" and formats its arguments after it: "[key %@]" and "[key %ld]".
localization::ShellText texts() {
    return localization::ShellText(localization::ShellLanguage::english, [](localization::ShellStringKey key) {
        const std::string k(rawValue(key));
        // The declined count is the one integer argument, so two declined reads
        // "[automation.notice.attention.declined.other 2]".
        if (key == localization::ShellStringKey::automationNoticeDeclinedOther) return "[" + k + " %ld]";
        // Automation titles take the automation's name. Keys without a placeholder come back
        // plain, so an argument passed to them would not show.
        if (k.ends_with(".title") && k.starts_with("automation.")) return "[" + k + " %@]";
        return "[" + k + "]";
    });
}

TaskNotice task(TaskNotice::Kind kind) {
    TaskNotice n;
    n.id = "n1";
    n.kind = kind;
    n.taskId = "t9";
    // The blanks around the title are there to show that it is trimmed to "Plan trip".
    n.taskTitle = "  Plan trip ";
    return n;
}

struct Expect {
    std::string title;
    std::string body;
    Category category;
    bool request;
    std::vector<std::string> options;
    std::string categoryIdentifier;
    double relevance;
};

void check(const std::optional<SystemNotification>& got, const Expect& e, const char* name) {
    // Ends the helper before an empty optional would be dereferenced below.
    ASSERT_TRUE(got) << name;
    // Built from the task id and not from the notice id "n1", so different notices of one task
    // share an identifier.
    EXPECT_EQ(got->identifier, "task.t9") << name;
    EXPECT_EQ(got->threadIdentifier, "t9") << name;
    EXPECT_EQ(got->taskId, "t9") << name;
    EXPECT_EQ(got->title, e.title) << name;
    EXPECT_EQ(got->body, e.body) << name;
    EXPECT_EQ(got->category, e.category) << name;
    EXPECT_EQ(got->request.has_value(), e.request) << name;
    EXPECT_EQ(got->options, e.options) << name;
    EXPECT_EQ(got->categoryIdentifier(), e.categoryIdentifier) << name;
    EXPECT_EQ(got->relevance, e.relevance) << name;
}

TEST(SystemNotification, FromTaskNotices) {
    using K = TaskNotice::Kind;
    auto withRequest = [](TaskNotice n) {
        n.request = TaskNotice::Request{"r7", 3};
        // One blank, one plain and one padded option: the blank is dropped, while " No " keeps its
        // blanks.
        n.options = {"  ", "Yes", " No "};
        n.preview = "  Which dates? ";
        return n;
    };
    auto titled = [](TaskNotice n, std::string title) {
        n.taskTitle = std::move(title);
        return n;
    };
    auto previewed = [](TaskNotice n, std::string preview) {
        n.preview = std::move(preview);
        return n;
    };
    // With nothing but blank options the request can still be answered, but the category
    // identifier loses its request part.
    auto unusable = [](TaskNotice n) {
        n.options = {" ", "\n"};
        return n;
    };
    // For needsInput the preview replaces the standard body; for confirmation and completed it
    // goes on a line below it. Turning previews off also takes away the request and its options,
    // which leaves the plain task category. With usable options the category identifier carries
    // request and revision, as in "task.needsInput.r7.3" for request r7 at revision 3.
    struct Case {
        const char* name;
        TaskNotice notice;
        bool previews;
        Expect expected;
    } cases[] = {
        {"input without previews", withRequest(task(K::needsInput)), false,
         {"Plan trip", "[task.notice.needsInput.body]", Category::task, false, {}, "task", 1.0}},
        {"input with previews, a request and options", withRequest(task(K::needsInput)), true,
         {"Plan trip", "Which dates?", Category::taskNeedsInput, true, {"Yes", " No "}, "task.needsInput.r7.3", 1.0}},
        {"input with previews and no request", task(K::needsInput), true,
         {"Plan trip", "[task.notice.needsInput.body]", Category::task, false, {}, "task", 1.0}},
        {"input with a request but no usable option", unusable(withRequest(task(K::needsInput))), true,
         {"Plan trip", "Which dates?", Category::taskNeedsInput, true, {}, "task.needsInput", 1.0}},
        {"confirmation with a request", withRequest(task(K::needsConfirmation)), true,
         {"Plan trip", "[task.notice.needsConfirmation.body]\nWhich dates?", Category::taskNeedsConfirmation, true, {},
          "task.needsConfirmation", 1.0}},
        {"a blank title falls back", titled(task(K::failed), "   "), true,
         {"[task.notice.fallbackTitle]", "[task.notice.failed.body]", Category::task, false, {}, "task", 0.8}},
        {"completed with a preview", previewed(task(K::completed), " done "), true,
         {"Plan trip", "[task.notice.completed.body]\ndone", Category::task, false, {}, "task", 0.5}},
        {"completed without previews", previewed(task(K::completed), " done "), false,
         {"Plan trip", "[task.notice.completed.body]", Category::task, false, {}, "task", 0.5}},
    };
    for (const auto& c : cases) check(SystemNotification::from(c.notice, texts(), c.previews, true), c.expected, c.name);
    // A resolved notice has nothing to show, so the result is empty even with previews on.
    EXPECT_EQ(SystemNotification::from(task(K::resolved), texts(), true, true), std::nullopt);
}

TEST(SystemNotification, FromAutomationNotices) {
    using K = AutomationNotice::Kind;
    auto notice = [](K kind, std::optional<std::string> summary, std::optional<std::int64_t> declined) {
        // The padded name is expected back unchanged in the titles below, unlike a task title,
        // which is trimmed.
        return AutomationNotice{"a1", kind, "auto-1", " Daily digest ", "t3", std::move(summary), declined, ""};
    };
    // A non-blank summary replaces the body when delivered or failed, follows on a new line for
    // attention, and is ignored when paused. A declined count of 0 reads like none, 1 has a text
    // of its own, and 2 uses the text with the number.
    struct Case {
        const char* name;
        AutomationNotice notice;
        bool previews;
        std::string title;
        std::string body;
    } cases[] = {
        {"delivered with a summary", notice(K::delivered, " 3 new items ", std::nullopt), true, " Daily digest ", "3 new items"},
        {"delivered without previews", notice(K::delivered, "3 new items", std::nullopt), false, " Daily digest ",
         "[automation.notice.delivered.body]"},
        {"delivered with a blank summary", notice(K::delivered, " \n", std::nullopt), true, " Daily digest ",
         "[automation.notice.delivered.body]"},
        {"attention, nothing declined", notice(K::needsAttention, std::nullopt, std::nullopt), true,
         "[automation.notice.attention.title  Daily digest ]", "[automation.notice.attention.body]"},
        {"attention, zero declined with a summary", notice(K::needsAttention, "why", 0), true,
         "[automation.notice.attention.title  Daily digest ]", "[automation.notice.attention.body]\nwhy"},
        {"attention, one declined", notice(K::needsAttention, std::nullopt, 1), true,
         "[automation.notice.attention.title  Daily digest ]", "[automation.notice.attention.declined.one]"},
        {"attention, two declined", notice(K::needsAttention, std::nullopt, 2), false,
         "[automation.notice.attention.title  Daily digest ]", "[automation.notice.attention.declined.other 2]"},
        {"failed with a summary", notice(K::failed, "timeout", std::nullopt), true,
         "[automation.notice.failed.title  Daily digest ]", "timeout"},
        {"failed without one", notice(K::failed, std::nullopt, std::nullopt), true,
         "[automation.notice.failed.title  Daily digest ]", "[automation.notice.failed.body]"},
        {"paused never shows the summary", notice(K::paused, "why", std::nullopt), true,
         "[automation.notice.paused.title  Daily digest ]", "[automation.notice.paused.body]"},
    };
    for (const auto& c : cases) {
        const auto n = SystemNotification::from(c.notice, texts(), c.previews, false);
        EXPECT_EQ(n.title, c.title) << c.name;
        EXPECT_EQ(n.body, c.body) << c.name;
        // Here the notice's own id is the identifier, so two notices of one automation stay
        // distinct; the automation id is what groups them in a thread.
        EXPECT_EQ(n.identifier, "a1") << c.name;
        EXPECT_EQ(n.threadIdentifier, "auto-1") << c.name;
        EXPECT_EQ(n.category, Category::automation) << c.name;
        EXPECT_EQ(n.taskId, "t3") << c.name;
        EXPECT_EQ(n.relevance, 0.6) << c.name;
        EXPECT_FALSE(n.sound) << c.name;
        EXPECT_EQ(n.categoryIdentifier(), "automation") << c.name;
    }
}

TEST(SystemNotification, OptionTitles) {
    const std::string forty(40, 'x');
    // Runs of white space become one blank, and the limit is 40 graphemes with the ellipsis
    // counted. Forty stay as they are; 41 are cut to 39 plus the ellipsis. Counting graphemes
    // keeps a thumb and its skin tone together: 39 letters and one such emoji make 40 and fit,
    // while a second emoji makes 41 and both give way to the ellipsis.
    struct Case {
        std::string option;
        std::string title;
    } cases[] = {
        {"  one \n two   three ", "one two three"},
        {forty, forty},
        {forty + "y", std::string(39, 'x') + "…"},
        {std::string(38, 'x') + " yyy", std::string(38, 'x') + "…"},  // the cut ends in a blank, trimmed
        {std::string(39, 'x') + "👍🏽👍🏽", std::string(39, 'x') + "…"},
        {std::string(39, 'x') + "👍🏽", std::string(39, 'x') + "👍🏽"},  // one grapheme, several scalars
        {" \n ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemNotification::optionTitle(c.option), c.title) << c.option;
}

// The constructor itself drops options that could not be answered: all three survive only when the
// category is taskNeedsInput and a request is present. Either condition alone leaves none.
TEST(SystemNotification, MemberwiseKeepsOptionsOnlyForAnswerableInput) {
    const TaskNotice::Request r{"r1", 1};
    struct Case {
        Category category;
        std::optional<TaskNotice::Request> request;
        std::size_t kept;
    } cases[] = {{Category::task, r, 0}, {Category::taskNeedsInput, std::nullopt, 0}, {Category::taskNeedsInput, r, 3},
                 {Category::taskNeedsConfirmation, r, 0}};
    for (const auto& c : cases) {
        SystemNotification n("i", "t", "b", "th", c.category, std::nullopt, c.request, {"a", "b", "c"}, 1.0, true);
        EXPECT_EQ(n.options.size(), c.kept) << rawValue(c.category);
    }
}

}  // namespace
}  // namespace qel
