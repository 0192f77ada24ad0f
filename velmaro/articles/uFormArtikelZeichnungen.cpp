/*
 * Shows and edits the drawings of one article, where each slot has a tab, a name column and a
 * print flag in BAS_ARTICLES and a picture file found through the name. Bearbeiten calls
 * ArtikelOeffnen to set ordner_ and load the record, then runs the dialog, whose FormShow displays
 * the active slot. namen_ mirrors the name columns, and file paths, the overwrite question and the
 * enabled print boxes depend on it, so a change to a column has to be matched there. fuellen_ is
 * set while code fills the header or changes print boxes, so that their signals do not write to
 * the record. Rotating and inverting rewrite the file at once, zooming changes only the view.
 */
#include "velmaro/articles/uFormArtikelZeichnungen.h"

#include "platform/fb/Query.h"
#include "platform/report/Error.h"
#include "platform/report/layout/RenderedDocument.h"
#include "platform/report/output/Print.h"
#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/articles/uArtikelZeichnungen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/scan/MyScanRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Has no condition of its own: oeffnen appends the where clause directly, so the trailing blank is
// needed. ID must stay in the list as the key link of the live query, as must the columns built by
// nameFeld and druckFeld.
const QString kSpalten = QStringLiteral(
    "select ID, ARTNO, DESCRIPTION, DRAWING1, DRAWING2, DRAWING3, DRAWING4, DRAWING5, CUSTOMDRAWING, DRAWING1PRINT, "
    "DRAWING2PRINT, DRAWING3PRINT, DRAWING4PRINT, DRAWING5PRINT, CUSTOMDRAWINGPRINT from BAS_ARTICLES ");

// Slots count from 0 and columns from 1: slot 0 is DRAWING1, slot 4 is DRAWING5. druckFeld follows
// the same rule.
QString nameFeld(int slot)
{
    return QStringLiteral("DRAWING%1").arg(slot + 1);
}

QString druckFeld(int slot)
{
    return QStringLiteral("DRAWING%1PRINT").arg(slot + 1);
}

// The callers compare the answer with ui::Yes, so any other outcome counts as a refusal.
ui::Button frage(const QString& caption, const QString& text, QWidget* parent)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = caption;
    r.text = text;
    r.buttons = ui::buttons(ui::Yes, ui::No);
    r.parent = parent;
    return ui::showMessage(r);
}

void meldung(ui::Icon icon, const QString& caption, const QString& text, QWidget* parent)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = caption;
    r.text = text;
    r.parent = parent;
    // Callers such as AusDateiLaden and Scannen still hold a wait cursor at this point, which
    // would otherwise stay over the message.
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    ui::showMessage(r);
}

void dateiformatFehler(QWidget* parent)
{
    meldung(ui::Icon::Warning, QStringLiteral("Falsches Dateiformat..."),
        QStringLiteral(
            "Es ist ein Fehler beim Öffnen der Datei aufgetreten!\r\n\r\nDateiformat wird nicht unterstützt!"),
        parent);
}

void scanFehler(QWidget* parent)
{
    meldung(ui::Icon::Error, QStringLiteral("Fehler beim Scannen..."),
        QStringLiteral("Es ist ein Fehler beim Scannen der Datei aufgetreten!"), parent);
}

// the window to the front again after a dialog of its own or of the scanner
void nachVorne(QWidget* w)
{
    w->raise();
    w->activateWindow();
}

} // namespace

// ---- the view of one slot

