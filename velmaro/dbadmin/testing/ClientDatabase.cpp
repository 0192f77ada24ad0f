#include "velmaro/dbadmin/testing/ClientDatabase.h"

#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// the steps' library of the build, as the tests' registration names it; none outside ctest
const char* dbadminBibliothek()
{
    const char* p = std::getenv("VELMARO_DBADMIN_LIB");
    return p && *p ? p : nullptr;
}

// the folder of the template: the test run's temporary folder when one is named, else
// beside the build's library (one template per build folder)
fs::path ablage(bool& eigenerOrdner)
{
    eigenerOrdner = false;
    if (const char* t = std::getenv("VELMARO_TEST_TMP"); t && *t)
        return fs::path(t) / ("velmaro-clientdb-" + std::to_string(::getuid()));
    if (const char* bibliothek = dbadminBibliothek()) {
        eigenerOrdner = true;
        return fs::path(bibliothek).parent_path() / "clientdb-template";
    }
    return fs::temp_directory_path() / ("velmaro-clientdb-" + std::to_string(::getuid()));
}

// digest of everything the database is made of
QByteArray quellenPruefsumme(const fs::path& sql, const fs::path& skr)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const fs::path& ordner : { sql, skr }) {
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
    if (const char* pfad = dbadminBibliothek()) {
        const QFileInfo bibliothek(QString::fromLocal8Bit(pfad));
        h.addData(QByteArray::number(bibliothek.size()));
        h.addData(QByteArray::number(bibliothek.lastModified().toMSecsSinceEpoch()));
    }
    return h.result().toHex().left(16);
}

class DateiSperre
{
public:
    explicit DateiSperre(const fs::path& p)
    {
        fd_ = ::open(p.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + p.string());
    }
    ~DateiSperre()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }

private:
    int fd_ = -1;
};

} // namespace

bool clientChainComplete()
{
    for (const dbadmin::UpdateSchritt& s : dbadmin::updateKette().schritte())
        if (s.art == dbadmin::SchrittArt::Routine && !s.routine)
            return false;
    return true;
}

const char* chainIncompleteMessage()
{
    return "the program's chain of schema steps does not yet reach 6.00.000 from the base schema";
}

std::string clientTemplatePath(const std::string& bis)
{
    static std::mutex m;
    static std::map<std::string, std::string> pfade;
    std::lock_guard<std::mutex> g(m);
    std::string& pfad = pfade[bis];
    if (!pfad.empty())
        return pfad;
    const fs::path quelle = sourceDir() / "velmaro/dbadmin";
    const QByteArray summe = quellenPruefsumme(quelle / "sql", quelle / "data/SKR");
    bool eigenerOrdner = false;
    const fs::path ordner = ablage(eigenerOrdner);
    fs::create_directories(ordner);
    const std::string art = "client-" + (bis.empty() ? std::string("6.00.000") : bis) + "-";
    const fs::path ziel = ordner / (art + summe.toStdString() + ".fdb");
    DateiSperre sperre(ordner / "build.lock");
    if (!fs::exists(ziel)) {
        // templates of this version from earlier states of the sources are of no use any more
        if (eigenerOrdner)
            for (const auto& e : fs::directory_iterator(ordner))
                if (e.path().extension() == ".fdb" && e.path().filename().string().starts_with(art))
                    fs::remove(e.path());
        // a program folder of its own: the scripts and the chart file of the sources
        TempDir programm("clientdb");
        fs::create_directory_symlink(quelle / "sql", programm.path() / "sql");
        fs::create_directory_symlink(quelle / "data/SKR", programm.path() / "SKR");
        const fs::path neu = ordner / ("building-" + std::to_string(::getpid()) + ".fdb");
        fs::remove(neu);
        dbadmin::AnlegenOptionen o;
        o.pfad = QString::fromStdString(neu.string());
        o.programmOrdner = QString::fromStdString(programm.path().string()) + "/";
        o.forcedWrites = false;
        o.bis = QString::fromStdString(bis);
        // the tests insert the reference rows they need themselves
        o.grunddaten = false;
        const dbadmin::AnlegenErgebnis e = dbadmin::KundenDatenbankAnlegen(o);
        if (!e.ok)
            throw std::runtime_error("client database template " + art + ": " + e.fehler.toStdString());
        fs::rename(neu, ziel);
    }
    pfad = ziel.string();
    return pfad;
}

std::unique_ptr<TestDatabase> clientDatabase()
{
    return TestDatabase::fromFile(clientTemplatePath());
}

} // namespace testing_support
