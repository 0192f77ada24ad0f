#pragma once
// A client database of version 4.01.012 (the steps from the base schema, no rows of a
// firm), the start of the tests of the later steps and of the update. It is built once per
// test run by the first test program that needs it and copied for each use: the file lies
// in the run's temporary folder under a digest of the scripts, the chart files and the
// steps' library, made under a file lock the test programs share.
#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"

#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dbadmin_test {

// the template file (built on first use); throws when it cannot be built
inline std::string vorlage_4_01_012()
{
    namespace fs = std::filesystem;
    static std::mutex m;
    static std::string pfad;
    std::lock_guard<std::mutex> g(m);
    if (!pfad.empty())
        return pfad;

    const fs::path quelle = testing_support::sourceDir() / "velmaro/dbadmin";
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const fs::path& ordner : { quelle / "sql", quelle / "data/SKR" }) {
        QDir d(QString::fromStdString(ordner.string()));
        for (const QString& name : d.entryList(QDir::Files, QDir::Name)) {
            QFile f(d.filePath(name));
            if (f.open(QIODevice::ReadOnly)) {
                h.addData(name.toUtf8());
                h.addData(f.readAll());
            }
        }
    }
    // the steps' code: a rebuilt library gives a new template
    if (const char* bibliothek = std::getenv("VELMARO_DBADMIN_LIB"); bibliothek && *bibliothek) {
        const QFileInfo fi(QString::fromLocal8Bit(bibliothek));
        h.addData(QByteArray::number(fi.size()) + ' ' + QByteArray::number(fi.lastModified().toMSecsSinceEpoch()));
    }
    // the run's temporary folder; outside a test run the folder beside the build's library,
    // which keeps only the template of the latest sources
    const char* tmp = std::getenv("VELMARO_TEST_TMP");
    const char* bibliothek = std::getenv("VELMARO_DBADMIN_LIB");
    const bool eigenerOrdner = !(tmp && *tmp) && bibliothek && *bibliothek;
    fs::path ordner;
    if (eigenerOrdner)
        ordner = fs::path(bibliothek).parent_path() / "dbadmin-4012-template";
    else
        ordner = (tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path())
            / ("velmaro-dbadmin-" + std::to_string(::getuid()));
    fs::create_directories(ordner);
    const fs::path ziel = ordner / ("4.01.012-" + h.result().toHex().left(16).toStdString() + ".fdb");

    const std::string sperre = ziel.string() + ".lock";
    const int fd = ::open(sperre.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot lock " + sperre);
    }
    struct Freigabe
    {
        int fd;
        ~Freigabe()
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } freigabe { fd };
    if (!fs::exists(ziel)) {
        // templates of earlier states of the sources are of no use any more
        if (eigenerOrdner)
            for (const auto& e : fs::directory_iterator(ordner))
                if (e.path().extension() == ".fdb")
                    fs::remove(e.path());
        // a program folder of its own with the scripts and the chart file of the sources
        testing_support::TempDir programm("tpl4012");
        fs::create_directory_symlink(quelle / "sql", programm.path() / "sql");
        fs::create_directory_symlink(quelle / "data/SKR", programm.path() / "SKR");
        // made under another name: a failed build leaves no half template behind
        const fs::path neu = ordner / ("building-" + std::to_string(::getpid()) + ".fdb");
        fs::remove(neu);
        dbadmin::AnlegenOptionen o;
        o.pfad = QString::fromStdString(neu.string());
        o.programmOrdner = QString::fromStdString(programm.path().string()) + "/";
        o.forcedWrites = false;
        o.bis = "4.01.012";
        const dbadmin::AnlegenErgebnis e = dbadmin::KundenDatenbankAnlegen(o);
        if (!e.ok)
            throw std::runtime_error("database at 4.01.012: " + e.fehler.toStdString());
        fs::rename(neu, ziel);
    }
    pfad = ziel.string();
    return pfad;
}

} // namespace dbadmin_test