TZeichnungsAnsicht::TZeichnungsAnsicht(QWidget* parent)
    : QWidget(parent)
{
    // Fills the whole area with the palette's base colour, since paintEvent draws the picture only
    // and leaves the margins around it alone.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

// Returns to the fitted view each time, so a zoom chosen before is lost when a slot is shown anew
// or its picture is rotated.
void TZeichnungsAnsicht::setBild(const QImage& bild)
{
    bild_ = bild;
    passend_ = true;
    update();
}

// In the fitted view the value follows from the present widget size: a 1600 x 800 picture in an
// 800 x 600 widget gives the smaller of 0.5 and 0.75, so 50. The zoom commands start from this
// value and thus continue from what is on screen.
int TZeichnungsAnsicht::prozent() const
{
    if (!passend_)
        return prozent_;
    // Keeps the divisions below away from zero; without a picture the scale counts as 100.
    if (bild_.isNull() || bild_.width() <= 0 || bild_.height() <= 0)
        return 100;
    const double x = double(width()) / bild_.width();
    const double y = double(height()) / bild_.height();
    return int(std::min(x, y) * 100.0);
}

// A value below kKleinsterZoom is ignored altogether, so the fitted view also stays on. There is
// no upper limit here; Vergroessern checks that before its step.
void TZeichnungsAnsicht::setProzent(int prozent)
{
    if (prozent < kKleinsterZoom)
        return;
    prozent_ = prozent;
    passend_ = false;
    update();
}

void TZeichnungsAnsicht::setPassend()
{
    passend_ = true;
    update();
}

void TZeichnungsAnsicht::paintEvent(QPaintEvent*)
{
    if (bild_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF groesse = bild_.size();
    if (passend_)
        groesse.scale(size(), Qt::KeepAspectRatio);
    else
        groesse *= prozent_ / 100.0;
    // Centres the picture. If it is larger than the widget, the offset turns negative: 400 wide
    // with a 600 wide picture starts at -100, so both sides are cut equally.
    const QRectF ziel(QPointF((width() - groesse.width()) / 2.0, (height() - groesse.height()) / 2.0), groesse);
    p.drawImage(ziel, bild_);
}

// ---- the window

TFormArtikelZeichnungen::TFormArtikelZeichnungen(fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    // Both queries work in the transaction passed in, which must therefore stay valid as long as
    // the form; the form calls no commit on it. No article is loaded yet: ArtikelOeffnen has to
    // follow before the dialog is shown.
    setObjectName(QStringLiteral("FormArtikelZeichnungen"));
    setWindowTitle(QStringLiteral("Zeichnung"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setMinimumSize(798, 598);
    fb::Connection& verbindung = DataModuleMain->IB_ConnectionMain;
    IBOQueryBAS_ARTICLES = std::make_unique<fb::Query>(verbindung, &transaktion_);
    // The form changes the record through edit() and post() on this query, which needs the live
    // mode, the table to update and ID as its key.
    IBOQueryBAS_ARTICLES->setRequestLive(true);
    IBOQueryBAS_ARTICLES->setUpdateTable(QStringLiteral("BAS_ARTICLES"));
    IBOQueryBAS_ARTICLES->setKeyLinks({ QStringLiteral("ID") });
    IBOQueryArtikelLookup = std::make_unique<fb::Query>(verbindung, &transaktion_);
    IBOQueryArtikelLookup->setSql(
        QStringLiteral("select ID, ARTNO, DESCRIPTION from BAS_ARTICLES where ID > 0 order by ARTNO"));

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);

    // the header with the switcher
    auto* kopf = new QGridLayout;
    kopf->addWidget(new QLabel(QStringLiteral("Art.-Nr.:"), client), 0, 0);
    LabelArtikelnummer = ui::make<QLabel>(client, QStringLiteral("LabelArtikelnummer"));
    kopf->addWidget(LabelArtikelnummer, 0, 1);
    kopf->addWidget(new QLabel(QStringLiteral("Artikelbezeichnung:"), client), 1, 0);
    LabelBezeichnung = ui::make<QLabel>(client, QStringLiteral("LabelBezeichnung"));
    kopf->addWidget(LabelBezeichnung, 1, 1);
    kopf->setColumnStretch(1, 1);
    kopf->addWidget(new QLabel(QStringLiteral("Nach Artikelnummer suchen:"), client), 0, 2);
    ComboBoxArtikel = ui::make<QComboBox>(client, QStringLiteral("ComboBoxArtikel"));
    ComboBoxArtikel->setEditable(true);
    // A number typed and finished with Enter is a search, so it must not become a new entry of the
    // list.
    ComboBoxArtikel->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxArtikel->setMinimumWidth(220);
    auto* liste = new QTreeView(ComboBoxArtikel);
    liste->setRootIsDecorated(false);
    liste->header()->hide();
    // Column 0 holds the article number, which is the text of the combo box and what findText
    // searches; column 1 adds the description in the opened list only.
    ComboBoxArtikel->setModel(new QStandardItemModel(0, 2, ComboBoxArtikel));
    ComboBoxArtikel->setView(liste);
    kopf->addWidget(ComboBoxArtikel, 1, 2);
    layout->addLayout(kopf);
    connect(ComboBoxArtikel, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (!fuellen_ && i >= 0)
            ArtikelWechseln(ComboBoxArtikel->itemText(i));
    });
    connect(ComboBoxArtikel->lineEdit(), &QLineEdit::returnPressed, this,
        [this] { ArtikelWechseln(ComboBoxArtikel->currentText()); });

    // the tools, the tabs and the print flags
    auto& a = actions();
    using D = TFormArtikelZeichnungen;
    // Angles count clockwise, so the left turn is passed as 270 degrees.
    static constexpr ui::Command<D> kWerkzeuge[] = {
        { &D::ActionVergroessern, "ActionVergroessern", "+", 0, [](D& d) { d.Vergroessern(); } },
        { &D::ActionVerkleinern, "ActionVerkleinern", "−", 0, [](D& d) { d.Verkleinern(); } },
        { &D::ActionRechtsDrehen, "ActionRechtsDrehen", "↻", 0, [](D& d) { d.Drehen(90); } },
        { &D::ActionLinksDrehen, "ActionLinksDrehen", "↺", 0, [](D& d) { d.Drehen(270); } },
        { &D::ActionPassend, "ActionPassend", "▣", 0, [](D& d) { d.Passend(); } },
        { &D::ActionInvertieren, "ActionInvertieren", "◐", 0, [](D& d) { d.Invertieren(); } },
    };
    // Sets the action members named in the table; the tooltips and the tool bar below use these
    // pointers and have to come after it.
    ui::addCommands(a, *this, kWerkzeuge);
    ActionVergroessern->setToolTip(QStringLiteral("Ansicht vergrößern"));
    ActionVerkleinern->setToolTip(QStringLiteral("Ansicht verkleinern"));
    ActionRechtsDrehen->setToolTip(QStringLiteral("Nach rechts drehen"));
    ActionLinksDrehen->setToolTip(QStringLiteral("Nach links drehen"));
    ActionPassend->setToolTip(QStringLiteral("Ansichtsgröße passend"));
    ActionInvertieren->setToolTip(QStringLiteral("Invertieren"));

    auto* mitte = new QHBoxLayout;
    auto* werkzeuge = ui::make<QToolBar>(client, QStringLiteral("ToolBarWerkzeuge"));
    werkzeuge->setOrientation(Qt::Vertical);
    werkzeuge->addActions({ ActionVergroessern, ActionVerkleinern, ActionRechtsDrehen, ActionLinksDrehen, ActionPassend,
        ActionInvertieren });
    mitte->addWidget(werkzeuge);
    PageControl = ui::make<QTabWidget>(client, QStringLiteral("PageControl"));
    for (int s = 0; s < kZeichnungen; ++s) {
        Ansicht[size_t(s)] = ui::make<TZeichnungsAnsicht>(PageControl, QStringLiteral("ImageZeichnung%1").arg(s + 1));
        PageControl->addTab(Ansicht[size_t(s)], QStringLiteral("Zeichnung %1").arg(s + 1));
    }
    // Connected only after the tabs exist: the first tab added becomes current and emits the
    // signal, and slotZeigen would then run before an article is open.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int s) {
        if (!fuellen_ && s >= 0)
            slotZeigen(s, true);
    });
    mitte->addWidget(PageControl, 1);
    layout->addLayout(mitte, 1);

    auto* flags = new QHBoxLayout;
    flags->addWidget(new QLabel(QStringLiteral("Mit dem Laufzettel zu druckende Zeichnungen:"), client));
    for (int s = 0; s < kZeichnungen; ++s) {
        QCheckBox* box
            = ui::make<QCheckBox>(client, QStringLiteral("CheckBoxZ%1").arg(s + 1), QStringLiteral("Z%1").arg(s + 1));
        box->setToolTip(QStringLiteral("Wählen Sie hier die Zeichnung aus, die im Auftrag bei Laufzetteldruck "
                                       "automatisch gedruckt werden soll."));
        // slotSetzen writes name and flag together, so the unchanged name goes along. The guard
        // keeps kopfZeigen from writing back the record it is just displaying.
        connect(box, &QCheckBox::toggled, this, [this, s](bool an) {
            if (!fuellen_)
                slotSetzen(s, namen_[size_t(s)], an ? 1 : 0);
        });
        CheckBoxDruck[size_t(s)] = box;
        flags->addWidget(box);
    }
    flags->addStretch(1);
    layout->addLayout(flags);

    // the footer
    static constexpr ui::Command<D> kFussBefehle[] = {
        { &D::ActionLaden, "ActionLaden", "Aus Datei laden...", Qt::Key_F6, [](D& d) { d.AusDateiLaden(); } },
        { &D::ActionDrucken, "ActionDrucken", "Drucken", Qt::Key_F7, [](D& d) { d.Drucken(); } },
        { &D::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F8, [](D& d) { d.Loeschen(); } },
        { &D::ActionScannen, "ActionScannen", "Scannen", Qt::Key_F2, [](D& d) { d.ButtonScannen->showMenu(); } },
        { &D::ActionDirektScannen, "ActionDirektScannen", "Direkt scannen...", Qt::Key_F3,
            [](D& d) { d.Scannen(false); } },
        { &D::ActionDialogScannen, "ActionDialogScannen", "Dialog zum Scannen öffnen...", Qt::Key_F4,
            [](D& d) { d.Scannen(true); } },
        { &D::ActionScannerAuswaehlen, "ActionScannerAuswaehlen", "Scanner auswählen...", Qt::Key_F5,
            [](D&) { MorvikScanner().ScannerAuswaehlen(); } },
        { &D::ActionSchliessen, "ActionSchliessen", "Schliessen", Qt::Key_F12, [](D& d) { d.setModalResult(mrOk); } },
    };
    ui::addCommands(a, *this, kFussBefehle);

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionLaden, QStringLiteral("RzBitBtnLaden"));
    // ActionScannen opens this button's menu and Scannen hands the button to the scanner. Both
    // read the pointer only when they run, so setting it after the command table is early enough.
    ButtonScannen = addFooterButton(ActionScannen, QStringLiteral("RzMenuButtonScannen"));
    MenuScannen = new QMenu(ButtonScannen);
    MenuScannen->setObjectName(QStringLiteral("PopupMenuScannen"));
    MenuScannen->addAction(ActionDirektScannen);
    MenuScannen->addAction(ActionDialogScannen);
    MenuScannen->addSeparator();
    MenuScannen->addAction(ActionScannerAuswaehlen);
    ButtonScannen->setMenu(MenuScannen);
    addFooterButton(ActionDrucken, QStringLiteral("RzBitBtnDrucken"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);
    resize(minimumSize());
    // The tools stay off until a slot turns out to hold a readable drawing.
    werkzeugeFreigeben(false);
}

