/*
 * Hooks the output into the rest of the program through factories and callbacks that other modules
 * hold. Each group is compiled in under its own macro, and without the macro its hooks are not
 * assigned here. For the document windows an adapter class embeds the output's frame and
 * translates the page-view interface into calls on it, partly by looking up actions and panels by
 * object name. The registration itself mostly stores functions, and their work happens when the
 * program calls them.
 */
#include "velmaro/output/uAusgabeRegistrierung.h"

#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#ifdef VELMARO_SEITENANSICHT
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/editor/uFormVorgangsdruck.h"
#include "velmaro/documents/editor/uSeitenansicht.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/output/uDokumentAusgabe.h"
#include "velmaro/output/uFrameSeitenansicht.h"

#include <QAction>
#include <QFrame>
#include <QVBoxLayout>
#endif
#ifdef VELMARO_KOMMUNIKATION
#include "velmaro/output/uKommunikationDienste.h"
#endif
#ifdef VELMARO_BRIEFPAPIER
#include "velmaro/output/uBriefpapierDienste.h"
#endif
#ifdef VELMARO_VORLAGENDESIGNER
#include "velmaro/dbadmin/uUpdateSchritte_4.h"
#include "velmaro/dbadmin/uUpdateSchritte_5.h"
#include "velmaro/output/uFormReportVorlagen.h"
#include "velmaro/output/uReportVorlagenLader.h"
#endif
#ifdef VELMARO_PORTO
#include "velmaro/output/uFO_STAMPITDM.h"
#endif
#ifdef VELMARO_AUSGABE
#include "velmaro/output/uDataModulePaketscheinDruck.h"
#include "velmaro/output/uSonderaktionen.h"
#endif

namespace {

#ifdef VELMARO_SEITENANSICHT
// The document windows' page view: the output's page view with its output sequence attached.
class Seitenansicht : public TSeitenansicht
{
public:
    // DataModuleVorgaenge is dereferenced here, so it has to exist before the first page view is
    // created, though not yet when the factory is registered.
    explicit Seitenansicht(QWidget* parent)
        : TSeitenansicht(parent)
        , f_(new output::TFrameSeitenansicht(*DataModuleVorgaenge, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(f_);
        new output::TDokumentAusgabe(*f_, *DataModuleVorgaenge);
        connect(f_, &output::TFrameSeitenansicht::reportKlick, this, &TSeitenansicht::reportKlick);
    }
    // Chooses the frame's call by the kind of document. The two dunning kinds do not stand for one
    // document, so id and bearbeitbar have no effect on them. The result is taken from the frame
    // afterwards: true when it holds a report.
    bool Anzeigen(Beleg beleg, int id, bool bearbeitbar, const QString& modus, fb::Transaction* t) override
    {
        switch (beleg) {
        case Beleg::Angebot:
            f_->AngebotAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Auftrag:
            f_->AuftragAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Lieferschein:
            f_->LieferscheinAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Rechnung:
            f_->RechnungAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::RechnungAlsLieferschein:
            f_->RechnungAlsLieferscheinAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Brief:
            f_->BriefAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::Bestellung:
            f_->BestellungAnzeigen(id, bearbeitbar, modus, t);
            break;
        case Beleg::MahnungenOffeneRechnungen:
            f_->MahnungenOffeneRechnungenAnzeigen(t, modus);
            break;
        case Beleg::MahnungenKundenKonten:
            f_->MahnungenKundenKontenAnzeigen(t, modus);
            break;
        }
        return f_->Bericht() != nullptr;
    }
    void DruckAusfuehren(Druck druck) override
    {
        // The value of Druck is the index, so the order of these names must match the order of the
        // enum: value 2 triggers ActionVerstecktDrucken.
        const char* const namen[] = { "ActionDrucken", "ActionDruckenOhneSpeichern", "ActionVerstecktDrucken",
            "ActionVerstecktDruckenOhneSpeichern" };
        // A frame without an action of that name prints nothing, and the caller is not told.
        if (auto* a = f_->findChild<QAction*>(QLatin1String(namen[int(druck)])))
            a->trigger();
    }
    bool Ausgegeben() const override { return f_->FAusgaben > 0; }
    void ReportAktualisieren() override { f_->RechnungReportAktualisieren(); }
    void BearbeitungZeigen(bool an) override { zeigen("PanelBearbeitung", an); }
    void TextvorlageZeigen(bool an) override { zeigen("PanelTextVorlage", an); }

private:
    // Finds the panel among the frame's children by object name. A renamed panel would still
    // compile but no longer react.
    void zeigen(const char* panel, bool an)
    {
        if (auto* p = f_->findChild<QFrame*>(QLatin1String(panel)))
            p->setVisible(an);
    }

    // Belongs to this widget through Qt's parent relation, so it is not deleted here. It is set in
    // the constructor and not changed afterwards.
    output::TFrameSeitenansicht* f_;
};
#endif

} // namespace

// Must run before the windows and menus that rely on these hooks are used, because the hooks are
// assigned here.
void AusgabeRegistrieren()
{
#ifdef VELMARO_SEITENANSICHT
    // the page view of the print windows
    SeitenansichtErzeugen() = [](QWidget* parent) { return new Seitenansicht(parent); };
    VorgangsdruckEinrichten();
    // the document editor of the open quote, order, delivery note, invoice or letter
    VorgangsEditorEinrichten();
#endif
#ifdef VELMARO_KOMMUNIKATION
    output::KommunikationDiensteEinrichten();
#endif
#ifdef VELMARO_BRIEFPAPIER
    output::BriefpapierDiensteEinrichten();
#endif
#ifdef VELMARO_VORLAGENDESIGNER
    // The dialog opens with a fixed choice, and the menu gets 0 whatever happened in it.
    MenueDienste().Dialoge[QStringLiteral("ActionVorlagenDesigner")] = [] {
        output::ReportVorlagenZeigen(QString(), QStringLiteral("04"));
        return 0;
    };
    // The update steps call these two through function pointers, so dbadmin needs no direct call
    // into the output.
    dbadmin::ReportVorlagenFelderErsetzen = output::ReportVorlagenFelderErsetzen;
    dbadmin::ReportVorlagenBriefMemoDurchRTFErsetzen = output::ReportVorlagenBriefMemoDurchRTFErsetzen;
#endif
#ifdef VELMARO_PORTO
    HauptfensterDienste().StampItBereitstellen = [] {
        QString meldung;
        const int r = output::TFO_STAMPITDM::Bereitstellen(QStringLiteral("QVA"), 5, meldung);
        // The further postage services are set up only for the result 1. The caller gets the
        // result unchanged in either case.
        if (r == 1)
            output::TFO_STAMPITDM::DiensteEinrichten();
        return r;
    };
    HauptfensterDienste().StampItMenueFuellen = [](QMenu* menu) {
        // Without an instance the menu is left as it is, so it may be filled before postage has
        // been provided.
        if (output::TFO_STAMPITDM* m = output::TFO_STAMPITDM::Instanz())
            m->MainMenueItemFuellen(menu);
    };
#endif
#ifdef VELMARO_AUSGABE
    GlobalDienste().SonderaktionenRegistrieren = output::SonderaktionenRegistrieren;
    GlobalDienste().SonderaktionenDeregistrieren = output::SonderaktionenDeregistrieren;
    // The hook is typed with plain int, hence the conversion of the print's result.
    output::PaketscheinDruckDienst()
        = [](fb::Transaction* t, int art, int id) { return int(output::PaketscheinDruck(t, art, id)); };
#endif
}
