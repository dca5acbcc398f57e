/*
 * Pins the exact JSON text a reply is encoded to, and checks that a notice decodes the same with
 * its options missing or empty. Whole strings are compared, so member order and the single member
 * inside "answer" count as much as the values do.
 */
#include <gtest/gtest.h>

#include "Notifications/TaskNotice.h"

namespace qel {
namespace {

// A backslash in a raw string stands for itself, so the "late" case shows that quotes inside the
// text come out escaped.
TEST(ConfirmReply, WritesOneAnswerMember) {
    using D = ConfirmReply::Decision;
    struct Case {
        ConfirmReply reply;
        std::string json;
    } cases[] = {
        {{"r7", 3, ConfirmReply::Text{""}}, R"({"requestId":"r7","revision":3,"answer":{"answer":""}})"},
        {{"r7", 3, ConfirmReply::Text{"Friday \"late\""}},
         R"({"requestId":"r7","revision":3,"answer":{"answer":"Friday \"late\""}})"},
        {{"r7", 1, D::declined}, R"({"requestId":"r7","revision":1,"answer":{"decision":"declined"}})"},
        {{"r7", 1, D::once}, R"({"requestId":"r7","revision":1,"answer":{"decision":"once"}})"},
        {{"r7", 1, D::session}, R"({"requestId":"r7","revision":1,"answer":{"decision":"session"}})"},
        {{"r7", 2, ConfirmReply::Skipped{}}, R"({"requestId":"r7","revision":2,"answer":{"skipped":true}})"},
        // Written as held, without checks.
        {{"", -5, ConfirmReply::Skipped{}}, R"({"requestId":"","revision":-5,"answer":{"skipped":true}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::encode(c.reply), c.json);
}

TEST(TaskNotice, AbsentAndEmptyOptionsDecodeAlike) {
    const auto absent = json::decode<TaskNotice>(R"({"id":"n","kind":"completed","taskId":"t","taskTitle":"","createdAt":""})");
    const auto empty =
        json::decode<TaskNotice>(R"({"id":"n","kind":"completed","taskId":"t","taskTitle":"","options":[],"createdAt":""})");
    EXPECT_TRUE(absent.options.empty());
    // A missing list has to become an empty one, not a decoding error, and no other compared field
    // may differ either.
    EXPECT_EQ(absent, empty);
}

}  // namespace
}  // namespace qel
