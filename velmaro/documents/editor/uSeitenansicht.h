#pragma once
// The page view as the document windows use it: it shows the document the engine loaded into
// its report record, prints it with one of its four print actions and reports clicks on the
// editable data. The program gives the real page view through SeitenansichtErzeugen; tests
// give a stand-in.
#include <QString>
#include <QWidget>

#include <functional>

namespace fb {
class Transaction;
}

class TSeitenansicht : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    enum class Beleg {
        Angebot,
        Auftrag,
        Lieferschein,
        Rechnung,
        RechnungAlsLieferschein,
        Brief,
        Bestellung,
        MahnungenOffeneRechnungen,
        MahnungenKundenKonten
    };
    // the page view's print actions: with the printer dialog or without, saving the document
    // as issued or not
    enum class Druck { Drucken, DruckenOhneSpeichern, VerstecktDrucken, VerstecktDruckenOhneSpeichern };

    // builds the document (id of the kind; not used for the dunning letters); modus "PREVIEW"
    // shows it. False when it could not be built.
    virtual bool Anzeigen(Beleg beleg, int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion)
        = 0;
    virtual void DruckAusfuehren(Druck druck) = 0;
    // whether the document went out since it was built: printed, exported, mailed or faxed
    virtual bool Ausgegeben() const = 0;
    // regenerates the preview from the refilled report record
    virtual void ReportAktualisieren() = 0;
    // the editing panel with the colouring of the editable data, shown or hidden
    virtual void BearbeitungZeigen(bool an) = 0;
    // the panel of the letter's text template, shown or hidden
    virtual void TextvorlageZeigen(bool an) = 0;

signals:
    // a click on editable data of the page (the report field's name)
    void reportKlick(const QString& feld);
};

// The page view of the program; empty: no document can be shown (the windows report it).
std::function<TSeitenansicht*(QWidget* parent)>& SeitenansichtErzeugen();
