// The box that ends a click's rebuilds of several containers when not all
// of them succeeded.
#pragma once

#include "RebuildWorker.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Zandorvik {

// How many failed containers the box names; the rest it counts.
constexpr std::size_t FailuresNamed = 10;

// One line for each container that did not succeed, in order: its file name
// and the text its own box would have shown; past the first FailuresNamed,
// "and N more" in their place. After an empty line, how many of them all
// succeeded.
std::string BatchFailureText(const std::vector<TRebuildResult>& Results);

} // namespace Zandorvik
