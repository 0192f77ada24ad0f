#pragma once
// The data of the letter-paper dialog: the company row in the caller's transaction or an
// own one, created when missing and pre-filled, its changes noted for the close question,
// copied into the in-memory letter paper for the preview, and stored or thrown away when
// the dialog ends.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <memory>

namespace output {

class TFO_BriefpapierGestaltungDM : private fb::DataSetObserver
{
public:
    // works in `transaktion`, or in an own transaction when it is nullptr
    explicit TFO_BriefpapierGestaltungDM(fb::Transaction* transaktion);
    // an own transaction still running is rolled back
    ~TFO_BriefpapierGestaltungDM() override;
    TFO_BriefpapierGestaltungDM(const TFO_BriefpapierGestaltungDM&) = delete;
    TFO_BriefpapierGestaltungDM& operator=(const TFO_BriefpapierGestaltungDM&) = delete;

    // opens the company row (appending it when there is none) and pre-fills it
    void Oeffnen();
    fb::Query& Firma() { return *firma_; }
    fb::Transaction& Transaktion() { return *t_; }

    // posts the row when it is being edited and copies it into the global letter paper
    void GlobaleVariablenFuellen();

    // any change of the row since the mark was last cleared
    bool Geaendert() const { return geaendert_; }
    void SetGeaendert(bool an) { geaendert_ = an; }

    // OK: posts the row, takes the layout number into the template settings and commits an
    // own transaction
    void Bestaetigen();
    // cancel: drops the row's changes, rolls an own transaction back and reloads the global
    // letter paper from the database, so unconfirmed edits never print
    void Verwerfen();

private:
    void dataSetFieldChanged(fb::Query&, int) override { geaendert_ = true; }

    std::unique_ptr<fb::Transaction> eigene_;
    fb::Transaction* t_;
    std::unique_ptr<fb::Query> firma_;
    bool geaendert_ = false;
};

namespace uFO_BriefpapierGestaltungDM {
// Shows the letter-paper dialog on the company row; true when the user confirmed.
bool Anzeigen(fb::Transaction* transaktion);
} // namespace uFO_BriefpapierGestaltungDM

} // namespace output
