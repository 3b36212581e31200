// The register as start-up builds it.
#pragma once

#include "shell/app.h"

namespace balanz::regscreen {

/* Every entry listed and counted, the last one selected, the Register screen drawn with the
 * balance. */
void StartRegister(App& app);

/* Brings the register up to date with the data file when another program changed it: the file is
 * read again, its entries listed under the same filters, marks kept for the entries still there
 * (new ones count in the balance), the selection kept where it can be, the balance recomputed. */
void FollowDataFile(App& app);
/* The same from the records in memory, whether or not they changed. */
void RebuildRegister(App& app);

}  // namespace balanz::regscreen
