// The start-up step of every program: its texts come only from the packed table built into it.
#include "common/LoadTextTable.h"
#include "common/PackedTextTable.h"
#include "common/TextTable.h"

void LoadTextTable() { LoadTextTable(PackedTextTable); }
