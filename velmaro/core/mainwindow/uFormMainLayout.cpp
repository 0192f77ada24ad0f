// The branding walker that every form and frame runs on activation, the field focus of
// failed validations and the incomplete-input message.
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/Frame.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/Panel.h"
#include "platform/ui/widgets/Shape.h"
#include "platform/ui/widgets/SideBar.h"
#include "platform/ui/widgets/ToolBarPanel.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// Applies the application layout's names and colours to the widgets below a container.
// ContainerAktionBeiFocuswechsel collects the widgets, calls itself for nested frames and treats
// the others by class and object name, so renaming a control in a form can change its look. Titles
// on gradient bands go through TitelFarbeSetzen, which picks a readable colour and leaves an event
// filter on the band that repeats the choice after a resize. Separately, SetzeFokusBeiDBFeld finds
// an input by its dataField property, brings its pages to the front, marks it and gives it the
// focus.
const QString kProduktWort = QStringLiteral("parvelin");
constexpr int kFeldFarbe = 0xBBBBFF; // light red
// How many ancestors of a found field are tested for being a page of a page control, counted from
// its direct parent.
constexpr int kFokusEbenen = 5;
// A widget with more direct child widgets than this is not searched inside; its own field binding
// is still compared.
constexpr int kMaxKinder = 999;

// Matches in any letter case and inside longer words, and puts the name in as spelled: with the
// name "Abc", "PARVELINS" becomes "AbcS".
QString ersetzen(QString text, const QString& name)
{
    // one pass: a name that itself holds the product word stays as it is
    return text.replace(kProduktWort, name, Qt::CaseInsensitive);
}

void schriftFarbe(QWidget* w, int farbe)
{
    // Changing a copy of the widget's palette keeps its other colour roles. Both text roles are
    // set because widget classes differ in which one they draw with.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ui::toQColor(farbe));
    p.setColor(QPalette::Text, ui::toQColor(farbe));
    w->setPalette(p);
}

// the components a container owns: its descendants, except what nested frames own
void besitzSammeln(QWidget* c, QList<QWidget*>& liste)
{
    for (QObject* o : c->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        // A parent enters the list before its children. The branding loop relies on this: a band
        // has its new gradient before the titles on it are coloured against it.
        liste << w;
        // A nested frame is listed itself, so that the caller can run on it, but its children are
        // left to that run.
        if (!qobject_cast<ui::Frame*>(w))
            besitzSammeln(w, liste);
    }
}

QString elternName(const QWidget* w)
{
    return w->parentWidget() ? w->parentWidget()->objectName() : QString();
}

} // namespace

