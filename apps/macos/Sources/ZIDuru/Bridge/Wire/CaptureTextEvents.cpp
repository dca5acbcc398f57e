/*
 * Instantiates the codecs of both events and their nested records. Paragraph and Bounds appear
 * twice because the run and the action use different tags, which makes them separate types.
 */
#include "Bridge/Wire/CaptureTextEvents.h"

template struct qel::json::Codec<qel::CaptureTextRunEvent>;
template struct qel::json::Codec<qel::CaptureTextRunEvent::Paragraph>;
template struct qel::json::Codec<qel::CaptureTextRunEvent::Paragraph::Bounds>;
template struct qel::json::Codec<qel::CaptureTextActionEvent>;
template struct qel::json::Codec<qel::CaptureTextActionEvent::Adjust>;
template struct qel::json::Codec<qel::CaptureTextActionEvent::Reading>;
template struct qel::json::Codec<qel::CaptureTextActionEvent::Reading::Paragraph>;
template struct qel::json::Codec<qel::CaptureTextActionEvent::Reading::Paragraph::Bounds>;
