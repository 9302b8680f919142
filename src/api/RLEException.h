#pragma once

#include <string>
#include <utility>

#include "api/RLEErrorKind.h"
#include "host/Exception.h"
#include "host/Export.h"

namespace Corvisk {

// A failure of the codec: a Host::Exception whose what() is the codec's text
// ("PATH: MESSAGE"), with the kind, the name of the file (or "") and the bare
// message kept apart, so that callers build their own text from the fields.
class CORVISK_API RLEException : public Host::Exception {
public:
    RLEException(RLEErrorKind kind, std::string name, std::string message, const std::string& text)
        : Host::Exception(text), kind_(kind), name_(std::move(name)), message_(std::move(message)) {}

    RLEErrorKind Kind() const noexcept { return kind_; }
    const std::string& Name() const noexcept { return name_; }
    const std::string& Message() const noexcept { return message_; }

private:
    RLEErrorKind kind_;
    std::string name_;
    std::string message_;
};

}  // namespace Corvisk
