/*
 * Lets the user design a letterhead in a modal window and stores the result as a definition file
 * with an SVG picture beside it. The window owns the design, the selection as indices into its
 * object list, and the active tool; the drawing surface keeps only the state of a running drag and
 * reads and changes the rest through the window. Mouse clicks, menu commands and text input change
 * the design and mostly end in AuswahlAnzeigen, which brings buttons, menus and the page into line
 * with it. The free function at the end loads an existing definition, runs the window and saves
 * only after OK.
 */
#include "velmaro/output/uFO_BriefpapierEMF01.h"

#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace output {

namespace {

constexpr int kGriff = 7; // the size handle at an object's lower right corner
constexpr int kEinfuegenVersatz = 10; // pasted objects lie this far right and down
const QString kMimeTyp = QStringLiteral("application/x-velmaro-briefkopf");

// QRect::right() and bottom() name the last pixel inside, hence the + 1. For a rectangle at 0,0 of
// 100 x 50 the handle covers x 93 to 99 and y 43 to 49, so it lies wholly inside the object.
// Painting and hit testing both use this function and therefore agree.
QRect griff(const QRect& r)
{
    return QRect(r.right() - kGriff + 1, r.bottom() - kGriff + 1, kGriff, kGriff);
}

// how the page shows a picture: like the image control, while the letterhead's picture
// follows its own rule (BriefkopfEntwurf::zeichnen)
void bildAnzeigen(QPainter& p, const BriefkopfObjekt& o)
{
    QImage bild;
    // An object without a picture, or with bytes that Qt cannot decode, gets a dashed frame, so
    // that it can still be seen and selected.
    if (o.bild.isEmpty() || !bild.loadFromData(o.bild)) {
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edge one pixel outside the given size; the
        // adjustment keeps the frame inside the rectangle.
        p.drawRect(o.rect.adjusted(0, 0, -1, -1));
        return;
    }
    // Without dehnen the picture keeps its own size. With it, a 200 x 100 picture in a 100 x 100
    // rectangle becomes 100 x 50 if seitenverhaeltnis is set, otherwise 100 x 100.
    QSize groesse = bild.size();
    if (o.dehnen)
        groesse = o.seitenverhaeltnis ? groesse.scaled(o.rect.size(), Qt::KeepAspectRatio) : o.rect.size();
    QRect ziel(o.rect.topLeft(), groesse);
    if (o.zentriert)
        ziel.moveCenter(o.rect.center());
    // An unstretched picture can be larger than its object, so it is clipped to the rectangle;
    // restore() lifts the clip again for the objects painted after it.
    p.save();
    p.setClipRect(o.rect);
    p.drawImage(ziel, bild);
    p.restore();
}

// writes daten to a new file beside ziel and returns its name; nothing is left on failure
QString nebenSchreiben(const QString& ziel, const QByteArray& daten)
{
    // a name that a file cannot take fails here, before either file is replaced
    if (QFileInfo(ziel).isDir())
        throw std::runtime_error(std::strerror(EISDIR));
    // The new file lies in the target's own folder under the target's name plus ".neu"; an older
    // file of that name is overwritten. A short write or a failed flush counts as failure, just
    // like a failed open.
    QFile f(ziel + QStringLiteral(".neu"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(daten) == daten.size() && f.flush())
        return f.fileName();
    // The reason is read first because QFile::remove() resets the file's error.
    const QString grund = f.errorString();
    f.remove();
    throw std::runtime_error(grund.toStdString());
}

// Puts the finished file in the place of ziel. rtl::publishFile reports 0 for success, otherwise
// an error number that becomes the exception's text; the unused new file is deleted before the
// throw.
void veroeffentlichen(const QString& neu, const QString& ziel)
{
    if (const int fehler = rtl::publishFile(neu, ziel); fehler != 0) {
        QFile::remove(neu);
        throw std::runtime_error(std::strerror(fehler));
    }
}

} // namespace

// --- the surface ---------------------------------------------------------------------------------

TBriefkopfFlaeche::TBriefkopfFlaeche(TFO_BriefpapierEMF01& form)
    : form_(form)
{
    setObjectName(QStringLiteral("Flaeche"));
    setFixedSize(kBriefkopfBreite, kBriefkopfHoehe);
    // paintEvent fills the whole page white itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
    setMouseTracking(false);
}

// Paints in list order, so a later object covers an earlier one; FlaecheKlick searches from the
// end of the list to match. The selection comes last and stays visible above all objects.
void TBriefkopfFlaeche::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (const BriefkopfObjekt& o : form_.Entwurf().objekte) {
        switch (o.art) {
        case BriefkopfObjekt::Art::Text:
            p.setFont(o.font);
            p.setPen(o.schriftFarbe);
            p.drawText(o.rect, static_cast<int>(o.ausrichtung | Qt::AlignTop), o.text);
            break;
        case BriefkopfObjekt::Art::Grafik:
            bildAnzeigen(p, o);
            break;
        case BriefkopfObjekt::Art::Linie: {
            // A line is drawn by the design's own drawing code, through a temporary design that
            // holds just this object.
            BriefkopfEntwurf eine;
            eine.objekte.push_back(o);
            eine.zeichnen(p);
            break;
        }
        }
    }
    // the selection: a frame and the size handle
    const auto& objekte = form_.Entwurf().objekte;
    for (int i : form_.Auswahl()) {
        const QRect r = objekte[static_cast<std::size_t>(i)].rect;
        p.setPen(QPen(QColor(0, 120, 215), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The handle appears only with a single selection, the same condition under which
        // mousePressEvent accepts a drag on it.
        if (form_.Auswahl().size() == 1)
            p.fillRect(griff(r), QColor(0, 120, 215));
    }
}

// Starts a drag. The handle is tested before FlaecheKlick, because the click would otherwise
// select another object lying on top of that corner. After FlaecheKlick the tool may already be
// back at Markieren, so an object just inserted can be dragged with the same press; while a tool
// is held, no drag begins.
void TBriefkopfFlaeche::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint punkt = e->position().toPoint();
    const auto& objekte = form_.Entwurf().objekte;
    if (form_.AktuellesWerkzeug() == TFO_BriefpapierEMF01::Werkzeug::Markieren && form_.Auswahl().size() == 1
        && griff(objekte[static_cast<std::size_t>(form_.Auswahl()[0])].rect).contains(punkt)) {
        ziehen_ = Ziehen::Groesse;
    } else {
        form_.FlaecheKlick(punkt, e->modifiers());
        ziehen_ = form_.AktuellesWerkzeug() == TFO_BriefpapierEMF01::Werkzeug::Markieren && !form_.Auswahl().empty()
            ? Ziehen::Verschieben
            : Ziehen::Nichts;
    }
    start_ = punkt;
    // The rectangles are taken after the click, since the click may have changed the selection.
    // They stand in the order of Auswahl(), which mouseMoveEvent relies on.
    startRects_.clear();
    for (int i : form_.Auswahl())
        startRects_.push_back(objekte[static_cast<std::size_t>(i)].rect);
}

// Each move is computed from the rectangles at the press, not from the last position, so limits
// applied on the way do not add up. A start width of 100 dragged by -150 gives 1, and dragging
// back restores the old width. If the selection no longer has the size it had at the press,
// nothing is moved.
void TBriefkopfFlaeche::mouseMoveEvent(QMouseEvent* e)
{
    if (ziehen_ == Ziehen::Nichts || startRects_.size() != form_.Auswahl().size())
        return;
    const QPoint d = e->position().toPoint() - start_;
    auto& objekte = form_.Entwurf().objekte;
    for (std::size_t k = 0; k < startRects_.size(); ++k) {
        const int i = form_.Auswahl()[k];
        BriefkopfObjekt& o = objekte[static_cast<std::size_t>(i)];
        if (ziehen_ == Ziehen::Verschieben)
            o.rect.moveTopLeft(startRects_[k].topLeft() + d);
        else
            o.rect.setSize(
                QSize(std::max(1, startRects_[k].width() + d.x()), std::max(1, startRects_[k].height() + d.y())));
        // Applies the object's own size limits and refreshes the display, which also updates the
        // horizontal and vertical check marks of a line.
        form_.ObjektGeaendert(i);
    }
}

void TBriefkopfFlaeche::mouseReleaseEvent(QMouseEvent*)
{
    ziehen_ = Ziehen::Nichts;
}

void TBriefkopfFlaeche::contextMenuEvent(QContextMenuEvent* e)
{
    // The object under the pointer is selected first, so the menu fits it. If that object belongs
    // to a selected group, the group stays selected and no menu appears, as KontextMenueFuellen
    // needs a single object.
    form_.FlaecheKlick(e->pos(), Qt::NoModifier);
    QMenu kontext;
    if (form_.KontextMenueFuellen(kontext))
        kontext.exec(e->globalPos());
}

// --- the window ----------------------------------------------------------------------------------

TFO_BriefpapierEMF01::TFO_BriefpapierEMF01(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_BriefpapierEMF01"));
    setWindowTitle(QStringLiteral("Briefpapier gestalten"));
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    ToolBar = new QToolBar(c);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Werkzeuge = new QActionGroup(this);
    // Builds a tool's action. Shift held while choosing the tool keeps it active for several
    // insertions.
    auto werkzeug = [this](const char* name, const char* text, Werkzeug w) {
        QAction* a = actions().add(QString::fromLatin1(name), QString::fromUtf8(text), QKeySequence(),
            [this, w] { WerkzeugWaehlen(w, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
        a->setCheckable(true);
        Werkzeuge->addAction(a);
        ToolBar->addAction(a);
        return a;
    };
    ActionMarkieren = werkzeug("ActionMarkieren", "Markieren", Werkzeug::Markieren);
    ActionTextEinfuegen = werkzeug("ActionTextEinfuegen", "Text einfügen", Werkzeug::Text);
    ActionLinieEinfuegen = werkzeug("ActionLinieEinfuegen", "Linie einfügen", Werkzeug::Linie);
    ActionGrafikEinfuegen = werkzeug("ActionGrafikEinfuegen", "Grafik einfügen", Werkzeug::Grafik);
    ActionMarkieren->setChecked(true);
    ToolBar->addSeparator();
    ActionKopieren = actions().add(QStringLiteral("ActionKopieren"), QStringLiteral("&Kopieren"),
        QKeySequence(QKeySequence::Copy), [this] { Kopieren(); });
    ActionEinfuegen = actions().add(QStringLiteral("ActionEinfuegen"), QStringLiteral("&Einfügen"),
        QKeySequence(QKeySequence::Paste), [this] { Einfuegen(); });
    // There is nothing to paste until Kopieren has filled kopie_.
    ActionEinfuegen->setEnabled(false);
    ToolBar->addAction(ActionKopieren);
    ToolBar->addAction(ActionEinfuegen);
    ToolBar->addSeparator();
    EditText = new QLineEdit(ToolBar);
    EditText->setObjectName(QStringLiteral("EditText"));
    EditText->setFixedWidth(160);
    EditText->installEventFilter(this);
    // textEdited reports only the user's typing, so the setText in AuswahlAnzeigen does not come
    // back here as a change.
    connect(EditText, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (BriefkopfObjekt* o = einzeln(); o && o->art == BriefkopfObjekt::Art::Text) {
            o->text = t;
            // The width grows with the text but does not shrink: at a width of 100, a text of 120
            // pixels gives 122, while one of 50 leaves 100.
            o->rect.setWidth(std::max(o->rect.width(), QFontMetrics(o->font).horizontalAdvance(t) + 2));
            Neuzeichnen();
        }
    });
    // In a toolbar a widget is shown and hidden through the action that addWidget returns, so that
    // action is kept.
    editAktion_ = ToolBar->addWidget(EditText);
    ButtonEigenschaften = new QToolButton(ToolBar);
    ButtonEigenschaften->setObjectName(QStringLiteral("ButtonEigenschaften"));
    ButtonEigenschaften->setPopupMode(QToolButton::InstantPopup);
    knopfAktion_ = ToolBar->addWidget(ButtonEigenschaften);
    spalte->addWidget(ToolBar);

    // the commands of each kind, for the properties button and the context menu
    MenuText = new QMenu(QStringLiteral("Text"), this);
    MenuText->setObjectName(QStringLiteral("MenuText"));
    ActionSchriftart = MenuText->addAction(
        QStringLiteral("&Schriftart wählen..."), this, [this] { sicher([this] { SchriftartWaehlen(); }); });
    ActionLinks = MenuText->addAction(QStringLiteral("&Links ausrichten"), this, [this] { Ausrichten(Qt::AlignLeft); });
    ActionRechts
        = MenuText->addAction(QStringLiteral("&Rechts ausrichten"), this, [this] { Ausrichten(Qt::AlignRight); });
    ActionZentriert = MenuText->addAction(QStringLiteral("&Zentriert"), this, [this] { Ausrichten(Qt::AlignHCenter); });
    MenuGrafik = new QMenu(QStringLiteral("Grafik"), this);
    MenuGrafik->setObjectName(QStringLiteral("MenuGrafik"));
    ActionGrafikLaden
        = MenuGrafik->addAction(QStringLiteral("Grafik laden..."), this, [this] { sicher([this] { GrafikLaden(); }); });
    // The pointer to member lets one handler serve all four switches. It is tied to triggered,
    // which setChecked does not emit, so AuswahlAnzeigen can set the check marks without changing
    // the object.
    auto schalter = [this](const char* text, bool BriefkopfObjekt::*feld) {
        QAction* a = MenuGrafik->addAction(QString::fromUtf8(text));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, feld](bool an) { GrafikSchalter(feld, an); });
        return a;
    };
    ActionDehnen = schalter("Dehnen", &BriefkopfObjekt::dehnen);
    ActionSeitenverhaeltnis = schalter("Seitenverhältnis beibehalten", &BriefkopfObjekt::seitenverhaeltnis);
    ActionAutoGroesse = schalter("autom. Größenanpassung", &BriefkopfObjekt::autoGroesse);
    ActionGrafikZentriert = schalter("Zentriert", &BriefkopfObjekt::zentriert);
    MenuLinie = new QMenu(QStringLiteral("Linie"), this);
    MenuLinie->setObjectName(QStringLiteral("MenuLinie"));
    ActionFarbe
        = MenuLinie->addAction(QStringLiteral("Farbe wählen..."), this, [this] { sicher([this] { FarbeWaehlen(); }); });
    ActionHorizontal = MenuLinie->addAction(QStringLiteral("Horizontal"), this, [this] {
        if (BriefkopfObjekt* o = einzeln()) {
            o->horizontalMachen();
            // The click has already toggled this item's check mark; both marks are set again from
            // the line's actual shape.
            AuswahlAnzeigen();
        }
    });
    ActionVertikal = MenuLinie->addAction(QStringLiteral("Vertikal"), this, [this] {
        if (BriefkopfObjekt* o = einzeln()) {
            o->vertikalMachen();
            AuswahlAnzeigen();
        }
    });
    ActionHorizontal->setCheckable(true);
    ActionVertikal->setCheckable(true);

    ScrollBox = new QScrollArea(c);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setBackgroundRole(QPalette::Dark);
    Flaeche = new TBriefkopfFlaeche(*this);
    ScrollBox->setWidget(Flaeche);
    // Wheel events arrive at the scroll area's viewport, so the filter must sit there.
    ScrollBox->viewport()->installEventFilter(this);
    spalte->addWidget(ScrollBox, 1);

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    resize(kBriefkopfBreite + 144, 720);
    // Sets the first state of buttons and menus. It must come after all of them and the surface
    // exist, because it touches them without a null test.
    AuswahlAnzeigen();
}

void TFO_BriefpapierEMF01::Laden(const QString& definitionDatei)
{
    QFile f(definitionDatei);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    // If reading the definition throws, the old design and selection stay as they were. Afterwards
    // the selection must be cleared, as its indices belong to the old object list.
    entwurf_ = BriefkopfEntwurf::ausDefinition(f.readAll());
    auswahl_.clear();
    ScrollBox->verticalScrollBar()->setValue(0);
    AuswahlAnzeigen();
}

// Writes the SVG picture and the definition, returning 1, or 0 for an empty name; a failure
// throws. The picture takes the definition's name up to the last dot: kopf.v2.def gives
// kopf.v2.svg.
int TFO_BriefpapierEMF01::Speichern(const QString& definitionDatei)
{
    if (definitionDatei.isEmpty())
        return 0;
    const QFileInfo fi(definitionDatei);
    const QString bildDatei = DateiOhneGrossKlein(fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".svg")));
    const QByteArray bild = entwurf_.svg();
    ScrollBox->verticalScrollBar()->setValue(0);
    const QByteArray definition = entwurf_.definition();
    // both files are complete on disk before either replaces its predecessor
    const QString definitionZiel = DateiOhneGrossKlein(definitionDatei);
    const QString bildNeu = nebenSchreiben(bildDatei, bild);
    QString definitionNeu;
    try {
        definitionNeu = nebenSchreiben(definitionZiel, definition);
    } catch (...) {
        QFile::remove(bildNeu);
        throw;
    }
    // veroeffentlichen deletes the new picture itself when it fails, so only the new definition is
    // left to remove here; both old files are then still in place.
    try {
        veroeffentlichen(bildNeu, bildDatei);
    } catch (...) {
        QFile::remove(definitionNeu);
        throw;
    }
    veroeffentlichen(definitionNeu, definitionZiel);
    return 1;
}

