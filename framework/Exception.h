#pragma once

#include <exception>
#include <string>

// The framework's own error, raised where an operation cannot go on (for example when
// no temporary file name is left).
class Exception : public std::exception
{
public:
    explicit Exception(const char* message) : text(message ? message : "") {}
    explicit Exception(const std::string& message) : text(message) {}
    const char* what() const noexcept override { return text.c_str(); }

private:
    std::string text;
};
