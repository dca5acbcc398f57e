#pragma once
// The platform-neutral content of the system notification posted for one notice: identifier, title and
// body in the person's language, thread, category, the task and the request a reply answers, reply
// options, relevance and sound. Previews off hides every text of the notice and every reply option.

#include <optional>
#include <string>
#include <vector>

#include "Automations/AutomationNotice.h"
#include "Localization/ShellText.h"
#include "Notifications/TaskNotice.h"

namespace qel {

struct SystemNotification {
    enum class Category { automation, task, taskNeedsInput, taskNeedsConfirmation };
    static constexpr std::size_t maxOptionTitle = 40;  // user-perceived characters

    std::string identifier;
    std::string title;
    std::string body;  // lines separated by a line feed
    std::string threadIdentifier;
    Category category = Category::task;
    std::optional<std::string> taskId;
    std::optional<TaskNotice::Request> request;
    std::vector<std::string> options;  // only for taskNeedsInput with a request
    double relevance = 0;
    bool sound = false;

    // Memberwise; the options are kept only for taskNeedsInput with a request.
    SystemNotification(std::string identifier, std::string title, std::string body, std::string threadIdentifier,
                       Category category, std::optional<std::string> taskId, std::optional<TaskNotice::Request> request,
                       std::vector<std::string> options, double relevance, bool sound);

    static SystemNotification from(const AutomationNotice& notice, const localization::ShellText& text, bool previews,
                                   bool sound);
    // None for a resolved notice.
    static std::optional<SystemNotification> from(const TaskNotice& notice, const localization::ShellText& text,
                                                  bool previews, bool sound);

    // "task.needsInput.<request id>.<revision>" when there are options and a request, else the category.
    std::string categoryIdentifier() const;
    static std::string taskIdentifier(std::string_view taskId);
    // White space runs folded to single blanks; over 40 characters: the first 39, trimmed, and "…".
    static std::string optionTitle(std::string_view option);

    friend bool operator==(const SystemNotification& a, const SystemNotification& b);
};

}  // namespace qel

template <>
struct qel::RawValues<qel::SystemNotification::Category> {
    using E = qel::SystemNotification::Category;
    static constexpr std::string_view name = "Category";
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::automation, "automation"},
                                                                 {E::task, "task"},
                                                                 {E::taskNeedsInput, "task.needsInput"},
                                                                 {E::taskNeedsConfirmation, "task.needsConfirmation"}});
};
