// Reading settings files: one key of a large file through the one-shot read, or through a
// settings object.
//   ini_read make FILE MEGABYTES   writes a settings file of about that size
//   ini_read read FILE             reads the last key of the last section (one-shot read)
//   ini_read object FILE           the same through an IniFile object
#include "platform/rtl/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int make(const char* path, long megabytes)
{
    std::ofstream out(path, std::ios::binary);
    const long target = megabytes * 1024 * 1024;
    long written = 0;
    for (int s = 0; written < target; ++s) {
        const std::string header = "[Grid Layout " + std::to_string(s) + "]\r\n";
        out << header;
        written += long(header.size());
        for (int k = 0; k < 200 && written < target; ++k) {
            const std::string line = "Column" + std::to_string(k)
                + "=Breite 120, sichtbar, Titel Gr\xF6\xDF"
                  "e \x80, Spalte "
                + std::to_string(k) + "\r\n";
            out << line;
            written += long(line.size());
        }
    }
    out << "[Last]\r\nKey=gefunden\r\n";
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && !std::strcmp(argv[1], "make"))
        return make(argv[2], std::atol(argv[3]));
    if (argc >= 3 && !std::strcmp(argv[1], "read")) {
        const QString v = rtl::IniFile::read(QString::fromLocal8Bit(argv[2]), "last", "KEY");
        std::printf("%s\n", v.toUtf8().constData());
        return v == QLatin1String("gefunden") ? 0 : 1;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "object")) {
        const rtl::IniFile ini(QString::fromLocal8Bit(argv[2]));
        const QString v = ini.readString("last", "KEY");
        std::printf("%s\n", v.toUtf8().constData());
        return v == QLatin1String("gefunden") ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s make FILE MB | read FILE | object FILE\n", argv[0]);
    return 2;
}
