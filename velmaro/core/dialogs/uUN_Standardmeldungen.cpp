/*
 * Shows the standard message boxes and decides how an editing window closes. Texts, caption and
 * layout come through one replaceable set of callbacks, and each callback may be empty, in which
 * case a built-in default applies. The boxes for errors, hints and yes/no questions first ask
 * whether the main data module exists; before that they use a fixed caption and the untranslated
 * text, so they also work early in the start-up.
 */
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include "platform/ui/core/Message.h"

namespace {

// Created on the first call and shared by reference, so a newly installed connection takes effect
// at the next message.
TStandardmeldungenAnbindung& anbindung()
{
    static TStandardmeldungenAnbindung a;
    return a;
}

const QString kLeerzeile = QStringLiteral("\r\n\r\n");

// The first test is needed because calling an empty std::function throws std::bad_function_call.
bool dataModuleMainExistiert()
{
    return anbindung().DataModuleMainExistiert && anbindung().DataModuleMainExistiert();
}

int zeige(ui::Icon icon, const QString& caption, const QString& text, unsigned buttons)
{
    return static_cast<int>(ui::showMessage({ icon, caption, text, buttons }));
}

// a box of the application, captioned with its name
int meldung(ui::Icon icon, const QString& text, unsigned buttons)
{
    return zeige(icon, StandardmeldungenAnwendungsname(), text, buttons);
}

} // namespace

// Replaces all four callbacks at once; one left empty in the new set goes back to its default. The
// caller can pass the returned set in again to restore it.
TStandardmeldungenAnbindung SetzeStandardmeldungenAnbindung(TStandardmeldungenAnbindung a)
{
    TStandardmeldungenAnbindung previous = std::move(anbindung());
    anbindung() = std::move(a);
    return previous;
}

QString StandardmeldungenAnwendungsname()
{
    if (anbindung().AnwendungsName) {
        const QString name = anbindung().AnwendungsName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Velmaro Business Software");
}

QString Uebersetzen(const QString& text)
{
    // the dictionary belongs to the main data module: before it exists nothing is translated
    if (!dataModuleMainExistiert() || !anbindung().Uebersetzen)
        return text;
    return anbindung().Uebersetzen(text);
}

TStatusanzeigeLayout StatusanzeigeLayout()
{
    return anbindung().Layout ? anbindung().Layout() : TStatusanzeigeLayout {};
}

int MeldungDatensatzGeaendert(QWidget* /*form*/)
{
    return meldung(ui::Icon::Question,
        Uebersetzen(QStringLiteral("Sie haben Änderungen an den Daten vorgenommen.")) + kLeerzeile
            + Uebersetzen(QStringLiteral("Möchten Sie diese Änderungen speichern?")),
        ui::buttons(ui::Yes, ui::No, ui::Cancel));
}

int MeldungDatensatzLoeschen()
{
    return meldung(ui::Icon::Question,
        Uebersetzen(QStringLiteral("Möchten Sie die ausgewählten Daten wirklich löschen?")),
        ui::buttons(ui::Yes, ui::No));
}

int MeldungDatensatzUnvollstaendig(const QString& feldname)
{
    // The sentence is translated with its placeholder still in it, so one dictionary entry serves
    // all fields. With the field 'Ort' the box says "Die Eingaben im Feld 'Ort' sind ...". A
    // translation without %s is shown without the field name.
    QString satz = Uebersetzen(QStringLiteral("Die Eingaben im Feld '%s' sind unvollständig oder fehlerhaft."));
    const qsizetype at = satz.indexOf(QLatin1String("%s"));
    if (at >= 0)
        satz.replace(at, 2, Uebersetzen(feldname));
    return meldung(ui::Icon::Error,
        satz + kLeerzeile + Uebersetzen(QStringLiteral("Bitte überprüfen Sie Ihre Eingaben.")), ui::buttons(ui::Ok));
}

// Only the text goes through the dictionary; the detail follows unchanged in brackets after a
// blank line.
int MeldungException(const QString& text, const QString& detail)
{
    if (!dataModuleMainExistiert())
        return zeige(ui::Icon::Error, QStringLiteral("Anwendungsfehler..."),
            text + kLeerzeile + QLatin1Char('(') + detail + QLatin1Char(')'), ui::buttons(ui::Ok));
    return meldung(ui::Icon::Error, Uebersetzen(text) + kLeerzeile + QLatin1Char('(') + detail + QLatin1Char(')'),
        ui::buttons(ui::Ok));
}

int MeldungAnzeigen(const QString& text)
{
    if (!dataModuleMainExistiert())
        return zeige(ui::Icon::Error, QStringLiteral("Anwendungsfehler..."), text, ui::buttons(ui::Ok));
    return meldung(ui::Icon::Error, Uebersetzen(text), ui::buttons(ui::Ok));
}

int HinweisAnzeigen(const QString& text)
{
    if (!dataModuleMainExistiert())
        return zeige(ui::Icon::Error, QStringLiteral("Hinweis..."), text, ui::buttons(ui::Ok));
    return meldung(ui::Icon::Information, Uebersetzen(text), ui::buttons(ui::Ok));
}

int FrageAnzeigen_JaNein(const QString& text)
{
    if (!dataModuleMainExistiert())
        return zeige(ui::Icon::Question, QStringLiteral("Frage..."), text, ui::buttons(ui::Yes, ui::No));
    return meldung(ui::Icon::Question, Uebersetzen(text), ui::buttons(ui::Yes, ui::No));
}

bool BearbeitungBeenden(bool ok, bool abgebrochen, bool offen, bool ohneFrageSpeichern,
    const std::function<int()>& frage, const std::function<bool()>& speichern, const std::function<void()>& verwerfen,
    bool* gespeichert)
{
    // OK wins over abgebrochen. Cancel leaves this false and so ends in verwerfen, without a
    // question.
    bool sichern = ok;
    if (!ok && !abgebrochen) {
        // the close box
        sichern = ohneFrageSpeichern;
        // Open changes override ohneFrageSpeichern: the answer alone decides. With offen false and
        // ohneFrageSpeichern true the window saves without asking.
        if (offen) {
            const int antwort = frage();
            if (antwort == ui::Cancel)
                return false;
            sichern = antwort == ui::Yes;
        }
    }
    if (sichern && !speichern())
        return false;
    if (!sichern)
        verwerfen();
    // Written only when the window may close; after a return of false the caller's variable keeps
    // its old value.
    if (gespeichert)
        *gespeichert = sichern;
    return true;
}
