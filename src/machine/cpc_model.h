// The models of the range that the machine is built as.
#pragma once

// The 464 and the 664 have 64 KiB and no banking of their own; the 464 has no disc
// controller unless a DDI-1 is plugged in.
enum class CpcModel { cpc464, cpc664, cpc6128 };
