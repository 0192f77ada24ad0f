#pragma once
// The routing sheets of an order: per ticked order position a material sheet (the bill of
// materials of its article with the quantities for the ordered amount) and a production
// sheet (the article's production steps with their machines), printed from the templates
// "LaufzettelMaterial.rtm" and "LaufzettelProduktion.rtm" of list folder 45 through the
// record sets "Material" and "Produktion", and the drawings of the article marked for
// printing, one page each.
#include "platform/report/data/Pipeline.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace fb {
class Transaction;
}
namespace report {
struct RenderedDocument;
}

// the template names of the two sheets
inline const QString kLaufzettelMaterial = QStringLiteral("LaufzettelMaterial.rtm");
inline const QString kLaufzettelProduktion = QStringLiteral("LaufzettelProduktion.rtm");

// <reports>/<client>/Lists/45/: the folder of the two templates; empty when the settings
// name no reports folder
QString LaufzettelOrdner();

// One ticked order position with its order: what every row of a sheet repeats (M_ fields).
struct TLaufzettelPosition
{
    int ID = 0;
    int ARTID = 0;
    int ORDERNO = 0;
    QString CUSTORDERNO, NAME1;
    int POSID = 0;
    QString ARTNO, ARTDESCR;
    QDateTime DELDATE;
    double INPUTAMOUNT = 0;
    QStringList INDIVIDUAL; // 1 to 5
    QString PROJECTNOTES, ARTNOTES;
    QString REGNAME;
};

// The record sets of the sheets, emptied and refilled for every position.
class TLaufzettelSaetze
{
public:
    TLaufzettelSaetze();

    std::shared_ptr<report::RowSetPipeline> Material, Produktion;

    // the bill-of-materials lines of the position's article into "Material" (P_GESAMTMENGE =
    // ordered input quantity x line quantity); the number of rows
    int MaterialFuellen(fb::Transaction& transaktion, const TLaufzettelPosition& position);
    // the production steps of the article into "Produktion"; steps whose machine or step kind
    // is gone from the reference tables are left out. The number of rows.
    int ProduktionFuellen(fb::Transaction& transaktion, const TLaufzettelPosition& position);
};

// The ticked positions of the order (TMPSELECT 1) in position order, with the order's header,
// the notes of their articles and the client firm's name.
std::vector<TLaufzettelPosition> GewaehltePositionen(fb::Transaction& transaktion, int auftragID);

// clears the ticks of every position of the order
void AuswahlAufheben(fb::Transaction& transaktion, int auftragID);

// Where every sheet and drawing goes, one print job each; the program prints on the default
// printer without a dialog (tests replace it). Throws report::Error when a printer fails.
using TLaufzettelDrucker = std::function<void(const report::RenderedDocument& dokument)>;
TLaufzettelDrucker& LaufzettelDrucker();

// Prints the drawings of article id marked for printing whose files exist (drawings 1 to 5,
// then the article's own drawing), one page each; the number printed. A failure is shown and
// the drawings printed so far count.
int ZeichnungenDrucken(fb::Transaction& transaktion, int artikelID);

// The print run of the ticked positions of the order: with laufzettel the two sheets of every
// position, with zeichnungen its drawings. Missing templates print nothing at all; missing
// data and drawings are reported once at the end. The ticks are cleared afterwards in every
// case. The number of print jobs.
int ProduktionsdatenDrucken(int auftragID, bool laufzettel, bool zeichnungen, fb::Transaction& transaktion);
