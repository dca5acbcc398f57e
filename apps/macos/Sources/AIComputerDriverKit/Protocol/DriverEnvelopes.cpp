/*
 * Emits the explicit instantiations that the header declares extern, so including files link to
 * these instead of generating their own; a declaration without its partner here fails to link.
 */
#include "Protocol/DriverEnvelopes.h"

namespace qel::DriverCoding {

template std::string encode<DriverRequestFrame>(const DriverRequestFrame&);
template std::string encode<DriverOutgoing>(const DriverOutgoing&);
template DriverRequestFrame decode<DriverRequestFrame>(std::string_view);
template DriverOutgoing decode<DriverOutgoing>(std::string_view);
template void write<DriverRequestFrame>(const DriverRequestFrame&, json::Writer&);
template void write<DriverOutgoing>(const DriverOutgoing&, json::Writer&);

}  // namespace qel::DriverCoding
