#pragma once
// What the quote and order lists share (MOV_ORDERS documents):
// the lines tab of the focused document with its loading, the client columns, the amount
// sums and the first id of the individual fields.
#include "platform/fb/Query.h"
#include "velmaro/documents/lists/uFrameVorgangsListe.h"

#include <memory>

class TFrameAuftragsListe : public TFrameVorgangsListe
{
    Q_OBJECT
public:
    // the lines of the focused document and their view in the details
    std::unique_ptr<fb::Query> Positionen;
    ui::GridView* PositionenView = nullptr;

protected:
    TFrameAuftragsListe(const Art& art, ui::FrameHost* host, QWidget* parent);

    std::vector<ui::GridColumn> ClientSpalten() const override;
    std::vector<ui::SummaryItem> Summen() const override;
    int IndividuelleFelderErsteID() const override { return 26; }
    // the lines of the focused document while the details are shown; closed with them
    void DetailsLaden() override;
    void DetailsSchliessen() override;

    // the lines tab under `caption`, with the delivery state of each line when asked
    void PositionenSeite(const QString& caption, bool lieferstand);
    // a details tab's data set again for the focused document
    void TabLaden(fb::Query& q);
};
