#pragma once
// Loading, checking and saving the client's document templates without a window: the
// template designer window and the schema update's template steps share it. Programs
// with a fault are switched off (their body in braces) and the file written back; a save
// goes through a temporary file, so a failed write leaves the old template whole.
#include "platform/report/model/Template.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QString>
#include <QStringList>

namespace output {

class TReportVorlagenLader
{
public:
    // Loads the file. Every faulty program is announced ("Das Programm <name> des Reports
    // [<vorlagenName> ]ist fehlerhaft und wurde auskommentiert." ...), switched off (with
    // stripBraces every brace of its body removed first), and the file is saved and loaded
    // again. Errors of the engine (missing or broken file) are thrown.
    static report::Template Laden(
        const QString& datei, const QString& vorlagenNameInMeldung = QString(), bool stripBraces = true);
    // writes the template (throws report::Error when writing fails)
    static void Speichern(const report::Template& t, const QString& datei);

    // The test before a template is saved: asks to switch off each faulty program ("Ja"
    // encloses it in braces, anything else refuses the save), then sets the parameter
    // "Sortierfeld" from the first group's break field ("M_ID" sorts by "P_POSID").
    // An error is shown as "CheckTemplate: <text>" and lets the save go on.
    static bool CheckTemplate(report::Template& t);
    // the parameter "Sortierfeld" as CheckTemplate sets it
    static void SortierfeldSetzen(report::Template& t);
};

// the category folder name ("01" .. "07") as a category; false for any other text
bool KategorieAusOrdner(const QString& ordner, TVorlagenKategorie& k);
// the category's default template: the client's option, else the shipped name
QString KategorieStandardVorlage(TVorlagenKategorie k);

// --- the schema update's template steps ----------------------------------------------------------

// Renames data fields in every template of the category (alt[i] becomes neu[i], in list
// order). 1 done, 255 failed ("Die Anzahl der zu ersetzenden Felder stimmen nicht
// überein!" when the lists differ in length). Only templates that changed are written.
int ReportVorlagenFelderErsetzen(const QString& kategorie, const QStringList& alt, const QStringList& neu);
// Turns every memo bound to `datenfeld` in the letter templates (category "06") into a
// rich-text component of the same place, size, stretch and visibility. 1 done, 255 failed;
// more than five templates show the progress window.
int ReportVorlagenBriefMemoDurchRTFErsetzen(const QString& datenfeld);

} // namespace output
