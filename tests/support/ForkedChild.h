// A piece of a test run in a forked copy of the test, so that it may crash,
// be interrupted or end the process without ending the test. POSIX only.
#pragma once

#include <functional>

namespace ZandorvikTest {

// Runs Child in a process of its own, which exits with what Child returns,
// and returns how it ended, as waitpid gives it.
int InChild(const std::function<int()>& Child);

} // namespace ZandorvikTest