void TFO_BriefpapierEMF01::Auswaehlen(std::vector<int> indizes)
{
    auswahl_ = std::move(indizes);
    AuswahlAnzeigen();
}

// Markieren is never held, because it is the tool the window returns to after an insertion.
void TFO_BriefpapierEMF01::WerkzeugWaehlen(Werkzeug w, bool festhalten)
{
    werkzeug_ = w;
    werkzeugFest_ = festhalten && w != Werkzeug::Markieren;
    // The array is indexed by the enum's value, so its order must match that of Werkzeug. The
    // action group unchecks the previous tool.
    QAction* a[] = { ActionMarkieren, ActionTextEinfuegen, ActionLinieEinfuegen, ActionGrafikEinfuegen };
    a[static_cast<int>(w)]->setChecked(true);
    Flaeche->setCursor(w == Werkzeug::Markieren ? Qt::ArrowCursor : Qt::CrossCursor);
}

// With an insertion tool, a click creates an object at the point and selects it alone. With
// Markieren it changes the selection: without Ctrl, a click on empty page clears it; with Ctrl,
// such a click leaves it unchanged.
void TFO_BriefpapierEMF01::FlaecheKlick(const QPoint& punkt, Qt::KeyboardModifiers modifiers)
{
    if (werkzeug_ != Werkzeug::Markieren) {
        const auto art = werkzeug_ == Werkzeug::Text ? BriefkopfObjekt::Art::Text
            : werkzeug_ == Werkzeug::Linie           ? BriefkopfObjekt::Art::Linie
                                                     : BriefkopfObjekt::Art::Grafik;
        BriefkopfObjekt o = BriefkopfObjekt::neu(art, punkt, schrift_);
        o.name = entwurf_.freierName(art);
        entwurf_.objekte.push_back(std::move(o));
        if (!werkzeugFest_)
            WerkzeugWaehlen(Werkzeug::Markieren, false);
        Auswaehlen({ static_cast<int>(entwurf_.objekte.size()) - 1 });
        return;
    }
    // the topmost object under the point; Ctrl adds it to the selection or takes it out
    int treffer = -1;
    for (int i = static_cast<int>(entwurf_.objekte.size()) - 1; i >= 0 && treffer < 0; --i)
        if (entwurf_.objekte[static_cast<std::size_t>(i)].rect.contains(punkt))
            treffer = i;
    std::vector<int> neu;
    if (modifiers & Qt::ControlModifier) {
        neu = auswahl_;
        if (treffer >= 0) {
            const auto it = std::find(neu.begin(), neu.end(), treffer);
            if (it == neu.end())
                neu.push_back(treffer);
            else
                neu.erase(it);
        }
    } else if (treffer >= 0) {
        // A click on an object that is already selected keeps the whole selection, so a group can
        // be dragged by one of its members.
        neu = std::find(auswahl_.begin(), auswahl_.end(), treffer) != auswahl_.end() ? auswahl_
                                                                                     : std::vector<int> { treffer };
    }
    Auswaehlen(std::move(neu));
}

