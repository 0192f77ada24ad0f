#pragma once
// The one way the program picks a customer or a supplier: a given name or number resolves
// without a dialog when it fits exactly one partner; otherwise "Kunde suchen..." /
// "Lieferanten suchen..." lists the active partners (filtered to the matches) to take one
// or to create a new one.
#include "platform/ui/lists/PickerDialog.h"

#include <memory>

namespace fb {
class Query;
class Transaction;
}

class TFormKundenSuche : public ui::PickerDialog
{
    Q_OBJECT
public:
    // art 0 customers, else suppliers; the list runs in transaktion (the main one when null)
    TFormKundenSuche(int art, fb::Transaction* transaktion, QWidget* parent = nullptr);
    ~TFormKundenSuche() override;

    std::unique_ptr<fb::Query> IBOQuerySuche;
    QAction* ActionNeuerKunde = nullptr;

    bool kunden() const { return art_ == 0; }
    QString nummernSpalte() const;
    // Enter in the search field: false on a number column with a text that is no integer
    bool Suchen();
    // "Neuen Kunden anlegen...": the new partner is listed and focused, the dialog stays
    void NeuerKunde();
    // one match: its ID, none: -1001, several: the dialog
    int Antwort();
    // the search column kept in FormKundensuche.INI of the settings folder
    void einstellungenLesen();
    void einstellungenSpeichern() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QString einstellungsDatei() const;

    int art_;
    fb::Transaction* transaktion_;
};

namespace uFormKundenSuche {
// The chosen partner's ID, -1000 when the dialog was cancelled, -1001 when a given text or
// number (above 0) matched nothing. art 0 customers, else suppliers.
int KundenLieferantenSuche(const QString& suchtext, int nummer, int art, fb::Transaction* transaktion = nullptr);
}
