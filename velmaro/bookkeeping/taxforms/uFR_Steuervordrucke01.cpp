/*
 * Draws the main-window frame with the tax-form picture buttons and runs what they start.
 * Registration gives the main window two callbacks: activating builds the data module and the
 * frame when they do not exist yet and shows the frame, deactivating frees both. Between these
 * calls the two objects live in file-level pointers. The profit statement asks for the data origin
 * and goes straight to the viewer, the VAT pre-return opens its list, and the annual return only
 * shows a notice. When the list reports an online update, a replaceable callback closes the main
 * window.
 */
#include "velmaro/bookkeeping/taxforms/uFR_Steuervordrucke01.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungenDM.h"
#include "velmaro/bookkeeping/taxforms/uFormMeldungDatenSteuervordruck.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFrameNummer = 35;
constexpr QSize kBildGroesse(150, 200);

// The frame belongs to its parent panel. QPointer becomes null when the panel deletes it, so
// Aktivieren then builds a new one instead of using a dead pointer.
QPointer<TFR_Steuervordrucke01> frame;
std::unique_ptr<TFR_SteuervordruckeDM> dm;

// the picture of a form on its button: a sheet with its title and ruled boxes
QIcon formularBild(const QString& titel, const QColor& farbe)
{
    QPixmap bild(kBildGroesse);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is 134 by 192 pixels; the margins of 8 and 4 leave room for the shadow, which is
    // shifted by 3.
    const QRect blatt(8, 4, kBildGroesse.width() - 16, kBildGroesse.height() - 8);
    p.fillRect(blatt.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(blatt, farbe.lighter(185));
    p.setPen(farbe.darker(150));
    p.drawRect(blatt);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(blatt.adjusted(6, 6, -6, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, titel);
    // With the sheet's top at 4 and its bottom at 195, y runs from 66 to 174 in steps of 12, which
    // gives ten ruled rows. Each line ends 4 pixels before its white box.
    for (int y = blatt.top() + 62; y < blatt.bottom() - 10; y += 12) {
        p.drawLine(blatt.left() + 8, y, blatt.right() - 44, y);
        p.fillRect(QRect(blatt.right() - 40, y - 8, 32, 9), Qt::white);
        p.drawRect(QRect(blatt.right() - 40, y - 8, 32, 9));
    }
    return QIcon(bild);
}

} // namespace

// The static object is created on the first call, so code that runs during start-up can use it
// whatever the order in which the source files are initialised.
TSteuervordruckeFrameDienste& SteuervordruckeFrameDienste()
{
    static TSteuervordruckeFrameDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(SteuervordruckeFrameDienste)

TFR_SteuervordruckeDM::TFR_SteuervordruckeDM(fb::Transaction* transaktion)
    : eigene_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
    , aufrufer_(transaktion)
{
    // Concurrency isolation shows all reads of this transaction the same state of the database. It
    // is only configured here, not started, which is why the destructor asks first.
    eigene_->setIsolation(fb::Isolation::Concurrency);
    eigene_->setReadOnly(true);
}

// Rolling back loses nothing, because the transaction is read-only.
TFR_SteuervordruckeDM::~TFR_SteuervordruckeDM()
{
    if (eigene_->started())
        eigene_->rollback();
}

TFR_Steuervordrucke01::TFR_Steuervordrucke01(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("FR_Steuervordrucke01"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    PanelHeader = new ui::GradientPanel(this);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    PanelHeader->setFixedHeight(34);
    auto* kopf = new QHBoxLayout(PanelHeader);
    LabelTitel = new QLabel(QStringLiteral("Steuervordrucke"), PanelHeader);
    LabelTitel->setObjectName(QStringLiteral("LabelTitel"));
    QFont titel = LabelTitel->font();
    titel.setBold(true);
    titel.setPointSizeF(titel.pointSizeF() * 1.5);
    LabelTitel->setFont(titel);
    kopf->addWidget(LabelTitel);
    spalte->addWidget(PanelHeader);
    PanelClient = new QWidget(this);
    PanelClient->setObjectName(QStringLiteral("PanelClient"));
    spalte->addWidget(PanelClient, 1);

    PanelButtons = new QWidget(PanelClient);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto* reihe = new QHBoxLayout(PanelButtons);
    reihe->setSpacing(24);
    // Builds one group box with its picture button. The action belongs to the frame, not to the
    // button, and the caption's outer blanks serve the box title only, so the action text is
    // trimmed.
    auto knopf = [&](const char* gruppe, const char* aktion, const QString& beschriftung, const QString& bildTitel,
                     const QColor& farbe, std::function<void()> fn) {
        auto* box = new QGroupBox(beschriftung, PanelButtons);
        box->setObjectName(QLatin1String(gruppe));
        auto* l = new QVBoxLayout(box);
        auto* a = new QAction(beschriftung.trimmed(), this);
        a->setObjectName(QLatin1String(aktion));
        a->setIcon(formularBild(bildTitel, farbe));
        connect(a, &QAction::triggered, this, std::move(fn));
        addAction(a);
        auto* b = new QToolButton(box);
        // Cuts the six letters of "Action" off the name: "ActionEUER" gives "ButtonEUER". Every
        // name passed in has to begin with that word.
        b->setObjectName(QStringLiteral("Button") + QLatin1String(aktion).mid(6));
        b->setDefaultAction(a);
        b->setIconSize(kBildGroesse);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        l->addWidget(b, 0, Qt::AlignCenter);
        reihe->addWidget(box);
        return a;
    };
    ActionEUER = knopf("GroupBoxEUER", "ActionEUER", QStringLiteral(" Einnahmenüberschussrechnung "),
        QStringLiteral("Einnahmen-überschuss-rechnung 2006"), QColor(0x2f, 0x6b, 0x3a),
        [this] { ActionEUERExecute(); });
    ActionUSTVA = knopf("GroupBoxUSTVA", "ActionUSTVA", QStringLiteral(" Umsatzsteuer-Voranmeldung "),
        QStringLiteral("Umsatzsteuer-Voranmeldung 2006"), QColor(0x2f, 0x6b, 0x3a), [this] { ActionUSTVAExecute(); });
    ActionUSTEKL = knopf("GroupBoxUSTEKL", "ActionUSTEKL", QStringLiteral(" Umsatzsteuererklärung "),
        QStringLiteral("Umsatzsteuer-erklärung"), QColor(0x3a, 0x4f, 0x8a), [this] { ActionUSTEKLExecute(); });
    // PanelButtons is in no layout of PanelClient; its size and position come from here and from
    // resizeEvent.
    PanelButtons->adjustSize();
    LayoutAnwenden();
}

void TFR_Steuervordrucke01::LayoutAnwenden()
{
    // While no layout is loaded, the default values of a fresh TAnwendungslayout apply. The
    // reference may point to this local object, so it has to live until the end of the method.
    TAnwendungslayout standard;
    const TAnwendungslayout& l = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    PanelHeader->setGradient(ui::toQColor(l.Farbe_BackgroundFrameHeaderStart),
        ui::toQColor(l.Farbe_BackgroundFrameHeaderEnd), static_cast<ui::GradientDirection>(l.GradientDirection));
    QPalette pal = LabelTitel->palette();
    pal.setColor(QPalette::WindowText, ui::toQColor(l.Farbe_FontFrameCaption));
    LabelTitel->setPalette(pal);
}

void TFR_Steuervordrucke01::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // the buttons stay in the middle
    const QSize s = PanelButtons->sizeHint();
    // In a client area 900 wide, a row of 600 starts at 150. If the area is narrower than the row,
    // the start turns negative and both ends are cut off equally.
    PanelButtons->setGeometry(
        (PanelClient->width() - s.width()) / 2, (PanelClient->height() - s.height()) / 2, s.width(), s.height());
}

void TFR_Steuervordrucke01::ActionEUERExecute()
{
    // the profit statement of the year the forms are drawn for
    const int jahr = NeuestesFormularJahr().Jahr;
    switch (uFormMeldungDatenSteuervordruck::Anzeigen()) {
    case 1:
        // The bookings are collected for the whole calendar year, 1 January to 31 December. The
        // form opens only when this returned 1, so a cancelled or failed run does not lead to the
        // viewer.
        if (FibuTabelleFuellen(true, true, true, QDate(jahr, 1, 1), QDate(jahr, 12, 31), true) == 1)
            SteuerVordruckAnzeigen_EUER(1, true, jahr);
        break;
    case 2:
        SteuerVordruckAnzeigen_EUER(1, false, jahr);
        break;
    default:
        break;
    }
}

void TFR_Steuervordrucke01::ActionUSTVAExecute()
{
    // The list is always shown first; its result decides whether the callback matters. The
    // callback is tested because calling an empty std::function throws.
    if (uFO_USTVoranmeldungenDM::Anzeigen(nullptr) == 2 && SteuervordruckeFrameDienste().HauptfensterSchliessen)
        SteuervordruckeFrameDienste().HauptfensterSchliessen();
}

void TFR_Steuervordrucke01::ActionUSTEKLExecute()
{
    HinweisAnzeigen(QStringLiteral("Das Formular der Umsatzsteuererklärung 2006 steht zur Zeit noch nicht zur "
                                   "Verfügung."));
}

namespace uFR_SteuervordruckeDM {

void Aktivieren(fb::Transaction* transaktion, QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    // this frame has no grid
    AktuellesFrameGrid = nullptr;
    AktuellesFrameDataSet = nullptr;
    // The transaction is stored only when the data module is created. A second activation without
    // Deaktivieren in between keeps the first one and ignores the argument.
    if (!dm)
        dm = std::make_unique<TFR_SteuervordruckeDM>(transaktion);
    if (!frame) {
        frame = new TFR_Steuervordrucke01(panel);
        if (panel) {
            if (!panel->layout()) {
                auto* l = new QVBoxLayout(panel);
                l->setContentsMargins(0, 0, 0, 0);
            }
            panel->layout()->addWidget(frame);
        }
    }
    if (FormMain)
        ContainerAktionBeiFocuswechsel(FormMain, true);
    // The colours are set again on each activation, so a layout changed in the meantime shows up
    // on an existing frame.
    frame->LayoutAnwenden();
    frame->show();
}

void Deaktivieren()
{
    const ui::WaitCursor sanduhr;
    // The frame may already have gone with its panel, hence the test. Deleting it also clears the
    // QPointer, and the next Aktivieren starts afresh.
    if (frame) {
        frame->hide();
        delete frame.data();
    }
    dm.reset();
}

TFR_Steuervordrucke01* Frame()
{
    return frame.data();
}

} // namespace uFR_SteuervordruckeDM

void SteuervordruckeFrameRegistrieren()
{
    // The main window passes only a panel, so the wrapper adds a null transaction to fit the
    // signature of Aktivieren.
    FrameRegistrieren(kFrameNummer,
        { QStringLiteral("uFR_SteuervordruckeDM"),
            [](QWidget* panel) { uFR_SteuervordruckeDM::Aktivieren(nullptr, panel); },
            [] { uFR_SteuervordruckeDM::Deaktivieren(); } });
}
