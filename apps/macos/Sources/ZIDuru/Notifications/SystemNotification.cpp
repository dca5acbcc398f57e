/*
 * Turns automation and task notices into the title, body, category and grouping of a notification.
 * Each from overload picks its texts by the notice's kind, then hands everything to the
 * constructor, which decides whether the answer options are kept. The previews switch governs how
 * much of the notice's own content gets through: without it, summaries, preview texts, requests
 * and options are left out and the localized texts stand alone. The category identifier and option
 * titles are derived afterwards from the stored fields.
 */
#include "Notifications/SystemNotification.h"

#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

using localization::ShellStringKey;

namespace {

// Trimmed text that still holds something, or none.
std::optional<std::string> shown(const std::optional<std::string>& text, bool previews) {
    // Previews switched off, missing text and blank text all end as none, so callers need a single
    // test to choose their fallback.
    if (!previews || !text) return std::nullopt;
    auto trimmed = text::trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

SystemNotification::SystemNotification(std::string identifier, std::string title, std::string body,
                                       std::string threadIdentifier, Category category,
                                       std::optional<std::string> taskId, std::optional<TaskNotice::Request> request,
                                       std::vector<std::string> options, double relevance, bool sound)
    : identifier(std::move(identifier)), title(std::move(title)), body(std::move(body)),
      threadIdentifier(std::move(threadIdentifier)), category(category), taskId(std::move(taskId)),
      request(std::move(request)), relevance(relevance), sound(sound) {
    // Options survive only with the taskNeedsInput category and a request, a rule
    // categoryIdentifier relies on. The members are tested because the request parameter has
    // already been moved from.
    if (this->category == Category::taskNeedsInput && this->request) this->options = std::move(options);
}

bool operator==(const SystemNotification& a, const SystemNotification& b) {
    // Compared field by field, so a field added to the type takes part in equality only once it is
    // listed here.
    return a.identifier == b.identifier && a.title == b.title && a.body == b.body &&
           a.threadIdentifier == b.threadIdentifier && a.category == b.category && a.taskId == b.taskId &&
           a.request == b.request && a.options == b.options && a.relevance == b.relevance && a.sound == b.sound;
}

// The summary replaces the standard body for delivered and failed, follows it on a new line for
// needsAttention, and is not used for paused. The automation's name appears in the title for every
// kind.
SystemNotification SystemNotification::from(const AutomationNotice& n, const localization::ShellText& text,
                                            bool previews, bool sound) {
    const auto summary = shown(n.summary, previews);
    std::string title;
    std::string body;
    switch (n.kind) {
        case AutomationNotice::Kind::delivered:
            title = n.automationName;
            body = summary ? *summary : text(ShellStringKey::automationNoticeDeliveredBody);
            break;
        case AutomationNotice::Kind::needsAttention: {
            title = text(ShellStringKey::automationNoticeAttentionTitle, n.automationName);
            // A missing count reads as 0 and gives the general text; 1 has its own wording, and 3
            // takes the plural text with the number filled in.
            const std::int64_t declined = n.declined.value_or(0);
            if (declined == 0) {
                body = text(ShellStringKey::automationNoticeAttentionBody);
            } else if (declined == 1) {
                body = text(ShellStringKey::automationNoticeDeclinedOne);
            } else {
                body = text(ShellStringKey::automationNoticeDeclinedOther, declined);
            }
            if (summary) body += "\n" + *summary;
            break;
        }
        case AutomationNotice::Kind::failed:
            title = text(ShellStringKey::automationNoticeFailedTitle, n.automationName);
            body = summary ? *summary : text(ShellStringKey::automationNoticeFailedBody);
            break;
        case AutomationNotice::Kind::paused:
            title = text(ShellStringKey::automationNoticePausedTitle, n.automationName);
            body = text(ShellStringKey::automationNoticePausedBody);
            break;
    }
    // The notice's own id is the identifier, while the automation's id is the thread, so several
    // notices of one automation stay separate but share a thread.
    return SystemNotification(n.id, std::move(title), std::move(body), n.automationId, Category::automation, n.taskId,
                              std::nullopt, {}, 0.6, sound);
}

std::optional<SystemNotification> SystemNotification::from(const TaskNotice& n, const localization::ShellText& text,
                                                           bool previews, bool sound) {
    std::string title = text::trimmingWhitespaceAndNewlines(n.taskTitle);
    if (title.empty()) title = text(ShellStringKey::taskNoticeFallbackTitle);
    const auto preview = shown(n.preview, previews);
    // With previews off, even a notice that carries a request falls back to the plain task
    // category, and the request is then dropped below.
    const bool answerable = previews && n.request.has_value();
    // The empty key is only a placeholder: each kind that gets past the switch sets its own, and
    // resolved returns before it is read.
    ShellStringKey bodyKey{};
    Category category = Category::task;
    double relevance = 0;
    switch (n.kind) {
        case TaskNotice::Kind::needsInput:
            bodyKey = ShellStringKey::taskNoticeNeedsInputBody;
            category = answerable ? Category::taskNeedsInput : Category::task;
            relevance = 1.0;
            break;
        case TaskNotice::Kind::needsConfirmation:
            bodyKey = ShellStringKey::taskNoticeNeedsConfirmationBody;
            category = answerable ? Category::taskNeedsConfirmation : Category::task;
            relevance = 1.0;
            break;
        case TaskNotice::Kind::completed:
            bodyKey = ShellStringKey::taskNoticeCompletedBody;
            relevance = 0.5;
            break;
        case TaskNotice::Kind::failed:
            bodyKey = ShellStringKey::taskNoticeFailedBody;
            relevance = 0.8;
            break;
        case TaskNotice::Kind::resolved: return std::nullopt;
    }
    std::string body;
    // For needsInput the preview takes the place of the standard sentence; for the other kinds the
    // sentence stays first and the preview goes on the next line.
    if (n.kind == TaskNotice::Kind::needsInput) {
        body = preview ? *preview : text(bodyKey);
    } else {
        body = text(bodyKey);
        if (preview) body += "\n" + *preview;
    }
    std::optional<TaskNotice::Request> request;
    // The request travels only with a category that can answer it, so a completed or failed notice
    // never carries one.
    if (category == Category::taskNeedsInput || category == Category::taskNeedsConfirmation) request = n.request;
    std::vector<std::string> options;
    if (previews) {
        for (const auto& o : n.options) {
            // Blank options are skipped, but the others are passed on untrimmed, exactly as the
            // notice gave them. They are collected for every kind; the constructor discards them
            // where they don't apply.
            if (!text::trimmingWhitespaceAndNewlines(o).empty()) options.push_back(o);
        }
    }
    // The identifier comes from the task, not from the notice, so all notices of one task share
    // it.
    return SystemNotification(taskIdentifier(n.taskId), std::move(title), std::move(body), n.taskId, category, n.taskId,
                              std::move(request), std::move(options), relevance, sound);
}

std::string SystemNotification::categoryIdentifier() const {
    // Options differ from request to request, so the identifier names the request and its
    // revision: id "r7" at revision 2 gives "task.needsInput.r7.2". Without options the category's
    // fixed raw value is enough.
    if (!options.empty() && request) {
        return "task.needsInput." + request->id + "." + std::to_string(request->revision);
    }
    return std::string(rawValue(category));
}

std::string SystemNotification::taskIdentifier(std::string_view taskId) { return "task." + std::string(taskId); }

std::string SystemNotification::optionTitle(std::string_view option) {
    const std::string joined = text::collapsingWhiteSpace(option);
    // Length is counted in graphemes, so a combined character is never cut apart. A title of
    // exactly maxOptionTitle stays whole; a longer one keeps one grapheme less to make room for
    // the ellipsis, and trimming after the cut avoids a space in front of it.
    if (text::graphemeCount(joined) <= maxOptionTitle) return joined;
    return text::trimmingSpacesAndTabs(text::clipGraphemes(joined, maxOptionTitle - 1)) + "…";
}

}  // namespace qel
