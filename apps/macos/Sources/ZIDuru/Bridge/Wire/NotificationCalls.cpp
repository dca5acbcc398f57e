/*
 * Instantiates the notification codecs once; the state and set results each have a Preferences
 * record with its own codec.
 */
#include "Bridge/Wire/NotificationCalls.h"

template struct qel::json::Codec<qel::NotificationsSetParams>;
template struct qel::json::Codec<qel::NotificationsStateResult>;
template struct qel::json::Codec<qel::NotificationsStateResult::Preferences>;
template struct qel::json::Codec<qel::NotificationsSetResult>;
template struct qel::json::Codec<qel::NotificationsSetResult::Preferences>;
