#pragma once
// A small file system for the runs of the tools on a medium that fills up: ext4 on a loop
// device, mounted below a test folder in the test's own mount namespace (the tools started
// by the test see it too). Needs root and loop devices; says why not where they are
// missing, so the test can skip with that reason.
#include "testing/LoopVolume.h"
#include "testing/TempDir.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <string>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tools_test {

class KleinerDatentraeger
{
public:
    explicit KleinerDatentraeger(int mebibytes) { why_ = loop_.Make(dir_.path(), mebibytes); }

    // empty when the file system is mounted, else why not
    const std::string& why() const { return why_; }
    QString pfad() const { return QString::fromStdString(loop_.MountPoint()); }

    // Free bytes of the file system, some of which it keeps for itself and for root.
    qint64 frei() const
    {
        struct statvfs st
        {
        };
        if (::statvfs(loop_.MountPoint().c_str(), &st) != 0)
            return -1;
        return static_cast<qint64>(st.f_bfree) * static_cast<qint64>(st.f_frsize);
    }

    // Takes all the space the tools (root) can use with a file of its own, then gives
    // `bleiben` bytes of it back.
    bool fuellen(qint64 bleiben)
    {
        const std::string file = loop_.MountPoint() + "/Fueller" + std::to_string(++fueller_);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        qint64 groesse = 0;
        for (qint64 stueck : { qint64 { 1 } << 20, qint64 { 4096 } })
            while (::posix_fallocate(fd, groesse, stueck) == 0)
                groesse += stueck;
        const bool ok = groesse >= bleiben && ::ftruncate(fd, groesse - bleiben) == 0;
        ::close(fd);
        return ok;
    }

private:
    testing_support::TempDir dir_ { "toolsmedium" };
    testing_support::MountedExt4Loop loop_;
    std::string why_;
    int fueller_ = 0;
};

// A file of bytes that do not compress.
inline void zufallsDatei(const QString& file, qint64 size)
{
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(1 << 16, '\0');
    quint32 x = 2463534242u;
    for (qint64 done = 0; done < size; done += block.size()) {
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        f.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
}

} // namespace tools_test
