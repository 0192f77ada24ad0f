// Rijndael-128 in cipher feedback over a file in 64 KiB blocks, as the image pipeline
// enciphers them (the block's offset is its initial value).
//   aes_cfb_tool e|d KEYHEX FILE     cipher (or plain) text to stdout
//   aes_cfb_tool ep|dp KEYHEX FILE   the same with the portable rounds
#include "gui/src/image/encryption/Rijndael.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace encryption::rijndael;

int main(int argc, char** argv)
{
    if (argc != 4 || (argv[1][0] != 'e' && argv[1][0] != 'd') || std::strlen(argv[2]) != 32) {
        std::fprintf(stderr, "usage: %s e|d|ep|dp KEYHEX FILE\n", argv[0]);
        return 2;
    }
    if (argv[1][1] == 'p')
        AllowProcessorAesInstructions(false);
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<uint8_t>(std::stoul(std::string(argv[2] + 2 * i, 2), nullptr, 16));
    Context ctx {};
    if (!SetKey(ctx, key, sizeof key))
        return 1;
    FILE* in = std::fopen(argv[3], "rb");
    if (!in)
        return 1;
    const bool decipher = argv[1][0] == 'd';
    std::vector<uint8_t> buf(1 << 16);
    uint64_t offset = 0;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        const bool ok = decipher
            ? CfbDecrypt(ctx, reinterpret_cast<const uint8_t*>(&offset), sizeof offset, buf.data(), buf.data(), n)
            : CfbEncrypt(ctx, reinterpret_cast<const uint8_t*>(&offset), sizeof offset, buf.data(), buf.data(), n);
        if (!ok || std::fwrite(buf.data(), 1, n, stdout) != n)
            return 1;
        offset += n;
    }
    std::fclose(in);
    return 0;
}
