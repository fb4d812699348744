/*
 * Hands out one shared database logger, built on the first call.
 */
#include "PlivonKit/AccurateRip/DatabaseLog.h"

namespace PlivonKit::AccurateRip {

const Logger& databaseLog()
{
    static const Logger logger = Logger::kit("AccurateRip Database");
    return logger;
}

} // namespace PlivonKit::AccurateRip
