// What stops the benchmark itself: a file it cannot make, a child it cannot
// start, a table that is not the one generated.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ZandorvikBench {

class EBenchError : public std::runtime_error {
public:
    explicit EBenchError(const std::string& What) : std::runtime_error(What) {}
};

// EBenchError for What with the system's text for errno.
[[noreturn]] inline void ThrowSystemError(const std::string& What)
{
    throw EBenchError(What + ": " + std::strerror(errno));
}

} // namespace ZandorvikBench