// Defined where fb::Query is a complete type, which the unique_ptr members need in order to delete
// their queries.
TFormArtikelZeichnungen::~TFormArtikelZeichnungen() = default;

// A tab widget without a current tab reports -1; the result is raised to 0 so that it can index
// the slot arrays.
int TFormArtikelZeichnungen::AktiverSlot() const
{
    return std::max(0, PageControl->currentIndex());
}

// Derived from namen_, so the result changes as soon as the name does. Callers take an empty path
// as a slot without a drawing.
QString TFormArtikelZeichnungen::datei(int slot) const
{
    return ZeichnungsDatei(namen_[size_t(slot)]);
}

// Replaces the open record and refills namen_. The caller supplies the condition and the name of
// its parameter. If no row is found, all names become empty, and a column holding only blanks
// counts as an empty slot too. Pending edits have to be posted beforehand, as ArtikelWechseln
// does.
void TFormArtikelZeichnungen::oeffnen(const QString& sql, const QVariant& wert, const QString& parameter)
{
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    q.close();
    q.setSql(kSpalten + sql);
    q.paramByName(parameter).setValue(wert);
    q.open();
    for (int s = 0; s < kZeichnungen; ++s)
        namen_[size_t(s)] = q.eof() ? QString() : q.fieldByName(nameFeld(s)).asString().trimmed();
}

