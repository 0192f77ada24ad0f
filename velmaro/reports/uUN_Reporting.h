#pragma once
// The list templates: the two-digit list numbers with their default templates, the files of
// a list folder and the language number in a template's file name.
#include <QString>
#include <QStringList>

// a list number ("00" .. "50") and its default template ("Kundenliste.01"); the routing
// slips ("45") and tax forms ("46") are loaded by their callers and have none
struct TListe
{
    const char* nummer;
    const char* standardVorlage;
};
const QList<TListe>& ListenNummern();
// the default template of a list number; empty for none
QString StandardVorlageDerListe(const QString& listenNummer);

// Fills `liste` (emptied first) with the names of the template files ("*.rtm", any case) of
// the folder, in the order the file system returns them.
void SucheAlleDateiNamenDerVorlagen(const QString& ordner, QStringList& liste);

// The language number of a template file name: the last two characters before the
// extension as a number; 1 when they are none ("Kundenliste.rtm", "X.ab.rtm").
int HoleSpracheAusVorlagenName(const QString& dateiName);

// the display name of a template file or text: up to its first "."
QString VorlagenAnzeigeName(const QString& name);
