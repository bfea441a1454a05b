#pragma once

#include <stdexcept>

// A result of the engine library that does not have the shape the application reads: a missing key,
// a value of another type, a number with a fraction where an integer belongs, text that is not
// UTF-8. The engine never writes such a thing, so nobody catches it on purpose.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
