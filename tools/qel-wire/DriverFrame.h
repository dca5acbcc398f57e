#pragma once

namespace qelwire {

// qel-wire driver-frame request|outgoing: one length-prefixed frame on stdin -> one outcome line.
int runDriverFrame(int argc, char** argv);

}  // namespace qelwire
