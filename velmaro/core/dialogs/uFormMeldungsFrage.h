#pragma once
// The question dialog with "Meldung zukünftig nicht mehr anzeigen": a remembered
// answer is kept per question in Settings/Meldungen.ini of the program folder.
#include "platform/ui/core/DialogBase.h"

class QAction;
class QCheckBox;
class QLabel;

class TFormMeldungsFrage : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormMeldungsFrage(QWidget* parent = nullptr);

    QLabel* LabelBeschreibung;
    QLabel* LabelFrage;
    QCheckBox* cxCheckBoxKeineAnzeige;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    void ActionOKExecute();
    void ActionAbbrechenExecute();
};

// The file of the remembered answers.
QString MeldungenIniDatei();

// 1 positive answer (OK or "Ja"), 0 negative answer, 255 an error occurred. Kind 4
// labels the buttons "Ja" and "Nein", kind 1 "OK" and "Abbrechen". A negative answer
// is remembered only with `merkeNein`.
int MeldungsFrageAnzeigen(
    const QString& schluessel, const QString& frage, const QString& beschreibung, int art, bool merkeNein);