// Must run before the dialog is shown, because ordner_ is needed for the placeholder and for new
// names. It loads the record by ID and rebuilds the selection list from all articles the lookup
// returns; the pictures themselves are read later by slotZeigen.
void TFormArtikelZeichnungen::ArtikelOeffnen(int id)
{
    ordner_ = ZeichnungsOrdner();
    oeffnen(QStringLiteral("where ID=:ID"), id, QStringLiteral("ID"));
    fuellen_ = true;
    auto* modell = static_cast<QStandardItemModel*>(ComboBoxArtikel->model());
    modell->removeRows(0, modell->rowCount());
    fb::Query& l = *IBOQueryArtikelLookup;
    l.close();
    for (l.open(); !l.eof(); l.next()) {
        auto* nummer = new QStandardItem(l.fieldByName(QStringLiteral("ARTNO")).asString());
        nummer->setData(l.fieldByName(QStringLiteral("ID")).asInteger(), Qt::UserRole);
        modell->appendRow(
            { nummer, new QStandardItem(l.fieldByName(QStringLiteral("DESCRIPTION")).asString().left(40)) });
    }
    fuellen_ = false;
    kopfZeigen();
}

void TFormArtikelZeichnungen::kopfZeigen()
{
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    const QString nummer = q.eof() ? QString() : q.fieldByName(QStringLiteral("ARTNO")).asString();
    // Without this, each box whose state changes would emit toggled and write to the record
    // through slotSetzen while the header is still being filled.
    fuellen_ = true;
    LabelArtikelnummer->setText(nummer);
    LabelBezeichnung->setText(q.eof() ? QString() : q.fieldByName(QStringLiteral("DESCRIPTION")).asString());
    // findText gives -1 for a number not in the list, which empties the edit line; setEditText
    // afterwards makes sure that the number is shown anyway.
    ComboBoxArtikel->setCurrentIndex(ComboBoxArtikel->findText(nummer));
    ComboBoxArtikel->setEditText(nummer);
    for (int s = 0; s < kZeichnungen; ++s)
        CheckBoxDruck[size_t(s)]->setChecked(!q.eof() && q.fieldByName(druckFeld(s)).asInteger() == 1);
    fuellen_ = false;
}