// Returns the menu of the single selected object's kind, or null when no object or more than one
// is selected. The menu still belongs to the window.
QMenu* TFO_BriefpapierEMF01::EigenschaftenMenue() const
{
    if (auswahl_.size() != 1)
        return nullptr;
    switch (entwurf_.objekte[static_cast<std::size_t>(auswahl_[0])].art) {
    case BriefkopfObjekt::Art::Text:
        return MenuText;
    case BriefkopfObjekt::Art::Grafik:
        return MenuGrafik;
    case BriefkopfObjekt::Art::Linie:
        return MenuLinie;
    }
    return nullptr;
}

bool TFO_BriefpapierEMF01::KontextMenueFuellen(QMenu& menue) const
{
    QMenu* art = EigenschaftenMenue();
    if (!art)
        return false;
    // addMenu and addAction do not take ownership, so the window's menus and actions outlive the
    // temporary context menu.
    menue.addMenu(art);
    menue.addSeparator();
    menue.addAction(ActionKopieren);
    menue.addAction(ActionEinfuegen);
    return true;
}

void TFO_BriefpapierEMF01::ObjektGeaendert(int index)
{
    BriefkopfObjekt& o = entwurf_.objekte[static_cast<std::size_t>(index)];
    o.rect.setSize(o.begrenzt(o.rect.size()));
    AuswahlAnzeigen();
}

