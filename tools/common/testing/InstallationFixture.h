#pragma once
// An installation of the business program as its setup leaves it: the settings file with the
// four data folders, two local client databases made by the schema tool, templates of both
// clients, the settings folder, drawings, stored documents and the invoice archive.
#include "tools/common/testing/UpdateFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace tools_test {

inline void schreibe(const std::filesystem::path& file, const QByteArray& content)
{
    std::filesystem::create_directories(file.parent_path());
    QFile f(q(file));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

// Files below root with their contents, for comparing two folders.
inline QMap<QString, QByteArray> dateienUnter(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(root).relativeFilePath(file), f.readAll());
    }
    return out;
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray inhalt(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entry names of an archive as the outside reader lists them.
inline QStringList eintraegeVon(const QString& archive)
{
    const Lauf r = starte("unzip", { "-Z1", archive });
    return r.output.split('\n', Qt::SkipEmptyParts);
}

struct Installation
{
    testing_support::TempDir home;
    QString db0, db1;

    // databases: whether the two client databases are made (a fresh installation gets its own)
    explicit Installation(const char* name, bool withFiles = true)
        : home(name)
    {
        const QString h = q(home.path());
        db0 = h + "/Datenbanken/Beispieldaten.fdb";
        db1 = h + "/Datenbanken/MeineFirma.fdb";
        home.writeFile("velmaro", "");
        home.writeFile("qvc.dll", "[LAYOUT]\nAPPNAME_SHORT=Velmaro\n");
        home.writeFile("velmaro.ini",
            ("[System Configuration]\nPathReports=" + h + "/Reports\nPathImages=" + h
                + "/Zeichnungen\nPathDocuments=" + h + "/Daten/Dokumente/\nPathArchive=" + h
                + "/Daten/Archiv\n\n[Database Server]\nProgramUser=SYSDBA\n\n"
                  "[Database 0]\nDBName=Beispieldaten\nServerIP=localhost\nServerType=LOCAL\nDatabasePath="
                + db0 + "\n\n[Database 1]\nDBName=Meine Firma\nServerIP=localhost\nServerType=LOCAL\nDatabasePath="
                + db1 + "\n")
                .toStdString());
        std::filesystem::create_directories(home / "Datenbanken");
        std::filesystem::create_directories(home / "Settings");
        if (!withFiles)
            return;
        QByteArray random(20000, '\0');
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + i / 13) & 0xff);
        schreibe(home / "Reports/0/Rechnung.rtm", QByteArray(30000, 'r'));
        schreibe(home / "Reports/0/Unterordner/Brief.rtm", "brief");
        schreibe(home / "Reports/1/Lieferschein.rtm", "lieferschein");
        schreibe(home / "Settings/grid.ini", "[Grid]\nBreite=3\n");
        schreibe(home / "Zeichnungen/0/Logo.png", random.left(5000));
        schreibe(home / "Daten/Dokumente/Kunde 1/Brief Müller.txt", QByteArray(8000, 'b'));
        schreibe(home / "Daten/Dokumente/Anlagen.zip", random.left(3000));
        schreibe(home / "Daten/Archiv/2026/RE-1.pdf", QByteArray(6000, 'p'));
        schreibe(home / "Daten/Archiv/2026/RE-1.xml.gz", random.left(2000));
    }

    QString pfad() const { return q(home.path()); }

    // Makes the two client databases with the schema tool (sample data in the first).
    void datenbankenAnlegen() const
    {
        for (const auto& [db, kind] : { std::pair { db0, "--sample" }, std::pair { db1, "--user" } }) {
            const Lauf made = angelegt(db, { kind });
            ASSERT_EQ(made.code, 0) << made.output.toStdString();
        }
    }
};

} // namespace tools_test
