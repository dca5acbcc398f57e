// The codecs of the records in DoctorCheck.h, built once here.
#include "Bridge/Wire/DoctorCheck.h"

namespace qel {

template struct json::Codec<ShellDoctorCheck>;
template struct json::Codec<DecisionRingSummary>;

}  // namespace qel