// how well a text colour reads on a ground: the ratio of their relative luminances (1 to 21)
double Lesbarkeit(const QColor& schrift, const QColor& grund)
{
    auto hell = [](const QColor& c) {
        // Turns an sRGB channel from 0 to 1 into linear light; the weights below then sum to 1, so
        // black gives 0 and white gives 1.
        auto kanal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * kanal(c.redF()) + 0.7152 * kanal(c.greenF()) + 0.0722 * kanal(c.blueF());
    };
    const double a = hell(schrift), b = hell(grund);
    // Taking the larger value on top makes the order of the two colours irrelevant, and 0.05 keeps
    // the divisor above zero. Black on white gives 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Returns the first wished colour with a ratio of at least 4.5, so the order of the list is the
// order of preference. White on mid grey (128, 128, 128) reaches only about 3.9 and is passed
// over.
QColor LesbareSchrift(const QColor& grund, std::initializer_list<QColor> wunsch)
{
    for (const QColor& f : wunsch)
        if (Lesbarkeit(f, grund) >= 4.5)
            return f;
    // One of the two is sure to reach 4.5: their ratios on the same ground multiply to 21, so the
    // larger is at least about 4.58.
    return Lesbarkeit(Qt::black, grund) >= Lesbarkeit(Qt::white, grund) ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {

// the colour of a title for the place on the band the band's layout gives it now
void titelFaerben(QLabel* label, const ui::GradientPanel& band, const QColor& schrift)
{
    // the place of the title's middle along the band's gradient (0 start, 1 end), as the band
    // paints it; a mirrored gradient runs to its end in the middle and back
    const QPointF m = label->geometry().center();
    // A band that has no size yet counts as one pixel, which keeps the divisions below from
    // dividing by zero.
    const double w = std::max(1, band.width()), h = std::max(1, band.height());
    // Projects the title's middle onto the line from von to bis: 0 at von, 1 at bis. On a 200 x
    // 100 band with DiagonalDown, the point (100, 50) gives (20000 + 5000) / 50000 = 0.5.
    auto entlang = [&](QPointF von, QPointF bis) {
        const QPointF d = bis - von;
        return QPointF::dotProduct(m - von, d) / QPointF::dotProduct(d, d);
    };
    // Directions without a case of their own are judged at the halfway colour.
    double t = 0.5;
    switch (band.direction()) {
    case ui::GradientDirection::DiagonalUp:
        t = entlang({ 0, h }, { w, 0 });
        break;
    case ui::GradientDirection::DiagonalDown:
        t = entlang({ 0, 0 }, { w, h });
        break;
    // The Horizontal directions change colour from top to bottom and so use y; the Vertical ones
    // change from left to right and use x.
    case ui::GradientDirection::HorizontalEnd:
        t = m.y() / h;
        break;
    case ui::GradientDirection::HorizontalCenter:
    case ui::GradientDirection::HorizontalBox:
        // Rises from 0 at the top to 1 in the middle and falls back to 0 at the bottom; a quarter
        // of the way down gives 1 - |0.5 - 1| = 0.5.
        t = 1 - std::abs(2 * m.y() / h - 1);
        break;
    case ui::GradientDirection::VerticalEnd:
        t = m.x() / w;
        break;
    case ui::GradientDirection::VerticalCenter:
    case ui::GradientDirection::VerticalBox:
        t = 1 - std::abs(2 * m.x() / w - 1);
        break;
    default:
        break;
    }
    // Before the layout has run, a title can lie outside the band, which would give a mix beyond
    // the two end colours.
    t = std::clamp(t, 0.0, 1.0);
    const QColor a = band.startColor(), b = band.endColor();
    const QColor grund = QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t));
    // The band's own end colours come before black and white, so a title stays within the band's
    // colours where it can: a white title over the pale end of a dark blue band turns dark blue.
    const QColor farbe = LesbareSchrift(grund, { schrift, a, b });
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, farbe);
    p.setColor(QPalette::Text, farbe);
    label->setPalette(p);
}

// colours the titles of a band again when the band's width changes (the layout then moves them
// along its gradient; the first colouring may come before the band has its width)
class TitelFarbeNachfuehren : public QObject
{
public:
    using QObject::QObject;
    // Runs before the band handles the event itself. It returns false throughout, so the band
    // still gets its resize.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* band = qobject_cast<ui::GradientPanel*>(o);
        if (!band || e->type() != QEvent::Resize)
            return false;
        // the layout places the titles for the new width only after the filters
        if (QLayout* l = band->layout())
            l->setGeometry(band->rect());
        // Only labels that went through TitelFarbeSetzen carry the property; other labels on the
        // band keep their colour.
        for (QLabel* l : band->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (const QVariant f = l->property(kTitelSchrift); f.isValid())
                titelFaerben(l, *band, f.value<QColor>());
        return false;
    }
    static constexpr const char* kTitelSchrift = "titelSchrift";
};

} // namespace