void TFO_BriefpapierEMF01::Neuzeichnen()
{
    Flaeche->update();
}

// The pointer leads into the object list and becomes invalid when objects are added or the design
// is replaced, so it is fetched anew for each command and not stored.
BriefkopfObjekt* TFO_BriefpapierEMF01::einzeln()
{
    return auswahl_.size() == 1 ? &entwurf_.objekte[static_cast<std::size_t>(auswahl_[0])] : nullptr;
}

// Derives the state of buttons, menus, text field and page from the design and the selection. Code
// that changes the selection, or a property shown here, has to call it; for changes seen only on
// the page Neuzeichnen is enough.
void TFO_BriefpapierEMF01::AuswahlAnzeigen()
{
    BriefkopfObjekt* o = einzeln();
    ActionKopieren->setEnabled(!auswahl_.empty());
    QMenu* menue = EigenschaftenMenue();
    const bool text = o && o->art == BriefkopfObjekt::Art::Text;
    editAktion_->setVisible(text);
    knopfAktion_->setVisible(menue != nullptr);
    // setText moves the cursor to the end and drops the marked text, so it is called only when the
    // field really differs from the object.
    if (text && EditText->text() != o->text)
        EditText->setText(o->text);
    if (menue) {
        ButtonEigenschaften->setMenu(menue);
        ButtonEigenschaften->setText(menue == MenuText ? QStringLiteral("Text-Eigenschaften")
                : menue == MenuGrafik                  ? QStringLiteral("Grafik-Eigenschaften")
                                                       : QStringLiteral("Linien-Eigenschaften"));
    }
    if (o && o->art == BriefkopfObjekt::Art::Grafik) {
        ActionDehnen->setChecked(o->dehnen);
        ActionSeitenverhaeltnis->setChecked(o->seitenverhaeltnis);
        ActionAutoGroesse->setChecked(o->autoGroesse);
        ActionGrafikZentriert->setChecked(o->zentriert);
    }
    if (o && o->art == BriefkopfObjekt::Art::Linie) {
        ActionHorizontal->setChecked(o->istHorizontal());
        ActionVertikal->setChecked(o->istVertikal());
    }
    Neuzeichnen();
}

