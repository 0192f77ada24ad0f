#pragma once
// "Druckansicht": the page view of the document the engine opened, without its editing
// functions, shown modally as a preview or used to print at once.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/documents/editor/uSeitenansicht.h"

class TFormVorgangsdruck : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormVorgangsdruck(QWidget* parent = nullptr);
    ~TFormVorgangsdruck() override;

    // the file of the window's position and size
    static QString Einstellungsdatei();

    TSeitenansicht* FrameSeitenansicht = nullptr;
    QAction* ActionSchliessen;

protected:
    void FormShow() override;
    void FormClose(int result) override;
};

// The print windows of the open document: preview shows the window, else the document is
// printed with the printer dialog (dialog) or without, saved as issued (speichern) or not.
// 1 done, 255 when the document could not be built or printed.
int Vorgangsdruck_Angebot(bool vorschau, bool dialog, bool speichern);
int Vorgangsdruck_Auftrag(bool vorschau, bool dialog, bool speichern);
int Vorgangsdruck_Lieferschein(bool vorschau, bool dialog, bool speichern);
int Vorgangsdruck_Rechnung(bool vorschau, bool dialog, bool speichern);
// the invoice with a delivery-note template
int Vorgangsdruck_RechnungAlsLieferschein(bool vorschau, bool dialog, bool speichern);
// the dunning letters read the report record; printed with the printer dialog. 1 when the
// letters went out (from the preview too), 0 when none did, 255 when they could not be built.
int Vorgangsdruck_MahnungenOffeneRechnungen(bool vorschau);
int Vorgangsdruck_MahnungenKundenKonten(bool vorschau);
int Vorgangsdruck_Bestellung(bool vorschau, bool dialog);

// fills the engine's print slots with these routines
void VorgangsdruckEinrichten();
