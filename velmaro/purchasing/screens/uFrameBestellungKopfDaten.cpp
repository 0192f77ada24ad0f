/*
 * Puts four controls directly on the engine's purchase-order header query, so an entry changes the
 * header row itself and not a copy. Aktivieren loads the clerk list and attaches the header;
 * Deaktivieren writes what is still typed, posts the row and detaches, so the two calls belong
 * together as a pair. BestellKopfDatenZeigen runs them around a modal dialog and decides whether
 * the header is posted or cancelled. No commit is issued here.
 */
#include "velmaro/purchasing/screens/uFrameBestellungKopfDaten.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

} // namespace

TFrameBestellungKopfDaten::TFrameBestellungKopfDaten(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(S("FrameBestellungKopfDaten"));
    DataSourceKopf = new ui::DataSource(this);
    IBOQueryBAS_EMPLOYEES = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // Hidden employees are left out, so an order whose EMPLID points to one finds no row in this
    // list.
    IBOQueryBAS_EMPLOYEES->setSql(
        S("select ID, NAME1, NAME2, ADDRESS from BAS_EMPLOYEES where HIDDEN = 0 ORDER BY NAME1, NAME2;"));
    IBOQueryBAS_EMPLOYEES->setFetchWholeRows(true);
    DataSourceBAS_EMPLOYEES = new ui::DataSource(*IBOQueryBAS_EMPLOYEES, this);

    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    auto* gruppe = ui::make<QGroupBox>(this, S("GroupBoxKopfdaten"), S(" Weitere Daten der Bestellung "));
    auto* g = new QGridLayout(gruppe);
    EditBestellNr = ui::make<QLineEdit>(gruppe, S("EditBestellNr"));
    DateEditDatum = ui::make<ui::DbDateEdit>(gruppe, S("DateEditDatum"));
    LookupComboSachbearbeiter = ui::make<ui::LookupCombo>(gruppe, S("LookupComboSachbearbeiter"));
    LookupComboSachbearbeiter->setLookup(DataSourceBAS_EMPLOYEES, S("ID"), { S("NAME1"), S("NAME2") });
    DateEditLiefertermin = ui::make<ui::DbDateEdit>(gruppe, S("DateEditLiefertermin"));
    const std::pair<const char*, QWidget*> zeilen[] = { { "Bestell-Nr.:", EditBestellNr }, { "Datum:", DateEditDatum },
        { "Sachbearbeiter/-in :", LookupComboSachbearbeiter }, { "Liefertermin:", DateEditLiefertermin } };
    // r ends at 4, one past the last field, and that empty row takes the stretch, which keeps the
    // four fields together at the top.
    int r = 0;
    for (const auto& [titel, feld] : zeilen) {
        g->addWidget(new QLabel(S(titel), gruppe), r, 0);
        g->addWidget(feld, r++, 1);
    }
    g->setRowStretch(r, 1);
    haupt->addWidget(gruppe);
    // The links are made while DataSourceKopf has no data set; they carry values once Aktivieren
    // attaches the header.
    ui::bind(EditBestellNr, DataSourceKopf, S("PURCHASENO"));
    ui::bind(DateEditDatum, DataSourceKopf, S("PURCHASEDATE"));
    ui::bind(LookupComboSachbearbeiter, DataSourceKopf, S("EMPLID"));
    ui::bind(DateEditLiefertermin, DataSourceKopf, S("DELDATE_PLANNED"));
}

TFrameBestellungKopfDaten::~TFrameBestellungKopfDaten()
{
    // Both data sources are Qt children and die in the base destructor, after the members. Without
    // the detaching, DataSourceBAS_EMPLOYEES would still refer to a query its unique_ptr has
    // already freed.
    DataSourceKopf->clearDataSet();
    DataSourceBAS_EMPLOYEES->clearDataSet();
}

