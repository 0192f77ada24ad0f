/*
 * Manages the PNG files of the drawings, which lie in one subfolder per database number.
 * NeuerZeichnungsname reserves a name by leaving an empty file behind, which ZeichnungSchreiben
 * can then replace with a picture. Turning and inverting work on pictures in memory and touch no
 * file. ZeichnungenZumLaufzettel leads from the names stored in an article row to the files that
 * exist.
 */
#include "velmaro/articles/uArtikelZeichnungen.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/FileReplace.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTransform>

namespace {

// a folder full of drawings still has free names; this many draws find one
constexpr int kVersuche = 1000;

} // namespace

QString ZeichnungsOrdner(const QString& zeichnungen, int datenbank)
{
    if (zeichnungen.isEmpty())
        return QString();
    return QDir::cleanPath(zeichnungen + QLatin1Char('/') + QString::number(datenbank));
}

QString ZeichnungsOrdner()
{
    const QString zeichnungen = Global && Global->Pfade ? Global->Pfade->Zeichnungen : QString();
    return ZeichnungsOrdner(zeichnungen, AktuelleDatenbankNummer);
}

QString ZeichnungsPlatzhalter(const QString& ordner)
{
    if (ordner.isEmpty())
        return QString();
    const QString datei = ordner + QStringLiteral("/ERROR.PNG");
    return QFileInfo(datei).isFile() ? datei : QString();
}

QString NeuerZeichnungsname(const QString& ordner, const std::function<int()>& zahl)
{
    if (ordner.isEmpty() || !QFileInfo(ordner).isDir())
        return QString();
    // A taken name leads to another draw; the limit keeps the loop finite when a supplied zahl
    // returns the same number again and again.
    for (int versuch = 0; versuch < kVersuche; ++versuch) {
        // bounded excludes its upper limit, hence the + 1 so that the largest number can be drawn
        // too.
        const int n = zahl ? zahl() : int(QRandomGenerator::global()->bounded(kGroessteZeichnungsnummer + 1));
        // Only a supplied zahl can get here; a number out of range uses up one attempt.
        if (n < 0 || n > kGroessteZeichnungsnummer)
            continue;
        const QString name = QStringLiteral("Z") + QString::number(n);
        QFile datei(ordner + QLatin1Char('/') + name + QStringLiteral(".PNG"));
        // the exclusive create is the claim: a name another workstation took fails here
        if (datei.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (!datei.exists())
            return QString(); // not writable: no other name will do better
    }
    return QString();
}

QImage ZeichnungLesen(const QString& datei)
{
    QImageReader leser(datei);
    // The content decides, not the extension, so a JPEG stored under a .PNG name is read as well.
    leser.setDecideFormatFromContent(true);
    return leser.read();
}

bool ZeichnungSchreiben(const QImage& bild, const QString& datei)
{
    if (bild.isNull() || datei.isEmpty())
        return false;
    // The picture is encoded in memory first, so a failed encoding leaves the existing file
    // untouched.
    QByteArray png;
    QBuffer puffer(&png);
    if (!puffer.open(QIODevice::WriteOnly) || !bild.save(&puffer, "PNG"))
        return false;
    return rtl::replaceFileContent(datei, png);
}

QImage ZeichnungGedreht(const QImage& bild, int winkel)
{
    return bild.transformed(QTransform().rotate(winkel));
}

QImage ZeichnungInvertiert(const QImage& bild)
{
    // The copy shares its pixels with bild until invertPixels changes it, so the caller's picture
    // stays as it was. Transparency is not inverted.
    QImage negativ = bild;
    negativ.invertPixels();
    return negativ;
}

QStringList ZeichnungenZumLaufzettel(fb::Transaction& transaktion, int id)
{
    fb::Statement s(transaktion.connection(), &transaktion);
    s.setSql(QStringLiteral(
        "select DRAWING1, DRAWING2, DRAWING3, DRAWING4, DRAWING5, CUSTOMDRAWING, DRAWING1PRINT, DRAWING2PRINT, "
        "DRAWING3PRINT, DRAWING4PRINT, DRAWING5PRINT, CUSTOMDRAWINGPRINT from BAS_ARTICLES where ID = :ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
    QStringList dateien;
    if (!s.hasRow())
        return dateien;
    constexpr int kSlots = 6; // the five drawings and the article's own one
    for (int slot = 0; slot < kSlots; ++slot) {
        // The print flags follow the six names in the same order: slot 2 takes its name from
        // column 2 (DRAWING3) and its flag from column 8 (DRAWING3PRINT). The select list must
        // keep this layout.
        if (s.fields(kSlots + slot).isNull() || s.fields(kSlots + slot).asInteger() != 1)
            continue;
        const QString datei = ZeichnungsDatei(s.fields(slot).asString().trimmed());
        if (!datei.isEmpty() && QFileInfo(datei).isFile())
            dateien << datei;
    }
    return dateien;
}
