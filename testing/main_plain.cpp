#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for here, while the database client's threads are idle. At exit
    // the client stops them, and a leak check racing a thread that is just ending has
    // crashed the sanitizer's own tracer; this check also stands in for the one at exit.
    __lsan_do_leak_check();
#endif
    return rc;
}