// Compares the whole number with both sides in upper case, so "ab-12" finds "AB-12". Header,
// active slot and print boxes are refreshed in either case; the return value tells whether the
// number was found.
bool TFormArtikelZeichnungen::ArtikelWechseln(const QString& artikelnummer)
{
    ui::WaitCursor warten;
    // Has to come first, since oeffnen closes the query and with it the record being edited.
    postenWennBearbeitet();
    // Remembered before the search replaces the row, as the way back if nothing is found; 0 if no
    // article was open.
    const int bisher
        = IBOQueryBAS_ARTICLES->eof() ? 0 : IBOQueryBAS_ARTICLES->fieldByName(QStringLiteral("ID")).asInteger();
    oeffnen(QStringLiteral("where (upper(ARTNO) = :ARTNO)"), artikelnummer.toUpper(), QStringLiteral("ARTNO"));
    const bool gefunden = !IBOQueryBAS_ARTICLES->eof();
    // an unknown number keeps the article shown
    if (!gefunden)
        oeffnen(QStringLiteral("where ID=:ID"), bisher, QStringLiteral("ID"));
    kopfZeigen();
    slotZeigen(AktiverSlot(), false);
    druckFlagsFreigeben();
    return gefunden;
}

// Relies on namen_ and ordner_, which ArtikelOeffnen must have set by then.
void TFormArtikelZeichnungen::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    druckFlagsFreigeben();
    slotZeigen(AktiverSlot(), true);
}

// Does not refuse closing; it only writes a record still being edited before the queries are
// closed.
void TFormArtikelZeichnungen::FormCloseQuery(int, bool&)
{
    postenWennBearbeitet();
    IBOQueryArtikelLookup->close();
}

void TFormArtikelZeichnungen::postenWennBearbeitet()
{
    if (IBOQueryBAS_ARTICLES->state() == fb::DataSetState::Edit)
        IBOQueryBAS_ARTICLES->post();
}

// A print flag can be chosen only for a slot with a drawing name. Since namen_ decides, this has
// to run again after another article was loaded.
void TFormArtikelZeichnungen::druckFlagsFreigeben()
{
    for (int s = 0; s < kZeichnungen; ++s)
        CheckBoxDruck[size_t(s)]->setEnabled(!namen_[size_t(s)].isEmpty());
}

// Covers the actions that need a drawing. Loading and scanning are left out, as they are what
// fills an empty slot.
void TFormArtikelZeichnungen::werkzeugeFreigeben(bool an)
{
    for (QAction* w : { ActionVergroessern, ActionVerkleinern, ActionRechtsDrehen, ActionLinksDrehen, ActionPassend,
             ActionInvertieren, ActionLoeschen, ActionDrucken })
        actions().setEnabled(w, an);
}

// Only the view gets the placeholder, namen_ stays empty. Thus bildSpeichern and Drucken, which
// check for a path or a name, leave it alone. Without a placeholder file the area stays blank.
void TFormArtikelZeichnungen::platzhalterZeigen(int slot)
{
    const QString platzhalter = ZeichnungsPlatzhalter(ordner_);
    Ansicht[size_t(slot)]->setBild(platzhalter.isEmpty() ? QImage() : ZeichnungLesen(platzhalter));
}

