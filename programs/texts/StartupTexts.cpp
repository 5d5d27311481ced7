// The start-up step of every program: its texts come only from the packed table built into it.
#include "texts/LoadTextTable.h"
#include "texts/PackedTextTable.h"
#include "texts/TextTable.h"

namespace adpcm {

void LoadTextTable() { LoadTextTable(PackedTextTable); }

}  // namespace adpcm