// Copies the objects by value into kopie_, so later edits do not affect the copy. Einfuegen reads
// kopie_, not the clipboard, which receives the same objects as a definition under the program's
// own type and takes ownership of the mime data.
void TFO_BriefpapierEMF01::Kopieren()
{
    if (auswahl_.empty())
        return;
    kopie_.objekte.clear();
    for (int i : auswahl_)
        kopie_.objekte.push_back(entwurf_.objekte[static_cast<std::size_t>(i)]);
    auto* mime = new QMimeData;
    mime->setData(kMimeTyp, kopie_.definition());
    QGuiApplication::clipboard()->setMimeData(mime);
    ActionEinfuegen->setEnabled(true);
}

void TFO_BriefpapierEMF01::Einfuegen()
{
    std::vector<int> neu;
    // The loop works on a copy of each object, so kopie_ itself keeps its positions and names. An
    // object copied at 50,20 is pasted at 60,30 under a free name.
    for (BriefkopfObjekt o : kopie_.objekte) {
        o.rect.translate(kEinfuegenVersatz, kEinfuegenVersatz);
        o.name = entwurf_.freierName(o.art);
        entwurf_.objekte.push_back(std::move(o));
        neu.push_back(static_cast<int>(entwurf_.objekte.size()) - 1);
    }
    // One copy serves for one paste; the next Kopieren enables the action again.
    ActionEinfuegen->setEnabled(false);
    Auswaehlen(std::move(neu));
}

