/*
 * Gives each kind of RealtimeKit failure its readable text, with the detail it carries set into
 * it, and the name of its case, both chosen by a switch on the kind.
 */
#include "PlivonKit/Audio/RealtimeKitError.h"

namespace PlivonKit {

std::optional<std::string> RealtimeKitError::errorDescription() const
{
    switch (kind_) {
    case Kind::noBus: return "no system bus (" + detail_ + ")";
    case Kind::noService: return "no RealtimeKit on the system bus (" + detail_ + ")";
    case Kind::noAnswer: return "no answer from " + detail_;
    case Kind::refused: return "RealtimeKit refused (" + detail_ + ")";
    case Kind::badReply: return "RealtimeKit answered nonsense (" + detail_ + ")";
    }
    // Reached only for a value outside the five kinds, since each case above returns.
    return std::nullopt;
}

std::string RealtimeKitError::typeName() const
{
    switch (kind_) {
    case Kind::noBus: return "RealtimeKitError.noBus";
    case Kind::noService: return "RealtimeKitError.noService";
    case Kind::noAnswer: return "RealtimeKitError.noAnswer";
    case Kind::refused: return "RealtimeKitError.refused";
    case Kind::badReply: return "RealtimeKitError.badReply";
    }
    return "RealtimeKitError";
}

} // namespace PlivonKit
