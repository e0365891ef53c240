/*
 * The child leaves by _exit, skipping the test's exit handlers; the parent waits for it.
 */
#include "ForkedChild.h"

#include <sys/wait.h>
#include <unistd.h>

namespace ZandorvikTest {

int InChild(const std::function<int()>& Child)
{
    const pid_t Pid = ::fork();
    if (Pid == 0)
        ::_exit(Child());
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return Status;
}

} // namespace ZandorvikTest
