#pragma once
// A renegotiation list as the application server sends it: the ten fields of
// the history screen's list, with texts of realistic length.
#include <cstddef>
#include <vector>

#include "db/Packet.h"

namespace benchpacket {

std::vector<db::FieldDef> RenegotiationFields();
rtl::Bytes MakeRenegotiationPacket(std::size_t rows);

}  // namespace benchpacket