// The chosen font is kept in schrift_, which FlaecheKlick also hands to objects inserted later. A
// selected text object is then resized to its text: 88 pixels of text give a width of 90, with the
// height of one line.
void TFO_BriefpapierEMF01::SchriftartWaehlen()
{
    BriefkopfObjekt* o = einzeln();
    if (!ui::fontBox(o ? o->font : schrift_, schrift_, this))
        return;
    if (o && o->art == BriefkopfObjekt::Art::Text) {
        o->font = schrift_;
        const QFontMetrics fm(o->font);
        o->rect.setSize(QSize(fm.horizontalAdvance(o->text) + 2, fm.height()));
    }
    AuswahlAnzeigen();
}

void TFO_BriefpapierEMF01::Ausrichten(Qt::Alignment a)
{
    if (BriefkopfObjekt* o = einzeln()) {
        o->ausrichtung = a;
        Neuzeichnen();
    }
}

// Gives the object the picture's size in pixels, its top left corner staying in place. With
// autoGroesse off, or a picture that cannot be decoded, the rectangle remains unchanged.
void TFO_BriefpapierEMF01::BildGroesseAnpassen(BriefkopfObjekt& o)
{
    QImage bild;
    if (o.autoGroesse && bild.loadFromData(o.bild))
        o.rect.setSize(bild.size());
}