// The label must be a direct child of the band: its geometry is read in the band's coordinates,
// and the resize filter looks only at direct children.
void TitelFarbeSetzen(QLabel* label, ui::GradientPanel& band, const QColor& schrift)
{
    // Stores the wished colour, not the one chosen, so that a later resize starts from the wish
    // again and can return to it.
    label->setProperty(TitelFarbeNachfuehren::kTitelSchrift, schrift);
    // one per band, known by its name
    const QString name = QStringLiteral("TitelFarbeNachfuehren");
    // Branding runs again on later activations, and without this test filters would pile up on the
    // band. The class has no Q_OBJECT macro, so the search goes by object name.
    if (!band.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        // The band is the filter's parent and deletes it along with itself.
        auto* f = new TitelFarbeNachfuehren(&band);
        f->setObjectName(name);
        band.installEventFilter(f);
    }
    // Brings pending layout changes into effect first, since titelFaerben reads the label's
    // current position.
    if (QLayout* l = band.layout())
        l->activate();
    titelFaerben(label, band, schrift);
}

// Colours and names are applied whether Aktiv is true or false; the flag decides about the action
// buttons, the help balloon and the footer picture. Does nothing until the global layout exists.
void ContainerAktionBeiFocuswechsel(QWidget* container, bool Aktiv)
{
    if (!container || !Global || !Global->Anwendungslayout)
        return;
    const TAnwendungslayout& l = *Global->Anwendungslayout;
    const bool b3 = Global->Frontend->Edition == 3;
    const QString kurz = l.AnwendungsnameKurz;
    const QColor kopfStart = ui::toQColor(l.Farbe_BackgroundFrameHeaderStart);
    const QColor kopfEnde = ui::toQColor(l.Farbe_BackgroundFrameHeaderEnd);

    if (container->isWindow()) {
        // Done ahead of the balloon test, so the title is renamed even if the run ends there.
        container->setWindowTitle(ersetzen(container->windowTitle(), kurz));
        // the input-help balloon took the activation away: nothing changes
        auto* hilfe = container->findChild<ui::BalloonHint*>(QStringLiteral("JvBalloonHintInfo"));
        if (hilfe && hilfe->isShowing() && !Aktiv)
            return;
    }

    // The list is complete before the loop starts, so objects added on the way, such as a band's
    // resize filter, do not disturb the walk.
    QList<QWidget*> besitz;
    besitzSammeln(container, besitz);
    for (QWidget* w : besitz) {
        const QString name = w->objectName();
        if (auto* frame = qobject_cast<ui::Frame*>(w)) {
            // In the nested call the frame is the container, which the border test for grids below
            // depends on. The frame widget itself gets none of the styling that follows.
            ContainerAktionBeiFocuswechsel(frame, Aktiv);
            continue;
        }
        // grids of list frames in the main panel: no border
        if (auto* grid = qobject_cast<ui::DataGrid*>(w)) {
            if (qobject_cast<ui::Frame*>(container) && FormMain && container->parentWidget() == FormMain->PanelMain)
                for (ui::GridView* v : grid->views())
                    v->setFrameShape(QFrame::NoFrame);
        }
        if (auto* balloon = qobject_cast<ui::BalloonHint*>(w); balloon && name == QLatin1String("JvBalloonHintInfo")) {
            if (!Aktiv)
                balloon->cancel();
        }
        if (auto* b = qobject_cast<ui::ActionButton*>(w)) {
            b->setText(ersetzen(b->text(), kurz));
            // The action decides whether the button is enabled. A button without an action is
            // enabled on activation, even if other code had disabled it before.
            if (Aktiv)
                b->setEnabled(b->action() ? b->action()->isEnabled() : true);
            else
                b->setEnabled(false);
        }
        // a frame's title band that is no panel of its own still carries the header colour its
        // caption's colour is made for (else a white title stood on the light ground)
        if (name == QLatin1String("PanelFrameHeader") && !qobject_cast<ui::Panel*>(w)
            && !qobject_cast<ui::GradientPanel*>(w)) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, kopfStart);
            w->setPalette(pal);
            // A plain child widget does not paint its palette's Window colour unless this is
            // switched on.
            w->setAutoFillBackground(true);
        }
        if (auto* p = qobject_cast<ui::Panel*>(w)) {
            if (name == QLatin1String("PanelSymbole"))
                p->setColor(ui::toQColor(l.Farbe_Panels));
            else if (name == QLatin1String("PanelFrameHeader") || name == QLatin1String("PanelFrameFooter"))
                p->setColor(kopfStart);
            if (name == QLatin1String("RzPanelSuche") || name == QLatin1String("RzPanelSaldo")) {
                p->setColor(ui::toQColor(l.Farbe_Panels));
                if (b3) {
                    p->setFlatBorder(true);
                    p->setBorderSides(Qt::TopEdge);
                }
            }
        }
        if (auto* s = qobject_cast<ui::Shape*>(w)) {
            if (name == QLatin1String("ShapeOben01") || name.startsWith(QLatin1String("ShapeEinzufaerben")))
                s->setBrush(b3 ? kopfEnde : kopfStart);
        }
        // Tested ahead of the general gradient panel because a caption keeps its own gradient
        // direction, while other panels take the layout's.
        if (auto* caption = qobject_cast<ui::NavBarCaption*>(w)) {
            caption->setGradient(kopfStart, kopfEnde, caption->direction());
            caption->setFontColor(ui::toQColor(l.Farbe_FontFrameCaption));
        } else if (auto* hg = qobject_cast<ui::GradientPanel*>(w); hg && name != QLatin1String("RzBackgroundLogin")) {
            // A gradient panel hidden by other code becomes visible again here.
            hg->setVisible(true);
            hg->setGradient(kopfStart, kopfEnde, static_cast<ui::GradientDirection>(l.GradientDirection));
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Footer pictures get no text replacement and no font colour.
            if (name.startsWith(QLatin1String("ImageFooter"))) {
                if (l.ShowFooterImage && Aktiv) {
                    // Without a main window the picture is read from its file; otherwise the main
                    // window's loaded one is used, and if that is empty the label stays as it is.
                    if (!FormMain)
                        label->setPixmap(QPixmap(l.FileFooterImage));
                    else if (!FormMain->ImageFrameFooter->pixmap().isNull()) {
                        label->setPixmap(FormMain->ImageFrameFooter->pixmap());
                        label->setVisible(true);
                    }
                }
            } else {
                label->setText(ersetzen(label->text(), kurz));
                label->setToolTip(ersetzen(label->toolTip(), kurz));
                const QString eltern = elternName(label);
                auto* band = qobject_cast<ui::GradientPanel*>(label->parentWidget());
                // Only a title on a gradient band has its colour checked for readability;
                // elsewhere the header font colour is taken as it is.
                if (eltern == QLatin1String("PanelFrameHeader") && band)
                    TitelFarbeSetzen(label, *band, ui::toQColor(l.Farbe_FontFrameCaption));
                else if (eltern == QLatin1String("PanelFrameHeader") || eltern == QLatin1String("RzPanelOben"))
                    schriftFarbe(label, l.Farbe_FontFrameCaption);
                if (eltern == QLatin1String("PanelFrameFooter") || eltern == QLatin1String("RzPanelUnten"))
                    schriftFarbe(label, l.Farbe_FontFooter);
                // Comes last, so these names take the header font colour even when the label sits
                // in a footer.
                if (name == QLatin1String("LabelShapeOben") || name == QLatin1String("RzLabelShapeOben"))
                    schriftFarbe(label, l.Farbe_FontFrameCaption);
            }
        }
        if (auto* check = qobject_cast<QCheckBox*>(w)) {
            if (elternName(check) == QLatin1String("PanelFrameHeader"))
                schriftFarbe(check, l.Farbe_FontFrameCaption);
            else if (elternName(check) == QLatin1String("PanelFrameFooter"))
                schriftFarbe(check, l.Farbe_FontFooter);
        }
        if (auto* rich = qobject_cast<QTextEdit*>(w); rich && rich->property("dataField").isValid()) {
            const QString alt = rich->toHtml();
            const QString neu = ersetzen(alt, kurz);
            // setHtml resets the cursor and the undo history, so it is called only when the
            // replacement changed something.
            if (neu != alt)
                rich->setHtml(neu);
            rich->setToolTip(ersetzen(rich->toolTip(), kurz));
        }
        if (auto* leiste = qobject_cast<ui::ToolBarPanel*>(w)) {
            if (name == QLatin1String("RzToolbarAlfaRegister")) {
                leiste->setColor(ui::toQColor(l.Farbe_Panels));
                if (b3) {
                    leiste->setFlatBorder(true);
                    leiste->setBorderSides(Qt::TopEdge);
                }
            } else if (name == QLatin1String("RzToolbarKalender")) {
                // The two header colours are swapped here, so this gradient runs opposite to the
                // title bands.
                leiste->setGradient(kopfEnde, kopfStart);
            }
        }
    }
}

