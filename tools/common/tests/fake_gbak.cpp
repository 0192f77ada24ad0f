// Stand-in for the database backup utility. FAKE_GBAK_MODE chooses what it does:
//   ok      writes the last argument as a file that grows for a while, prints nothing, exit 0
//   fail    prints two error lines, exit 1
//   silent  prints nothing, exit 3
//   crash   ends by a signal
//   fds     writes what its descriptors from 3 up name into the record ("fd:<target>"), exit 0
// FAKE_GBAK_RECORD names a file that receives the arguments (one a line) and the user and
// password the environment carried.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const char* mode = std::getenv("FAKE_GBAK_MODE");
    const std::string m = mode ? mode : "ok";
    if (const char* rec = std::getenv("FAKE_GBAK_RECORD")) {
        std::ofstream out(rec);
        for (int i = 1; i < argc; ++i)
            out << "arg:" << argv[i] << "\n";
        const char* u = std::getenv("ISC_USER");
        const char* p = std::getenv("ISC_PASSWORD");
        out << "user:" << (u ? u : "") << "\npassword:" << (p ? p : "") << "\n";
    }
    if (m == "fds") {
        // the record itself is open now no more
        std::ofstream out(std::getenv("FAKE_GBAK_RECORD"), std::ios::app);
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code fehler;
            const std::string nummer = e.path().filename().string();
            if (std::atoi(nummer.c_str()) >= 3)
                out << "fd:" << std::filesystem::read_symlink(e.path(), fehler).string() << "\n";
        }
        return 0;
    }
    if (m == "fail") {
        std::printf("gbak: ERROR:Unable to complete network request to host \"srv\".\n");
        std::fprintf(stderr, "gbak:Exiting before completion due to errors\n");
        return 1;
    }
    if (m == "silent")
        return 3;
    if (m == "crash") {
        std::raise(SIGKILL);
        return 0;
    }
    if (argc > 1) {
        std::ofstream out(argv[argc - 1], std::ios::binary);
        std::string chunk(64 * 1024, 'b');
        for (int i = 0; i < 8; ++i) {
            out << chunk << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    return 0;
}
