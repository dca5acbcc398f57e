/*
 * Holds the single explicit instantiation of the reply's JSON codec.
 */
#include "Computer/Browser/BrowserWorkerReply.h"

namespace qel {

template struct json::Codec<BrowserWorkerReply>;

}  // namespace qel
