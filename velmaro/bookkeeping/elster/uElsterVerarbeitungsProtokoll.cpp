/*
 * Collects the errors of one ELSTER run and renders them as a plain-text protocol in German.
 * Errors come in as "|"-separated lists, as single own errors, or as one return-code text; list
 * and own errors end up in `eintraege_`, the return-code text in `letzterRueckgabeFehler_`.
 * `VerarbeitungsProtokollErzeugen` then stores function and kind and builds the text from that
 * state. Entries pile up until `Clear`, so a new run needs that call first, or it shows the old
 * errors and the old completion time.
 */
#include "velmaro/bookkeeping/elster/uElsterVerarbeitungsProtokoll.h"
#include "platform/rtl/GermanFormat.h"

namespace elster {

TElsterVerarbeitungsProtokoll::TElsterVerarbeitungsProtokoll()
{
    // The position in the list is the error number, so entries may only be appended. Entry 0
    // doubles as the fallback for unknown numbers.
    eigenePlausiFehler_ = {
        QStringLiteral("Unbekannter Fehler aufgetreten (Fehler beim Erstellen des Datensatzes ([SATZART]))."),
        QStringLiteral("Die Finanzamtnummer des Absenders wurde nicht angegeben (Wert enthält nur Leerzeichen, Fehler "
                       "beim Erstellen des Datensatzes ([SATZART]))."),
        QStringLiteral(
            "Die Steuernummer des Absenders wurde nicht angegeben (Wert enthält nur Leerzeichen, Fehler beim "
            "Erstellen des Datensatzes ([SATZART]))."),
        QStringLiteral(
            "Die Steuernummer des Absenders ist ungültig (Wert hat falsches Format, Fehler beim Erstellen des "
            "Datensatzes ([SATZART]))."),
        QStringLiteral(
            "Die Landesnummer des Absenders ist ungültig (Wert hat falsches Format, Fehler beim Erstellen des "
            "Datensatzes ([SATZART]))."),
        QStringLiteral(
            "Die Verbindung zum Internet konnte nicht hergestellt werden (ein Versand der Daten ist nicht möglich)."),
        QStringLiteral(
            "Die Konfiguration der Internet-Verbindung ist nicht erfolgt (ein Versand der Daten ist nicht möglich)."),
        QStringLiteral(
            "Die benötigten Dateien des ELSTER Telemoduls sind nicht vorhanden (die Schnittstelle kann nicht "
            "gestartet werden)."),
    };
    // Also indexed by number, here by its absolute value. Entry 1 is no message of its own but the
    // template for codes without a text.
    eigeneRueckgabeFehler_ = {
        QStringLiteral("Unbekannter Fehler aufgetreten."),
        QStringLiteral("Für den Fehler %d ist keine Fehlermeldung vorhanden."),
        QStringLiteral("Datenfehler beim Erstellen der Satzart(Vorsatz)."),
        QStringLiteral("Datenfehler beim Erstellen der Satzart(Datensatz)."),
        QStringLiteral("Fehler beim Initialisieren des ELSTER Telemoduls."),
        QStringLiteral("Fehler beim Herstellen der Internet-Verbindung."),
        QStringLiteral("Die Internet-Verbindung ist nicht konfiguriert."),
    };
}

void TElsterVerarbeitungsProtokoll::Clear()
{
    // `art_` and the header details such as Finanzamt and Steuernummer survive; `art_` is
    // overwritten by the next protocol anyway.
    eintraege_.clear();
    fertigGestellt_ = {};
    funktion_ = 0;
    letzterRueckgabeFehler_.clear();
}

QString TElsterVerarbeitungsProtokoll::evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(int nummer, int satzart) const
{
    // The range check accepts 0 to 7; other numbers, negative ones included, fall back to entry 0.
    QString text = nummer >= 0 && nummer < eigenePlausiFehler_.size() ? eigenePlausiFehler_[nummer] : QString();
    if (text.isEmpty())
        text = eigenePlausiFehler_.value(0);
    const QString art = satzart == 0 ? QStringLiteral("Vorsatz")
        : satzart == 1               ? QStringLiteral("Datensatz")
                                     : QStringLiteral("unbekannt");
    text.replace(QLatin1String("[SATZART]"), art);
    return QStringLiteral("???????|??|?????|%1|%2").arg(nummer).arg(text);
}

QString TElsterVerarbeitungsProtokoll::evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(int nummer) const
{
    // Codes may arrive with either sign: -4 and 4 both give the text on initialising. -1 and 9 get
    // the template, which shows the code with its original sign.
    const int i = nummer < 0 ? -nummer : nummer;
    if (i == 1 || i >= eigeneRueckgabeFehler_.size()) {
        QString text = eigeneRueckgabeFehler_[1];
        return text.replace(QLatin1String("%d"), QString::number(nummer));
    }
    return eigeneRueckgabeFehler_[i];
}

bool TElsterVerarbeitungsProtokoll::ElsterRueckgabeFehlerHinzufuegen(int code, const QString& text)
{
    // An empty text leaves the previously stored message in place; otherwise the newest one
    // replaces it.
    if (text.isEmpty())
        return false;
    letzterRueckgabeFehler_ = QStringLiteral("Fehler %1: %2").arg(code).arg(text);
    return true;
}

void TElsterVerarbeitungsProtokoll::ElsterPlausiFehlerHinzufuegen(const QString& liste)
{
    QString rest = liste;
    // Cuts the next field off the front of `rest`. Once `rest` is used up it returns empty
    // strings, so a truncated last error still yields an entry with blank fields.
    auto naechstes = [&rest]() {
        const qsizetype p = rest.indexOf(QLatin1Char('|'));
        QString feld;
        if (p < 0) {
            feld = rest;
            rest.clear();
        } else {
            feld = rest.left(p);
            rest = rest.mid(p + 1);
        }
        // Placeholder fields become empty, which lets `hinzufuegen` recognise an own error by its
        // missing number.
        if (feld.size() >= 2 && feld.startsWith(QLatin1String("??")))
            feld.clear();
        return feld;
    };
    // Each pass takes at least one character from `rest`, so the loop ends. The five calls must
    // keep this order, since a field is known only by its position.
    while (!rest.isEmpty()) {
        TElsterPlausiFehlermeldung f;
        f.Nr = naechstes();
        f.Idx = naechstes();
        f.Vdnr = naechstes();
        f.TkKz = naechstes();
        f.Text = naechstes();
        hinzufuegen(std::move(f));
    }
}

bool TElsterVerarbeitungsProtokoll::EigenenPlausiFehlerHinzufuegen(const QString& kennzahl, const QString& text)
{
    TElsterPlausiFehlermeldung f;
    f.TkKz = kennzahl;
    f.Text = text;
    // Read before the move, which may leave `f.Text` empty.
    const bool gueltig = !f.Text.isEmpty();
    hinzufuegen(std::move(f));
    return gueltig;
}

void TElsterVerarbeitungsProtokoll::hinzufuegen(TElsterPlausiFehlermeldung f)
{
    // a line ending in "|" (or stray line breaks of the module) leaves nothing but blanks
    if (f.Nr.trimmed().isEmpty() && f.Text.trimmed().isEmpty())
        return;
    // Must precede the substitute text: a module error is told by its number alone, and one
    // without a text still has to show up in the protocol.
    f.EigenerFehler = f.Nr.isEmpty();
    if (!f.EigenerFehler && f.Text.isEmpty())
        f.Text = QStringLiteral("-> interner Fehler beim Erzeugen der Fehlermeldung <-");
    eintraege_.push_back(std::move(f));
}

QString TElsterVerarbeitungsProtokoll::VerarbeitungsProtokollErzeugen(int funktion, int art, const QDateTime& zeit)
{
    // The first call fixes the time; producing the protocol again keeps it until `Clear` resets
    // it.
    if (!fertigGestellt_.isValid())
        fertigGestellt_ = zeit;
    art_ = art;
    funktion_ = funktion;
    return evpErstelleVerarbeitungsProtokoll();
}

QString TElsterVerarbeitungsProtokoll::evpErstelleVerarbeitungsProtokoll() const
{
    QStringList z;
    z << QStringLiteral("Protokoll der Elsterverarbeitung") << QString() << QStringLiteral("Allgemeine Angaben:");
    z << QStringLiteral("Programmstand: %1; Version %2").arg(Anwendungsname, Programmversion);
    z << QStringLiteral("Version VYElster-Modul: %1").arg(Programmversion);
    if (art_ == 0)
        z << QStringLiteral("Umsatzsteuererklärung für: %1").arg(Veranlagungszeitraum);
    else if (art_ == 1)
        z << QStringLiteral("Umsatzsteuervoranmeldung für: %1").arg(Veranlagungszeitraum);
    else
        z << QString();
    z << QStringLiteral("eingegebene Steuernummer: %1").arg(EingegebeneSteuernummer)
      << QStringLiteral("ausgewähltes Finanzamt: %1").arg(Finanzamt)
      << QStringLiteral("Bundessteuernummer: %1").arg(Bundessteuernummer) << QString();
    if (funktion_ == 0)
        z << QStringLiteral("Gewählte Elsterfunktion: Prüfen und Vorschau der Daten");
    else if (funktion_ == 1)
        z << QStringLiteral("Gewählte Elsterfunktion: Prüfen und Versand der Daten");
    else
        z << QStringLiteral("Gewählte Elsterfunktion: Unbekannt (Funktionsindex: %1)").arg(funktion_);
    if (!letzterRueckgabeFehler_.isEmpty())
        z << letzterRueckgabeFehler_;
    z << QString();
    if (eintraege_.empty())
        z << QStringLiteral("Funktion wurde normal beendet");
    for (const TElsterPlausiFehlermeldung& f : eintraege_) {
        z << f.Text;
        // The multi-argument `arg` fills all places in one pass, so a "%" sequence inside a field
        // is not taken for a placeholder.
        z << QStringLiteral("(Nr %1, Idx %2, Vdnr %3, TkKz %4)").arg(f.Nr, f.Idx, f.Vdnr, f.TkKz.trimmed());
        z << QString();
    }
    z << QString() << QStringLiteral("Ende des Protokolls");
    z << QStringLiteral("Das Protokoll der Elsterverarbeitung wurde fertig gestellt am %1 um %2.")
             .arg(rtl::DateToStr(fertigGestellt_.date()), fertigGestellt_.time().toString(QStringLiteral("hh:mm:ss")));
    return z.join(QLatin1String("\r\n"));
}

} // namespace elster
