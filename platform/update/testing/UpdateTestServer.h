#pragma once
// Test support of the online update: packages made with libarchive, a test key pair, and a
// local update server on 127.0.0.1 serving a control file signed by velmaro-update-sign
// (path in $VELMARO_UPDATE_SIGN) with a news text and two packages.
#include "platform/net/testing/LocalHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace update::test {

struct Eintrag
{
    QString pfad;
    QByteArray inhalt;
    QString link; // not empty: a symbolic link to this target
};

// every file below ordner with its bytes, links as "-> " and their target; paths (relative
// to ordner) for which weglassen is true are left out
QMap<QString, QByteArray> ordnerAbbild(
    const QString& ordner, const std::function<bool(const QString& pfad)>& weglassen = {});
// writes a file, creating its folder; false when it cannot be written
bool dateiSchreiben(const QString& pfad, const QByteArray& inhalt);

// a tar (pax) or zip archive of the entries
QByteArray archiv(const QList<Eintrag>& eintraege, bool zip = false);

// runs velmaro-update-sign with args; its exit code
int signierwerkzeug(const QStringList& args);

// Starts a stand-in of the restarted program: a shell running befehl, with $P naming the
// program folder prog; its process id, 0 when it did not start.
qint64 programmStarten(const QString& prog, const QString& befehl);

struct Paket
{
    QString name; // section
    QString beschreibung;
    bool pflicht = false;
    bool versteckt = false;
    QByteArray daten;
};

class UpdateTestServer
{
public:
    // keys in ordner ("update-signing.key", "update-signing.pub")
    explicit UpdateTestServer(const QString& ordner);

    QString ordner() const { return ordner_; }
    QByteArray publicKey() const { return pk_; }
    QString publicKeyDatei() const;
    net::test::LocalHttpServer& http() { return http_; }
    QString infUrl() const; // the control file's address

    // the control file's [update]/[custom] values and the packages; veroeffentlichen() serves them
    QString lokaleVersion = QStringLiteral("11.0.2.345");
    QString neueVersion = QStringLiteral("11.0.3.0");
    QString validateMsg;
    QString validateParam;
    QByteArray neuigkeiten = "Neu in dieser Version:\r\n- schnellere Listen\r\n";
    bool neustart = true; // false: "restart=0"
    QList<Paket> pakete;

    // the two packages of the good case: "Programm" (mandatory: bin/velmaro, lib/libx.so) and
    // "Vorlagen" (optional, a zip archive: Templates/Rechnung.rtm), a hidden "Sprachen"
    // (lang/de.qm)
    void standardPakete();
    // writes Update.INF, signs it with the tool, serves everything; the control file's text
    QByteArray veroeffentlichen();
    // copies the served files and the public key into ziel (for outside verifiers)
    void servierteDateienAblegen(const QString& ziel) const;

private:
    QString ordner_;
    QByteArray pk_;
    net::test::LocalHttpServer http_;
    QList<std::pair<QString, QByteArray>> serviert_;
};

} // namespace update::test