// Showing a slot can change the record: if its file is missing or cannot be read, the name is
// removed from the column and from namen_, and the placeholder appears. With leer the column
// receives an empty string, as on a tab change and in FormShow, otherwise NULL, as after
// ArtikelWechseln.
void TFormArtikelZeichnungen::slotZeigen(int slot, bool leer)
{
    actions().setEnabled(ActionLaden, true);
    const QString name = namen_[size_t(slot)];
    const QString pfad = datei(slot);
    // A missing file and an unreadable one both end as a null picture and so take the same way
    // below.
    const QImage bild = pfad.isEmpty() || !QFileInfo(pfad).isFile() ? QImage() : ZeichnungLesen(pfad);
    if (!bild.isNull()) {
        Ansicht[size_t(slot)]->setBild(bild);
        werkzeugeFreigeben(true);
        return;
    }
    // a name without its file (or no drawing name at all) is repaired: the print flag stays
    if (!name.isEmpty() && !IBOQueryBAS_ARTICLES->eof()) {
        fb::Query& q = *IBOQueryBAS_ARTICLES;
        q.edit();
        q.fieldByName(nameFeld(slot)).setValue(leer ? QVariant(QString()) : QVariant());
        q.post();
        namen_[size_t(slot)].clear();
        CheckBoxDruck[size_t(slot)]->setEnabled(false);
    }
    platzhalterZeigen(slot);
    werkzeugeFreigeben(false);
}

// Writes name and flag of one slot in a single post and stores an empty name as NULL. Without an
// open record it does nothing. namen_ is not touched here; the callers that change a name have to
// update it themselves.
void TFormArtikelZeichnungen::slotSetzen(int slot, const QVariant& name, const QVariant& druck)
{
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    if (q.eof())
        return;
    // A record already in edit state is not opened again; its pending values go out with the same
    // post.
    if (q.state() == fb::DataSetState::Browse)
        q.edit();
    const QString text = name.toString();
    q.fieldByName(nameFeld(slot)).setValue(text.isEmpty() ? QVariant() : QVariant(text));
    q.fieldByName(druckFeld(slot)).setValue(druck);
    q.post();
}

// An empty slot needs no question. woher is the verb that ends the second sentence of the text,
// "laden" or "einscannen"; the slot is shown counted from 1.
bool TFormArtikelZeichnungen::ueberschreibenErlaubt(int slot, const QString& woher)
{
    if (namen_[size_t(slot)].isEmpty())
        return true;
    const QString text = QStringLiteral(
        "Zeichnung %1 ist bei diesem Artikel bereits vorhanden.\r\nSie können entweder die vorhandene Zeichnung mit "
        "der neuen überschreiben oder die neue Zeichnung über eine der 4 weiteren Registerkarten %2.\r\n\r\nSoll die "
        "vorhandene Zeichung überschrieben werden?")
                             .arg(slot + 1)
                             .arg(woher);
    return frage(QStringLiteral("Zeichnung überschreiben..."), text, this) == ui::Yes;
}

// Common end of loading and scanning. The file belonging to name must already be complete, because
// from here on the record points to it.
void TFormArtikelZeichnungen::neueZeichnungUebernehmen(int slot, const QString& name)
{
    // Has to be fetched before namen_ changes, since datei() would then return the new path.
    const QString alteDatei = datei(slot);
    slotSetzen(slot, name, 1);
    namen_[size_t(slot)] = name;
    // The flag 1 was already stored by slotSetzen; checking the box with its signal active would
    // write the record a second time.
    fuellen_ = true;
    CheckBoxDruck[size_t(slot)]->setEnabled(true);
    CheckBoxDruck[size_t(slot)]->setChecked(true);
    fuellen_ = false;
    // the old drawing goes only once the new one is stored
    if (!alteDatei.isEmpty() && alteDatei != datei(slot))
        QFile::remove(alteDatei);
    // Read from the stored file, so the view shows what was really saved and not the picture still
    // in memory.
    Ansicht[size_t(slot)]->setBild(ZeichnungLesen(datei(slot)));
    werkzeugeFreigeben(true);
}

