/*
 * Builds the folder paths for the documents of customers, suppliers and articles, and removes such
 * folders. The path functions go through ordnerBilden, which filters number and name before they
 * become part of the path. DokumenteLoeschen deletes a whole tree, but not before
 * loeschbarerOrdner has accepted the path, and that check expects the same client and kind levels
 * that ordnerBilden writes. A change to the folder scheme therefore has to be made in both places.
 * DokumenteOrdnerFreigeben is the mild counterpart and removes nothing but an empty folder.
 */
#include "velmaro/partners/uDokumenteOrdner.h"

#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Keeps the other characters in their order: "Meier: Sohn" becomes "Meier Sohn". As both slashes
// are dropped, a number or name cannot add a folder level.
QString StrToFolderName(const QString& text)
{
    static const QString verboten = QStringLiteral("\\/:*?\"<>|");
    QString ergebnis;
    ergebnis.reserve(text.size());
    for (const QChar c : text)
        if (!verboten.contains(c))
            ergebnis.append(c);
    return ergebnis;
}

namespace {

// art brings its own leading slash and the text before the number. "/docs", 3, "/Kunden/Kd.Nr. ",
// "17" and "Meier" give "/docs/3/Kunden/Kd.Nr. 17 (Meier)".
QString ordnerBilden(
    const QString& dokumente, int datenbank, const QString& art, const QString& nummer, const QString& name)
{
    return dokumente + QLatin1Char('/') + QString::number(datenbank) + art + StrToFolderName(nummer)
        + QStringLiteral(" (") + StrToFolderName(name) + QLatin1Char(')');
}

// Empty while the settings are not loaded; loeschbarerOrdner refuses an empty documents folder, so
// nothing is deleted then.
QString dokumenteDerEinstellungen()
{
    return Global && Global->Pfade ? Global->Pfade->Dokumente : QString();
}

fs::path pfad(const QString& text)
{
    return fs::path(text.toStdString());
}

// true when ordner lies strictly below <dokumente>/<client>/<kind>, both as written and
// with the links of its parent folders resolved
bool loeschbarerOrdner(const fs::path& ordner, const fs::path& dokumente)
{
    if (dokumente.empty() || ordner.empty())
        return false;
    fs::path basis = dokumente.lexically_normal();
    if (!basis.has_filename())
        basis = basis.parent_path(); // the folder as read may end with a separator
    const fs::path ziel = ordner.lexically_normal();
    // Purely textual: a path outside basis yields ".." parts and basis itself yields ".", and both
    // are refused in the loop.
    const fs::path relativ = ziel.lexically_relative(basis);
    std::vector<std::string> teile;
    for (const auto& t : relativ) {
        const std::string s = t.string();
        if (s.empty())
            continue; // a trailing separator
        if (s == "." || s == "..")
            return false;
        teile.push_back(s);
    }
    // Client, kind and at least one folder below them: "/docs/3/Kunden" has two parts and is
    // refused, "/docs/3/Kunden/Kd.Nr. 17 (Meier)" has three.
    if (teile.size() < 3)
        return false;
    const std::string& mandant = teile[0];
    if (mandant.empty() || mandant.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (teile[1] != "Kunden" && teile[1] != "Lieferanten" && teile[1] != "Artikel")
        return false;
    // no link between the documents folder and the folder: the parent folders resolve to
    // themselves (the documents folder itself may be a link)
    std::error_code ec;
    // weakly_canonical accepts a path whose end does not exist, so a folder that is already gone
    // can pass here and DokumenteLoeschen can answer 1.
    fs::path erwartet = fs::weakly_canonical(basis, ec);
    if (ec)
        return false;
    fs::path eltern = basis;
    // Stops before the last part, because the folder itself may be a link, which is then removed
    // as a link. If "3" links to "/x", the parents resolve to "/x/Kunden" and not to
    // "/docs/3/Kunden", and the folder is refused.
    for (std::size_t i = 0; i + 1 < teile.size(); ++i) {
        eltern /= teile[i];
        erwartet /= teile[i];
    }
    const fs::path elternEcht = fs::weakly_canonical(eltern, ec);
    if (ec || elternEcht != erwartet)
        return false;
    return true;
}

} // namespace

QString KundenDokumenteOrdner(const QString& dokumente, int datenbank, const QString& nummer, const QString& name)
{
    return ordnerBilden(dokumente, datenbank, QStringLiteral("/Kunden/Kd.Nr. "), nummer, name);
}

QString LieferantenDokumenteOrdner(const QString& dokumente, int datenbank, const QString& nummer, const QString& name)
{
    return ordnerBilden(dokumente, datenbank, QStringLiteral("/Lieferanten/Lf.Nr. "), nummer, name);
}

QString ArtikelDokumenteOrdner(const QString& dokumente, int datenbank, const QString& nummer, const QString& name)
{
    return ordnerBilden(dokumente, datenbank, QStringLiteral("/Artikel/Art.Nr "), nummer, name);
}

QString KundenDokumenteOrdner(const QString& nummer, const QString& name)
{
    return KundenDokumenteOrdner(dokumenteDerEinstellungen(), AktuelleDatenbankNummer, nummer, name);
}

QString LieferantenDokumenteOrdner(const QString& nummer, const QString& name)
{
    return LieferantenDokumenteOrdner(dokumenteDerEinstellungen(), AktuelleDatenbankNummer, nummer, name);
}

QString ArtikelDokumenteOrdner(const QString& nummer, const QString& name)
{
    return ArtikelDokumenteOrdner(dokumenteDerEinstellungen(), AktuelleDatenbankNummer, nummer, name);
}

int DokumenteLoeschen(const QString& ordner, const QString& dokumente)
{
    ui::WaitCursor sanduhr;
    try {
        // Normalised once, so that the path checked is the path deleted.
        const fs::path ziel = pfad(ordner).lexically_normal();
        if (!loeschbarerOrdner(ziel, pfad(dokumente)))
            return 0;
        std::error_code ec;
        // Looks at the entry itself and not at a link's target, so a link to a folder that no
        // longer exists still counts as present and is removed.
        const fs::file_status status = fs::symlink_status(ziel, ec);
        if (ec || !fs::exists(status))
            return 1;
        // remove_all removes links as links and never follows them
        fs::remove_all(ziel, ec);
        // After an error the result is 0 even if part of the content has already been removed.
        return ec ? 0 : 2;
    } catch (...) {
        return 255;
    }
}

int DokumenteLoeschen(const QString& ordner)
{
    return DokumenteLoeschen(ordner, dokumenteDerEinstellungen());
}

void DokumenteOrdnerFreigeben(QString& basisOrdner)
{
    if (basisOrdner.isEmpty())
        return;
    try {
        const fs::path ordner = pfad(basisOrdner);
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(ordner, ec);
        // A link to an empty folder is not a directory by symlink_status and stays. remove fails
        // on a folder that has been filled since the test, and that error is dropped.
        if (!ec && fs::is_directory(status) && fs::is_empty(ordner, ec) && !ec)
            fs::remove(ordner, ec);
    } catch (...) {
        // an empty folder left behind is harmless; the partner's documents are not touched
    }
    // Reached after a failure or an exception too, so the caller's path is empty in each case.
    basisOrdner.clear();
}