namespace {

// the page of a page control a widget is (its parent is the control's page stack)
ui::PageControl* seiteVon(QWidget* w)
{
    // A page's parent is the stack and the stack's parent is the control; for other widgets the
    // result is null.
    auto* stapel = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stapel ? qobject_cast<ui::PageControl*>(stapel->parentWidget()) : nullptr;
}

void feldFarbe(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// Searches depth first, a widget's children before the widget itself, and stops at the first
// match. Bound inputs passed on the way lose their highlight.
QWidget* suchen(QWidget* c, const QString& feld)
{
    for (QObject* o : c->children()) {
        auto* kind = qobject_cast<QWidget*>(o);
        if (!kind || kind->isWindow())
            continue;
        try {
            const auto anzahl = kind->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
            if (anzahl >= 1 && anzahl <= kMaxKinder)
                if (QWidget* treffer = suchen(kind, feld))
                    return treffer;
            const QVariant gebunden = kind->property("dataField");
            if (!gebunden.isValid())
                continue;
            // The field name must match exactly, including letter case.
            if (gebunden.toString() != feld) {
                feldFarbe(kind, QApplication::palette(kind).color(QPalette::Base));
                continue;
            }
            QWidget* ebene = kind->parentWidget();
            // Pages come to the front before setFocus, since a field on a hidden page cannot hold
            // the keyboard focus. For a field in a group box on a page, the first step tests the
            // box and the second activates the page. Nested page controls are switched too, as far
            // as the five levels reach.
            for (int i = 0; i < kFokusEbenen && ebene; ++i, ebene = ebene->parentWidget())
                if (ui::PageControl* pc = seiteVon(ebene))
                    pc->setActivePage(ebene);
            feldFarbe(kind, ui::toQColor(kFeldFarbe));
            kind->setFocus();
            return kind;
        } catch (...) {
            // a control that cannot be looked at is left out; the search goes on
        }
    }
    return nullptr;
}

} // namespace

// Returns the marked and focused widget, or null if the container is null or no input is found.
// Without a match the loop below clears the highlight from the bound inputs, and a background
// colour set on them by other code goes with it.
QWidget* SetzeFokusBeiDBFeld(QWidget* container, const QString& feld)
{
    if (!container)
        return nullptr;
    QWidget* treffer = suchen(container, feld);
    // an earlier highlight goes also where the search did not come (pages brought to the
    // front change the order of their siblings)
    for (QWidget* w : container->findChildren<QWidget*>())
        if (w != treffer && w->property("dataField").isValid())
            feldFarbe(w, QApplication::palette(w).color(QPalette::Base));
    return treffer;
}

// Shows the message and returns the dialog's result; marking the input is left to
// SetzeFokusBeiDBFeld. The text in feld appears in the sentence as passed, and the title is empty
// while no front end is loaded.
int uFormMain::MeldungDatensatzUnvollstaendig(const QString& feld)
{
    const QString name = Global && Global->Frontend ? Global->Frontend->Name : QString();
    return ui::showMessage({ ui::Icon::Warning, name,
        QStringLiteral("Die Eingaben im Feld ") + feld
            + QStringLiteral(" sind unvollständig oder fehlerhaft.\r\n\r\nBitte überprüfen Sie Ihre Eingaben."),
        ui::buttons(ui::Ok) });
}