void TFrameBestellungKopfDaten::Aktivieren()
{
    ui::WaitCursor sanduhr;
    // The header is detached while the clerk list is reread and attached last, so the lookup has
    // its rows before the controls take over EMPLID.
    DataSourceKopf->clearDataSet();
    if (IBOQueryBAS_EMPLOYEES->active())
        IBOQueryBAS_EMPLOYEES->close();
    IBOQueryBAS_EMPLOYEES->open();
    LookupComboSachbearbeiter->refreshLookup();
    DataSourceKopf->setDataSet(DataModuleVorgaenge->IBOQueryMOV_PURCHASE);
}

void TFrameBestellungKopfDaten::Deaktivieren()
{
    fb::Query& k = DataModuleVorgaenge->IBOQueryMOV_PURCHASE;
    // what is still typed in a control goes into the header first
    for (QWidget* w : std::initializer_list<QWidget*> {
             EditBestellNr, DateEditDatum, LookupComboSachbearbeiter, DateEditLiefertermin })
        if (ui::FieldLink* l = ui::FieldLink::of(w); l && l->pending())
            l->write();
    // The state is read after the pending writes, so an edit they start is posted as well; a
    // header nobody is editing is left alone.
    if (k.state() == fb::DataSetState::Edit || k.state() == fb::DataSetState::Insert)
        k.post();
    DataSourceKopf->clearDataSet();
    IBOQueryBAS_EMPLOYEES->close();
}

TFormBestellKopfDaten::TFormBestellKopfDaten(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(S("FormBestellKopfDaten"));
    setWindowTitle(S("Weitere Daten..."));
    auto* layout = new QVBoxLayout(clientArea());
    FrameBestellungKopfDaten1 = new TFrameBestellungKopfDaten(clientArea());
    layout->addWidget(FrameBestellungKopfDaten1);
    ActionOK = actions().add(S("ActionOK"), S("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(
        S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    const auto& dienste = VorgangsMaskenDienste();
    ActionEinleitungstext = actions().add(
        S("ActionEinleitungstext"), S("Einleitungstext bearbeiten..."), QKeySequence(Qt::Key_F3), [&dienste] {
            // Tested at each key press and not when the dialog is built; an empty entry leaves the
            // key without effect.
            if (dienste.RechungsEinleitungstextBearbeiten)
                dienste.RechungsEinleitungstextBearbeiten();
        });
    ActionSchlusstext
        = actions().add(S("ActionSchlusstext"), S("Schlußtext bearbeiten..."), QKeySequence(Qt::Key_F4), [&dienste] {
              if (dienste.RechungsSchlusstextBearbeiten)
                  dienste.RechungsSchlusstextBearbeiten();
          });
    // "Weitere Funktionen" (F2): the text dialogs
    addFooterButton(ActionEinleitungstext, S("ButtonEinleitungstext"));
    addFooterButton(ActionSchlusstext, S("ButtonSchlusstext"));
    addFooterButton(ActionOK, S("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, S("ButtonAbbrechen"));
    setFixedSize(420, 230);
}

unsigned char BestellKopfDatenZeigen()
{
    fb::Query& k = DataModuleVorgaenge->IBOQueryMOV_PURCHASE;
    // Shared by the cancel and the failure path; outside Edit and Insert there is nothing to
    // cancel.
    const auto verwerfen = [&k] {
        if (k.state() == fb::DataSetState::Edit || k.state() == fb::DataSetState::Insert)
            k.cancel();
    };
    // 255 stands until a branch has run to its end, so an exception while posting is reported as a
    // failure even though OK was pressed.
    unsigned char ergebnis = 255;
    try {
        TFormBestellKopfDaten form(ui::mainWindow());
        form.FrameBestellungKopfDaten1->Aktivieren();
        // Every result other than mrOk counts as cancelling.
        if (ui::execModal(form) == ui::DialogBase::mrOk) {
            form.FrameBestellungKopfDaten1->Deaktivieren();
            ergebnis = 1;
        } else {
            // Must come before Deaktivieren, which posts a header that is still in Edit or Insert
            // and would save the cancelled changes.
            verwerfen();
            form.FrameBestellungKopfDaten1->Deaktivieren();
            ergebnis = 0;
        }
    } catch (const std::exception& e) {
        // The form is already destroyed here, and its frame has detached from the header; the
        // engine's query outlives it and can still be cancelled.
        verwerfen();
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    return ergebnis;
}
