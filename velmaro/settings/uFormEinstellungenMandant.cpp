#include "velmaro/settings/uFormEinstellungenMandant.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Modal.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uUN_Standardmeldungen.h"
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uNummernkreise.h"

#include <QKeySequence>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

TFormEinstellungenMandant::TFormEinstellungenMandant(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormEinstellungenMandant"));
    setWindowTitle(QStringLiteral("mandantenspezifische Einstellungen"));
    setEnterAsTab(true);
    auto* ok = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("&OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    auto* abbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrAbort); });
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    abbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    QWidget* client = clientArea();
    client->setMinimumSize(760, 560);
    auto* layout = new QVBoxLayout(client);
    Seiten = new QTabWidget(client);
    Seiten->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(Seiten);
    auto* einstellungen = new QWidget(Seiten);
    auto* nummern = new QWidget(Seiten);
    Seiten->addTab(einstellungen, QStringLiteral("Einstellungen"));
    Seiten->addTab(nummern, QStringLiteral("Nummernkreise"));
    Einstellungen = std::make_unique<TEinstellungenGruppe>(
        einstellungen, dm, [this, einstellungen] { Seiten->setCurrentWidget(einstellungen); });
    Nummernkreise
        = std::make_unique<TNummernkreiseSchritt>(nummern, dm, [this, nummern] { Seiten->setCurrentWidget(nummern); });

    addFooterButton(abbrechen, QStringLiteral("BitBtnAbbrechen"));
    addFooterButton(ok, QStringLiteral("BitBtnOK"), true);
}

TFormEinstellungenMandant::~TFormEinstellungenMandant() = default;

void TFormEinstellungenMandant::FormShow()
{
    if (gelesen_)
        return;
    gelesen_ = true;
    if (Einstellungen->auslesen())
        Nummernkreise->auslesen();
}

void TFormEinstellungenMandant::FormCloseQuery(int result, bool& canClose)
{
    if (result != mrOk)
        return;
    try {
        // every check before the first write
        if (!Einstellungen->pruefen() || !Nummernkreise->pruefen() || !Einstellungen->speichern()
            || !Nummernkreise->speichern())
            canClose = false;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        canClose = false;
    }
}

bool MandantenEinstellungenBearbeiten()
{
    TFO_KonfigurationFirmendatenDM dm(nullptr);
    TFO_KonfigurationFirmendatenDM* vorher = FO_KonfigurationFirmendatenDM;
    FO_KonfigurationFirmendatenDM = &dm;
    struct Zurueck
    {
        TFO_KonfigurationFirmendatenDM* alt;
        ~Zurueck() { FO_KonfigurationFirmendatenDM = alt; }
    } zurueck { vorher };
    dm.Oeffnen(false);
    bool ok = false;
    {
        TFormEinstellungenMandant f(dm);
        ok = ui::execModal(f) == ui::DialogBase::mrOk;
    }
    if (dm.Transaktion->inTransaction()) {
        if (ok)
            dm.Transaktion->commit();
        else
            dm.Transaktion->rollback();
    }
    dm.Schliessen();
    if (ok)
        TGlobal::EinstellungenLaden();
    return ok;
}
