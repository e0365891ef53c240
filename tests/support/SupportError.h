// What the support raises when a test's own setup or reading goes wrong: a
// fixture file that cannot be written, a .tbl that is not one. A test that
// meets it fails with its text.
#pragma once

#include <stdexcept>
#include <string>

namespace ZandorvikTest {

class ESupportError : public std::runtime_error {
public:
    explicit ESupportError(const std::string& What) : std::runtime_error(What) {}
};

} // namespace ZandorvikTest
