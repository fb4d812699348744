#pragma once
// Why the desktop's real-time service (RealtimeKit) did not raise a thread.
//   noBus      the system bus could not be reached (no socket, refused, closed); carries libdbus's text
//   noService  the bus answers but has no RealtimeKit, nor a way to start one
//   noAnswer   the bus or the service did not answer in time; carries what was waited for
//   refused    the service answered with an error (not allowed, too many requests, no real-time priority to give);
//              carries the error's name and text
//   badReply   the service answered something that is not what it promises (a property of the wrong type, a
//              priority or a time limit out of range); carries what was wrong
// The first three mean the service is not there to ask: a later request would meet the same.

#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class RealtimeKitError final : public LocalizedError {
public:
    enum class Kind { noBus, noService, noAnswer, refused, badReply };

    static RealtimeKitError noBus(std::string text) { return {Kind::noBus, std::move(text)}; }
    static RealtimeKitError noService(std::string text) { return {Kind::noService, std::move(text)}; }
    static RealtimeKitError noAnswer(std::string text) { return {Kind::noAnswer, std::move(text)}; }
    static RealtimeKitError refused(std::string text) { return {Kind::refused, std::move(text)}; }
    static RealtimeKitError badReply(std::string text) { return {Kind::badReply, std::move(text)}; }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    /// Whether the service is not there to ask (noBus, noService, noAnswer), rather than answering this request.
    bool meansUnreachable() const
    {
        return kind_ == Kind::noBus || kind_ == Kind::noService || kind_ == Kind::noAnswer;
    }

    std::optional<std::string> errorDescription() const override;
    std::string typeName() const override;

private:
    RealtimeKitError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

} // namespace PlivonKit
