#pragma once

#include <exception>
#include <string>

namespace kNet
{
// Raised by the bit-stream reader when a stream ends before the value it reads.
class NetException : public std::exception
{
public:
    explicit NetException(const char* message) : text(message) {}
    const char* what() const noexcept override { return text.c_str(); }

private:
    std::string text;
};
} // namespace kNet