// The chosen file is decoded and written anew under a generated name, not copied, and itself stays
// unchanged. The slot is fixed at the start and used to the end. If the user declines to
// overwrite, the file dialog does not open at all.
void TFormArtikelZeichnungen::AusDateiLaden()
{
    const int slot = AktiverSlot();
    if (!ueberschreibenErlaubt(slot, QStringLiteral("laden")))
        return;
    ui::WaitCursor warten;
    ui::FileRequest r;
    r.caption = QStringLiteral("Öffnen");
    r.filters = { QStringLiteral("Alle (*.jpeg *.jpg *.png *.bmp *.tif *.tiff)"),
        QStringLiteral("Portable Network Graphic (*.png)"), QStringLiteral("JPEG Image File (*.jpg)"),
        QStringLiteral("JPEG Image File (*.jpeg)"), QStringLiteral("Bitmaps (*.bmp)"),
        QStringLiteral("TIFF Image File (*.tif *.tiff)") };
    r.parent = this;
    const QString gewaehlt = [&] {
        // Gives the normal pointer while the file dialog is open; the end of the lambda drops it
        // again before the picture is read.
        ui::WaitCursor normal(ui::ScreenCursor::Default);
        return ui::openFileName(r);
    }();
    nachVorne(this);
    if (gewaehlt.isEmpty())
        return;

    // the picture, its new name and its file; nothing of the old drawing changes before
    const QImage bild = ZeichnungLesen(gewaehlt);
    // A name is claimed only for a readable picture. An unreadable one leaves the name empty, so
    // the path is empty as well and the check below reports the wrong format.
    const QString name = bild.isNull() ? QString() : NeuerZeichnungsname(ordner_);
    const QString ziel = ZeichnungsDatei(name);
    if (ziel.isEmpty() || !ZeichnungSchreiben(bild, ziel)) {
        if (!ziel.isEmpty())
            QFile::remove(ziel);
        // Takes away the claimed or partly written file, so that a failed attempt leaves none
        // behind.
        dateiformatFehler(this);
        return;
    }
    neueZeichnungUebernehmen(slot, name);
}

// Unlike loading, this claims the name before there is a picture, because the scanner needs a path
// to write to. Each exit after a failed scan therefore removes both the page and the claimed file.
// The old drawing stays in place until neueZeichnungUebernehmen runs.
void TFormArtikelZeichnungen::Scannen(bool dialogZeigen)
{
    const int slot = AktiverSlot();
    if (!ueberschreibenErlaubt(slot, QStringLiteral("einscannen")))
        return;
    ui::WaitCursor warten;
    const QString name = NeuerZeichnungsname(ordner_);
    if (name.isEmpty()) {
        scanFehler(this);
        return;
    }
    // the scanner writes beside the claimed file, which the page then replaces at once
    const QString ziel = ZeichnungsDatei(name);
    const QString seite = ordner_ + QLatin1Char('/') + name + QStringLiteral("-scan.png");
    // Has to be set before Execute, which takes no path of its own.
    MorvikScanner().Dateiname = seite;
    const bool gescannt = MorvikScanner().Execute(ButtonScannen, dialogZeigen);
    nachVorne(this);
    // Ends without a message here, unlike the failure below, where a page was reported but could
    // not be used.
    if (!gescannt) {
        QFile::remove(seite);
        QFile::remove(ziel);
        return;
    }
    // moveFile reports success as 0. Reading the result once more keeps a page that cannot be
    // decoded from being entered in the record.
    if (rtl::moveFile(seite, ziel) != 0 || ZeichnungLesen(ziel).isNull()) {
        QFile::remove(seite);
        QFile::remove(ziel);
        scanFehler(this);
        return;
    }
    neueZeichnungUebernehmen(slot, name);
}

