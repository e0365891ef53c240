// The paths of the jobs a folder or the command line's paths stand for.
#pragma once

#include "ContainerJob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZandorvikTest {

// The paths of Jobs, each of which is expected to have no failure.
inline std::vector<std::string> JobPaths(const std::vector<Zandorvik::TContainerJob>& Jobs)
{
    std::vector<std::string> Found;
    for (const Zandorvik::TContainerJob& Job : Jobs) {
        EXPECT_EQ(Job.Failure, "") << Job.Path;
        Found.push_back(Job.Path);
    }
    return Found;
}

} // namespace ZandorvikTest
