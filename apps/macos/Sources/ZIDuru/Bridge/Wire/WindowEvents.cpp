/*
 * Instantiates the codecs of the window, appearance and shortcut events once, matching the extern
 * declarations in the header one for one.
 */
#include "Bridge/Wire/WindowEvents.h"

template struct qel::json::Codec<qel::WindowActiveEvent>;
template struct qel::json::Codec<qel::WindowVisibilityEvent>;
template struct qel::json::Codec<qel::AccessibilityReduceTransparencyEvent>;
template struct qel::json::Codec<qel::AppearanceSystemEvent>;
template struct qel::json::Codec<qel::ShortcutCommandEvent>;
template struct qel::json::Codec<qel::ShortcutCommandEvent::Target>;
template struct qel::json::Codec<qel::ShortcutScreenshotEvent>;