void TFO_BriefpapierEMF01::GrafikLaden()
{
    BriefkopfObjekt* o = einzeln();
    if (!o)
        return;
    ui::FileRequest r;
    r.caption = QStringLiteral("Grafikdatei wählen...");
    r.folder = ProgrammOrdner();
    r.filters = { QStringLiteral("Grafikdateien (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"),
        QStringLiteral("Alle Dateien (*.*)") };
    r.parent = this;
    const QString datei = ui::openFileName(r);
    if (datei.isEmpty())
        return;
    QFile f(datei);
    QImage probe;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    const QByteArray daten = f.readAll();
    // The data is decoded as a test before the object is touched, so an unreadable file leaves the
    // old picture in place. What is stored are the file's original bytes, not the decoded image.
    if (!probe.loadFromData(daten))
        throw std::runtime_error("Die Datei enthält keine lesbare Grafik.");
    o->bild = daten;
    BildGroesseAnpassen(*o);
    AuswahlAnzeigen();
}

void TFO_BriefpapierEMF01::GrafikSchalter(bool BriefkopfObjekt::*schalter, bool an)
{
    if (BriefkopfObjekt* o = einzeln()) {
        o->*schalter = an;
        // This runs after every one of the four switches, so while autoGroesse is on, changing
        // another switch also resets a size altered by dragging.
        BildGroesseAnpassen(*o);
        AuswahlAnzeigen();
    }
}

