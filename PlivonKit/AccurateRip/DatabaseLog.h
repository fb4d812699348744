#pragma once
// The log channel of the database fetch and the dBAR parser.

#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit::AccurateRip {

/// The "AccurateRip Database" logger, made once on first use (safe under concurrent first use).
const Logger& databaseLog();

} // namespace PlivonKit::AccurateRip
