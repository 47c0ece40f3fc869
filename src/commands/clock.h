#pragma once
#include "platform/timestamp.h"

namespace quarrow::commands {

// Where a command body takes the time from (an import's acceptance, a history event, a
// finalisation), so that a test build can stop it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual platform::Timestamp now() const = 0;
};

// The system clock.
class SystemClock final : public Clock {
public:
    platform::Timestamp now() const override { return platform::Timestamp::now(); }
};

}  // namespace quarrow::commands