void TFO_BriefpapierEMF01::FarbeWaehlen()
{
    BriefkopfObjekt* o = einzeln();
    if (!o)
        return;
    if (!ui::colorBox(o->linienFarbe, o->linienFarbe, this))
        return;
    Neuzeichnen();
}

// Qt does not support exceptions that leave a slot, so commands that can fail run through here. An
// error ends the window with kFehlerErgebnis, and BriefPapierEMFGestalten shows the text kept in
// Fehler.
void TFO_BriefpapierEMF01::sicher(const std::function<void()>& befehl)
{
    try {
        befehl();
    } catch (const std::exception& e) {
        Fehler = QString::fromUtf8(e.what());
        setModalResult(kFehlerErgebnis);
    }
}

bool TFO_BriefpapierEMF01::eventFilter(QObject* watched, QEvent* event)
{
    // entering the text field stops copying and pasting
    if (watched == EditText && event->type() == QEvent::FocusIn) {
        // The event is not consumed, so the field still receives the focus. Copying returns with
        // the next AuswahlAnzeigen that finds a selection, pasting with the next Kopieren.
        ActionKopieren->setEnabled(false);
        ActionEinfuegen->setEnabled(false);
    }
    // the wheel scrolls by a hundredth of the page's range
    if (ScrollBox && watched == ScrollBox->viewport() && event->type() == QEvent::Wheel) {
        QScrollBar* sb = ScrollBox->verticalScrollBar();
        // A scroll range of 1000 gives a step of 10 for each wheel event, whatever the size of its
        // delta; returning true keeps the scroll area from scrolling as well.
        const int schritt = (sb->maximum() - sb->minimum()) / 100;
        const int richtung = static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? -1 : 1;
        sb->setValue(sb->value() + richtung * schritt);
        return true;
    }
    return ui::DialogBase::eventFilter(watched, event);
}

// Returns 1 after saving, 0 when the window is left without OK, and 255 after an error, which has
// then been shown to the user. Without an existing definition file the window opens without
// loading one.
int BriefPapierEMFGestalten(QWidget* parent)
{
    const QString definition = BriefkopfDefinitionDatei();
    try {
        std::unique_ptr<TFO_BriefpapierEMF01> f;
        {
            ui::WaitCursor sanduhr;
            f = std::make_unique<TFO_BriefpapierEMF01>(parent);
            if (QFileInfo(definition).isFile())
                f->Laden(definition);
        }
        const int ergebnis = ui::execModal(*f);
        // The error that closed the window is thrown again, so it reaches the same message as a
        // failure while loading or saving; the design is not saved.
        if (ergebnis == TFO_BriefpapierEMF01::kFehlerErgebnis)
            throw std::runtime_error(f->Fehler.toStdString());
        if (ergebnis != ui::DialogBase::mrOk)
            return 0;
        f->Speichern(definition);
        return 1;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("In der Funktion BriefPapierEMFGestalten ist ein Fehler aufgetreten\n\r\n\r(Meldung: ")
                + QString::fromUtf8(e.what()) + QStringLiteral(")\n\r\n\rDaten wurden nicht übernommen."),
            ui::buttons(ui::Ok) });
        return 255;
    }
}

} // namespace output
