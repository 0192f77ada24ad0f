// Digest of a file in the form of sha256sum / sha1sum / sha512sum / md5sum.
//   sha_tool 1|2|3|4 FILE     (checksum ids: 1 MD5, 2 SHA-1, 3 SHA-256, 4 SHA-512)
//   sha_tool 3p FILE          SHA-256 without the processor's SHA extensions
#include "gui/src/image/checksum/CheckSum.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace checksum;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::unique_ptr<CBaseCheckSum> cs;
    if (argv[1][0] && argv[1][1] == 'p')
        detail::AllowProcessorShaExtensions(false);
    switch (std::atoi(argv[1])) {
    case 1:
        cs = std::make_unique<CMD5CS>();
        break;
    case 2:
        cs = std::make_unique<CSHA1CS>();
        break;
    case 3:
        cs = std::make_unique<CSHA2CS256>();
        break;
    case 4:
        cs = std::make_unique<CSHA2CS512>();
        break;
    default:
        return 2;
    }
    FILE* in = std::fopen(argv[2], "rb");
    if (!in)
        return 1;
    std::vector<uint8_t> buf(1 << 16);
    cs->Begin();
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        cs->Add(buf.data(), static_cast<uint32_t>(n));
    std::fclose(in);
    basement::CUString text;
    cs->End(text);
    std::printf("%s  %s\n", basement::ToUtf8(text).c_str(), argv[2]);
    return 0;
}
