// Stand-in for a server program: sleeps until SIGTERM and then ends with 0.
//   --ignore-term   ignores SIGTERM (only SIGKILL ends it)
//   --exit N        ends at once with exit code N
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static volatile sig_atomic_t stopRequested = 0;
static void onTerm(int)
{
    stopRequested = 1;
}

int main(int argc, char** argv)
{
    bool ignoreTerm = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0)
            ignoreTerm = true;
        else if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc)
            return std::atoi(argv[i + 1]);
    }
    struct sigaction sa
    {
    };
    sa.sa_handler = ignoreTerm ? SIG_IGN : onTerm;
    sigaction(SIGTERM, &sa, nullptr);
    while (!stopRequested)
        pause();
    return 0;
}
