// The start-up step of every program: its texts come only from the packed table built into it.
#include "frame/LoadTextTable.h"
#include "frame/PackedTextTable.h"
#include "frame/TextTable.h"

namespace adpcm {

void LoadTextTable() { LoadTextTable(PackedTextTable); }

}  // namespace adpcm
