/*
 * Compiles the codecs of the notification calls; each of the two results has its own Preferences
 * type to instantiate.
 */
#include "Bridge/Generated/NotificationCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::NotificationsSetParams);
QEL_RECORD_CODEC_INSTANCE(qel::NotificationsStateResult);
QEL_RECORD_CODEC_INSTANCE(qel::NotificationsStateResult::Preferences);
QEL_RECORD_CODEC_INSTANCE(qel::NotificationsSetResult);
QEL_RECORD_CODEC_INSTANCE(qel::NotificationsSetResult::Preferences);
