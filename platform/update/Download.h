#pragma once
// Downloads of the online update through QNetworkAccessManager: HTTPS with the system's
// certificate checks; plain HTTP only from 127.0.0.1 (a local update server). Redirects are
// not followed. The body is kept in memory (update packages are small).
#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace update {

// https with a host, or http from 127.0.0.1
bool adresseErlaubt(const QUrl& url);

struct DownloadErgebnis
{
    bool ok = false;
    bool abgebrochen = false; // the progress callback asked to stop
    bool keineVerbindung = false; // no server answered (refused, unknown host, time-out)
    int status = 0;
    QByteArray daten;
    QString fehler;
};

// received and total bytes (total -1 while unknown); returning false cancels the download
using Fortschritt = std::function<bool(qint64 empfangen, qint64 gesamt)>;

struct DownloadOptionen
{
    std::chrono::milliseconds zeitlimit { 30000 }; // without any data arriving
    QNetworkProxy proxy { QNetworkProxy::NoProxy };
    qint64 hoechstens = -1; // more bytes than this fail the download (-1: no limit)
    // asked every 100 ms also while no data arrive; true cancels the download
    std::function<bool()> abbrechen;
};

// Fetches url to its end on the calling thread; the event queue keeps running meanwhile.
DownloadErgebnis herunterladen(const QUrl& url, const Fortschritt& fortschritt = {}, const DownloadOptionen& o = {});

} // namespace update