void TFormArtikelZeichnungen::Loeschen()
{
    const int slot = AktiverSlot();
    if (frage(QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Soll die ausgewählte Zeichnung wirklich gelöscht werden?"), this)
        != ui::Yes)
        return;
    const QString pfad = datei(slot);
    if (!pfad.isEmpty())
        QFile::remove(pfad);
    slotSetzen(slot, QVariant(), 0);
    // The guard matters here: namen_ still holds the old name, so a toggled signal from the box
    // would write that name back into the column just cleared.
    fuellen_ = true;
    CheckBoxDruck[size_t(slot)]->setChecked(false);
    CheckBoxDruck[size_t(slot)]->setEnabled(false);
    fuellen_ = false;
    namen_[size_t(slot)].clear();
    platzhalterZeigen(slot);
    werkzeugeFreigeben(false);
}

// Overwrites the slot's own file under the same name, so the record needs no change. The view is
// set only after a successful write; on failure it goes on showing the picture as it was.
void TFormArtikelZeichnungen::bildSpeichern(const QImage& bild)
{
    const int slot = AktiverSlot();
    const QString pfad = datei(slot);
    // without a drawing of its own the slot shows at most the placeholder, which stays as it is
    if (pfad.isEmpty() || bild.isNull())
        return;
    if (!ZeichnungSchreiben(bild, pfad)) {
        meldung(ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.").arg(pfad), this);
        return;
    }
    Ansicht[size_t(slot)]->setBild(bild);
}

// Works on the full picture held by the view, not on its zoomed display, and stores the result at
// once. Four right turns in a row thus mean four writes.
void TFormArtikelZeichnungen::Drehen(int winkel)
{
    bildSpeichern(ZeichnungGedreht(Ansicht[size_t(AktiverSlot())]->bild(), winkel));
}

void TFormArtikelZeichnungen::Invertieren()
{
    bildSpeichern(ZeichnungInvertiert(Ansicht[size_t(AktiverSlot())]->bild()));
}

// Steps from the percentage on screen, also when the picture was fitted. At the upper limit the
// same value is set again, which still turns a fitted view into a fixed zoom.
void TFormArtikelZeichnungen::Vergroessern()
{
    TZeichnungsAnsicht* v = Ansicht[size_t(AktiverSlot())];
    const int prozent = v->prozent();
    v->setProzent(prozent < TZeichnungsAnsicht::kGroessterZoom ? prozent + TZeichnungsAnsicht::kZoomSchritt : prozent);
}

// If the step would fall below kKleinsterZoom, the present value is passed back instead. If that
// value is itself too small, as for a large picture fitted to the window, setProzent ignores it
// and the view stays fitted.
void TFormArtikelZeichnungen::Verkleinern()
{
    TZeichnungsAnsicht* v = Ansicht[size_t(AktiverSlot())];
    const int prozent = v->prozent();
    const int kleiner = prozent - TZeichnungsAnsicht::kZoomSchritt;
    v->setProzent(kleiner >= TZeichnungsAnsicht::kKleinsterZoom ? kleiner : std::max(prozent, 1));
}

void TFormArtikelZeichnungen::Passend()
{
    Ansicht[size_t(AktiverSlot())]->setPassend();
}

// Prints the stored picture whatever zoom is set. The check of the name keeps the placeholder from
// being printed.
void TFormArtikelZeichnungen::Drucken()
{
    const QImage& bild = Ansicht[size_t(AktiverSlot())]->bild();
    if (bild.isNull() || namen_[size_t(AktiverSlot())].isEmpty())
        return;
    ui::WaitCursor warten;
    ZeichnungDrucken(bild, QStringLiteral("Zeichnung %1").arg(AktiverSlot() + 1));
}

// ---- printing and the entry point

report::RenderedPage ZeichnungsSeite(const QImage& bild, const report::PageSetup& seite)
{
    // The page consists of one picture item that covers the printable area; the aspect and
    // centring flags leave free space at the sides or above and below when the proportions differ.
    report::RenderedPage page;
    report::DisplayItem item;
    item.type = report::DisplayItem::Type::Image;
    item.rect = QRectF(seite.margins.left(), seite.margins.top(), seite.printableWidth(), seite.printableHeight());
    item.picture.image = bild;
    item.keepAspect = true;
    item.centred = true;
    item.component = QStringLiteral("Zeichnung");
    page.items.push_back(std::move(item));
    return page;
}

// Returns true only if the report output says that it printed. A report::Error is shown as a
// message and gives false; other exceptions pass on to the caller.
bool ZeichnungDrucken(const QImage& bild, const QString& titel)
{
    report::RenderedDocument doc;
    doc.name = titel;
    // Laid out with the document's own page setup, so that the margins used for the picture match
    // the page being printed.
    doc.pages.push_back(ZeichnungsSeite(bild, doc.page));
    try {
        return report::printDocument(doc, {}).printed;
    } catch (const report::Error& e) {
        meldung(ui::Icon::Error, QStringLiteral("Fehler..."), e.message(), nullptr);
        return false;
    }
}

namespace uFormArtikelZeichnungen {

// Runs the dialog in the caller's transaction, or in the main one if the pointer is null. The
// result is the id passed in, even if the user switched to another article meanwhile.
int Bearbeiten(int id, fb::Transaction* transaktion)
{
    TFormArtikelZeichnungen form(transaktion ? *transaktion : DataModuleMain->IB_TransactionMain());
    form.ArtikelOeffnen(id);
    ui::execModal(form);
    form.IBOQueryBAS_ARTICLES->close();
    return id;
}

} // namespace uFormArtikelZeichnungen
