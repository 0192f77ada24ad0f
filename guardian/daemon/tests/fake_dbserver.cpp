// Stand-in for the database server program: sleeps until SIGTERM, then ends with 0.
#include <csignal>
#include <unistd.h>

static volatile sig_atomic_t stopRequested = 0;
static void onTerm(int)
{
    stopRequested = 1;
}

int main()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = onTerm;
    sigaction(SIGTERM, &sa, nullptr);
    while (!stopRequested)
        pause();
    return 0;
}
