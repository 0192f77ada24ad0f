// The menu walk: the real main window of the program, assembled as main() does it, on a
// program folder that scripts/run-velmaro.sh sets up with the sample database, in the branding
// that VELMARO_WALK_BRANDING names (1 to 3). Every menu entry and side-bar item the branding
// shows is triggered, and so is every entry of the tool bars and context menus of the main
// window and of each frame it opens; a frame must fill the main panel (in the window's size and
// in the smallest one the program allows), a dialog is grabbed and cancelled, a message is
// answered with its escape button. Every page of a dialog or frame with tabs is opened and
// looked at. The document lists open their first document in the editor. The entries left out
// (disabled, or left alone on purpose) are counted and printed. None may show a placeholder
// text ("nicht integriert", "TODO" ...), leave the panel empty, show a label, button or column
// header whose text does not fit its width, a date column narrower than its dates, texts that
// run into each other, a misspelt word, a title with a double blank or too little contrast to
// its band, a list row whose text does not stand out from its ground, name the sample database
// otherwise than the login does, or make Qt warn. A dialog (each page of a wizard) lies on the
// screen, a standard dialog of the toolkit speaks German, a list shows its captions (beside
// their sort marks and filter buttons) and the short texts of its rows in view whole, as its
// grid paints them, and every entry changes something when clicked (a page, a window, a
// message, a file opened, a switch, the picture of the window). A list may scroll sideways to
// columns right of its view; the walk prints which. One grab per opened window is kept under
// test-output/walk/<branding>/. The screen is the run command's (1280 x 1024) or, for the tests
// of each branding, a small one of 1024 x 768.
#include "velmaro/app/uProgrammZusammenbau.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/start/Velmaro.h"
#include "velmaro/reports/uFR_Listenvorschau01.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/SideBar.h"
#include "platform/ui/widgets/ToolBarPanel.h"
#include "testing/TempDir.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWizard>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Entries the walk leaves alone, with the reason: they end the program, start an outside
// program or tool, or log in anew.
const QSet<QString>& ausgelassen()
{
    static const QSet<QString> namen = {
        QStringLiteral("Beenden1"), // ends the program
        QStringLiteral("ActionDatensicherung"), // runs the backup tool and waits for it
        QStringLiteral("ActionDatenwiederherstellung"), // runs the restore tool and waits for it
        QStringLiteral("MenueBenutzerWechseln"), // logs in anew
    };
    return namen;
}

// Entries that bring a page to a state it may be in already, so that a click in the walk's
// data changes nothing, with the reason.
const QSet<QString>& zustandsEintraege()
{
    static const QSet<QString> namen = {
        QStringLiteral("ActionAlleAnzeigen"), // lifts a search: the list shows every record already
        QStringLiteral("ActionHeute"), // goes to today: the calendar shows today already
        QStringLiteral("ActionAktivereAlleArchivierten"), // the sample data holds no archived supplier
    };
    return namen;
}

// the entries that log in to another client database (the client menu)
bool mandantenWechsel(const QString& name)
{
    return name.startsWith(QLatin1String("MandantDB")) || name.startsWith(QLatin1String("MenuItemDB"));
}

QStringList& qtMeldungen()
{
    static QStringList m;
    return m;
}

QtMessageHandler vorherigerHandler = nullptr;

void meldungSammeln(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
{
    // the test's offscreen platform has no window system to raise, lower or size top-level
    // windows by their hints and says so at each call; a display does these
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    // the test's environment, not the program: no session gives a runtime folder
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (typ == QtWarningMsg || typ == QtCriticalMsg || typ == QtFatalMsg)
        qtMeldungen() << text;
    if (vorherigerHandler)
        vorherigerHandler(typ, kontext, text);
}

QString ohneKuerzel(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QString nameVon(const QObject* o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// the words the program must not show: old spellings and slips of the pen
QStringList falscheWoerter(const QString& text)
{
    // (with Unicode properties "ß" is a letter of the word)
    // (a capital after "Bitte" and a bracket glued to its word are slips too)
    static const QRegularExpression falsch(QStringLiteral("\\b(daß|Rechnungliste|Bitte Geben)\\b|(\\w\\(\\d)"),
        QRegularExpression::UseUnicodePropertiesOption);
    QStringList w;
    for (auto it = falsch.globalMatch(text); it.hasNext();)
        w << it.next().captured(0);
    return w;
}

// the captions and short cell texts of a grid's shown columns that the widths cut, and the
// columns that lie right of its visible area (noted in seitwaerts where the grid scrolls
// sideways to them, a finding where it cannot)
QStringList gridAbgeschnitten(const ui::GridView& g, QStringList* seitwaerts)
{
    QStringList befunde;
    const QString liste = nameVon(&g);
    auto caption = [&](int c) { return g.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); };
    for (const ui::GridView::ClippedText& t : g.clippedTexts())
        befunde << (t.viewRow < 0 ? QStringLiteral("list %1 column \"%2\": caption cut (%3 of %4 px)")
                                        .arg(liste, t.text)
                                        .arg(t.needed)
                                        .arg(t.width)
                                  : QStringLiteral("list %1 column \"%2\" cuts \"%3\" in row %4 (%5 of %6 px)")
                                        .arg(liste, caption(t.column), t.text)
                                        .arg(t.viewRow)
                                        .arg(t.needed)
                                        .arg(t.width));
    QStringList weg;
    for (int c : g.columnsOutOfView())
        weg << QLatin1Char('"') + caption(c) + QLatin1Char('"');
    if (!weg.isEmpty() && g.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        befunde
            << QStringLiteral("list %1 hides columns %2 and does not scroll").arg(liste, weg.join(QLatin1Char(' ')));
    else if (!weg.isEmpty() && seitwaerts)
        *seitwaerts << QStringLiteral("list %1 scrolls to %2").arg(liste, weg.join(QLatin1Char(' ')));
    return befunde;
}

// the texts of the window that do not fit their widgets
QStringList abgeschnitten(QWidget& fenster, QStringList* seitwaerts = nullptr)
{
    QStringList befunde;
    const auto name = nameVon;
    // the lists of grids: their columns' captions and short texts as the grid paints them
    for (ui::GridView* g : fenster.findChildren<ui::GridView*>())
        if (g->isVisibleTo(&fenster) && g->model() && g->viewport()->width() > 0)
            befunde << gridAbgeschnitten(*g, seitwaerts);
    // texts that run into a neighbour's: labels and buttons side by side in one parent
    std::vector<QWidget*> texte;
    for (QLabel* l : fenster.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&fenster) && !l->text().trimmed().isEmpty() && l->width() > 0) {
            texte.push_back(l);
            for (const QString& w : falscheWoerter(l->text()))
                befunde << QStringLiteral("label %1 says \"%2\"").arg(name(l), w);
        }
        if (!l->isVisibleTo(&fenster) || l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text())
            || l->width() <= 0)
            continue;
        const int frei = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
        for (const QString& zeile : ohneKuerzel(l->text()).split(QLatin1Char('\n')))
            if (l->fontMetrics().horizontalAdvance(zeile) > frei + 1) {
                befunde << QStringLiteral("label %1 \"%2\" (%3 of %4 px)")
                               .arg(name(l), zeile)
                               .arg(l->fontMetrics().horizontalAdvance(zeile))
                               .arg(frei);
                break;
            }
    }
    for (QAbstractButton* b : fenster.findChildren<QAbstractButton*>()) {
        // the icon buttons inside line edits show no text
        if (!b->isVisibleTo(&fenster) || b->text().isEmpty() || b->width() <= 0 || b->inherits("QLineEditIconButton"))
            continue;
        texte.push_back(b);
        for (const QString& w : falscheWoerter(b->text()))
            befunde << QStringLiteral("button %1 says \"%2\"").arg(name(b), w);
        // a push button's hint has a minimum width of its own style; its text needs less
        int noetig = b->sizeHint().width();
        if (qobject_cast<QPushButton*>(b)) {
            const QStyle* s = b->style();
            noetig = b->fontMetrics().horizontalAdvance(ohneKuerzel(b->text()))
                + s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b)
                + 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b)
                + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
        }
        if (noetig > b->width() + 1)
            befunde << QStringLiteral("button %1 \"%2\" (%3 of %4 px)")
                           .arg(name(b), ohneKuerzel(b->text()))
                           .arg(noetig)
                           .arg(b->width());
    }
    for (QHeaderView* h : fenster.findChildren<QHeaderView*>()) {
        // (a grid's own headers were looked at above)
        if (!h->isVisibleTo(&fenster) || !h->model() || h->orientation() != Qt::Horizontal
            || qobject_cast<ui::GridView*>(h->parent()))
            continue;
        const int rand = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) <= 0)
                continue;
            const QString text = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            const int noetig = QFontMetrics(h->font()).horizontalAdvance(text) + rand;
            if (!text.isEmpty() && noetig > h->sectionSize(i) + 1)
                befunde << QStringLiteral("column %1 \"%2\" (%3 of %4 px)")
                               .arg(name(h->parent() ? h->parent() : h), text)
                               .arg(noetig)
                               .arg(h->sectionSize(i));
            // a date column shows its dates whole
            auto* liste = qobject_cast<QAbstractItemView*>(h->parent());
            if (!liste || !liste->model())
                continue;
            static const QRegularExpression datum(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}$"));
            const QAbstractItemModel& m = *liste->model();
            for (int r = 0; r < std::min(m.rowCount(), 10); ++r) {
                if (!datum.match(m.index(r, i).data(Qt::DisplayRole).toString()).hasMatch())
                    continue;
                const int zelle = liste->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000"))
                    + 2 * (liste->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, liste) + 1);
                if (zelle > h->sectionSize(i))
                    befunde << QStringLiteral("date column %1 \"%2\" (%3 of %4 px)")
                                   .arg(name(liste), text)
                                   .arg(zelle)
                                   .arg(h->sectionSize(i));
                break;
            }
            // a short text of a row (a number, a code, a state) is read whole; a long one may
            // be cut
            const int rand2 = 2 * (liste->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, liste) + 1);
            for (int r = 0; r < std::min(m.rowCount(), 10); ++r) {
                if (m.hasChildren(m.index(r, 0)))
                    continue;
                const QString zelle = m.index(r, i).data(Qt::DisplayRole).toString();
                if (zelle.isEmpty() || zelle.size() > 24 || zelle.contains(QLatin1Char('\n'))
                    || m.index(r, i).data(Qt::DecorationRole).isValid())
                    continue;
                const int breit = liste->fontMetrics().horizontalAdvance(zelle) + rand2;
                if (breit > h->sectionSize(i) + 1) {
                    befunde << QStringLiteral("column %1 \"%2\" cuts \"%3\" (%4 of %5 px)")
                                   .arg(name(liste), text, zelle)
                                   .arg(breit)
                                   .arg(h->sectionSize(i));
                    break;
                }
            }
        }
    }
    // in the window's coordinates: texts of different panels run into each other too; a group
    // box's text is its title
    auto imFenster = [&](QWidget* w) {
        QRect r(w->mapTo(&fenster, QPoint(0, 0)), w->size());
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox o;
            o.initFrom(g);
            o.text = g->title();
            o.subControls = QStyle::SC_GroupBoxLabel;
            r = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
            r.moveTopLeft(g->mapTo(&fenster, r.topLeft()));
        }
        // what a scrolled panel hides runs into nothing
        for (QWidget* p = w->parentWidget(); p && p != &fenster; p = p->parentWidget())
            r = r.intersected(QRect(p->mapTo(&fenster, QPoint(0, 0)), p->size()));
        return r;
    };
    for (QGroupBox* g : fenster.findChildren<QGroupBox*>())
        if (g->isVisibleTo(&fenster) && !g->title().isEmpty())
            texte.push_back(g);
    for (size_t a = 0; a < texte.size(); ++a)
        for (size_t b = a + 1; b < texte.size(); ++b) {
            QWidget *x = texte[a], *y = texte[b];
            if (x->isAncestorOf(y) || y->isAncestorOf(x))
                continue;
            const QRect schnitt = imFenster(x).intersected(imFenster(y));
            if (schnitt.width() > 2 && schnitt.height() > 2)
                befunde << QStringLiteral("%1 and %2 overlap (%3 x %4 px)")
                               .arg(name(x), name(y))
                               .arg(schnitt.width())
                               .arg(schnitt.height());
        }
    return befunde;
}

// Texts a finished window never shows: the marks of a function left out or of a text not
// yet written, and the caption a form designer gives a new component. (The program's own
// notices say "nicht integriert"; "noch nicht" alone is a plain phrase of its messages.)
bool platzhalterText(const QString& text)
{
    // (a legend of raw codes, "0 = Ausgabe nicht möglich", explains what the user never sees)
    static const QRegularExpression zeichen(QStringLiteral(
        "nicht integriert|nicht implementiert|in Vorbereitung|\\b(TODO|FIXME)\\b|[Ll]orem ipsum|(^|\\s)\\d = \\w"));
    static const QRegularExpression vorgabe(
        QStringLiteral("^(Label|RzLabel|cxLabel|TextLabel|Button|BitBtn|PushButton|"
                       "Panel|RzPanel|GroupBox|CheckBox|RadioButton|TabSheet)\\d*$"));
    const QString t = ohneKuerzel(text).trimmed();
    return zeichen.match(t).hasMatch() || vorgabe.match(t).hasMatch();
}

// the placeholder texts of the window: labels, buttons, group boxes and tabs that the user sees
QStringList platzhalter(QWidget& fenster)
{
    QStringList befunde;
    auto pruefe = [&](const QString& was, const QObject* o, const QString& text) {
        // a component that shows its own numbered name kept the designer's caption
        const bool eigenerName = !text.isEmpty() && text == o->objectName() && o->objectName().back().isDigit();
        if (platzhalterText(text) || eigenerName)
            befunde << QStringLiteral("%1 %2 shows the placeholder \"%3\"").arg(was, nameVon(o), ohneKuerzel(text));
    };
    for (QLabel* l : fenster.findChildren<QLabel*>())
        if (l->isVisibleTo(&fenster))
            pruefe(QStringLiteral("label"), l,
                Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text());
    for (QAbstractButton* b : fenster.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&fenster))
            pruefe(QStringLiteral("button"), b, b->text());
    for (QGroupBox* g : fenster.findChildren<QGroupBox*>())
        if (g->isVisibleTo(&fenster))
            pruefe(QStringLiteral("group"), g, g->title());
    for (QTabBar* t : fenster.findChildren<QTabBar*>())
        if (t->isVisibleTo(&fenster))
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    pruefe(QStringLiteral("tab of"), t, t->tabText(i));
    return befunde;
}

// The texts of a standard dialog of the toolkit (file, folder, colour, font, input, message,
// progress) and of the standard buttons of any dialog that are still the toolkit's English
// ones: the program loads the toolkit's German texts.
QStringList englischeTexte(QWidget& fenster)
{
    static const QRegularExpression englisch(QStringLiteral(
        "^(Look in|File name|Files of type|Directory|Folder|Open|Save|Cancel|Choose|Back|Forward|Parent Directory|"
        "Create New Folder|List View|Detail View|Yes|No|Yes to All|No to All|Apply|Close|Reset|Restore Defaults|"
        "Discard|Retry|Ignore|Abort|Help|Show Details|Hide Details|Basic colors|Custom colors|Add to Custom Colors|"
        "Pick Screen Color|Hue|Sat|Val|Red|Green|Blue|Alpha channel|HTML|Font style|Size|Effects|Strikeout|"
        "Underline|Writing System|Sample|Date Modified|Recent Places|Select Color|Select Font|"
        "Find Directory)[:.]*$"));
    const bool standard = qobject_cast<QFileDialog*>(&fenster) || qobject_cast<QColorDialog*>(&fenster)
        || qobject_cast<QFontDialog*>(&fenster) || qobject_cast<QInputDialog*>(&fenster)
        || qobject_cast<QMessageBox*>(&fenster) || qobject_cast<QProgressDialog*>(&fenster);
    QStringList texte;
    if (standard) {
        texte << fenster.windowTitle();
        for (QLabel* l : fenster.findChildren<QLabel*>())
            if (l->isVisibleTo(&fenster))
                texte << l->text();
        for (QAbstractButton* b : fenster.findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&fenster))
                texte << b->text() << b->toolTip();
        for (QHeaderView* h : fenster.findChildren<QHeaderView*>())
            if (h->isVisibleTo(&fenster) && h->model())
                for (int i = 0; i < h->count(); ++i)
                    texte << h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString();
    } else {
        for (QDialogButtonBox* k : fenster.findChildren<QDialogButtonBox*>())
            for (QAbstractButton* b : k->buttons())
                if (b->isVisibleTo(&fenster) && k->standardButton(b) != QDialogButtonBox::NoButton)
                    texte << b->text();
    }
    QStringList befunde;
    for (const QString& t : texte)
        if (const QString o = ohneKuerzel(t).trimmed(); englisch.match(o).hasMatch() && !befunde.contains(o))
            befunde << o;
    return befunde;
}

// The entries of a menu and its submenus, each once, in their order.
void eintraegeVon(QMenu* m, QList<QAction*>& aus)
{
    for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        if (a->menu())
            eintraegeVon(a->menu(), aus);
        else if (!aus.contains(a))
            aus << a;
    }
}

// Notes each menu that pops up while it is installed and closes it again, so that a context
// menu shown with popup() or with exec() hands over its entries and leaves the walk going.
class PopupFaenger : public QObject
{
public:
    PopupFaenger() { qApp->installEventFilter(this); }
    ~PopupFaenger() override { qApp->removeEventFilter(this); }
    QList<QPointer<QMenu>> menues;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* m = qobject_cast<QMenu*>(o); m && !menues.contains(m)) {
                menues << m;
                QMetaObject::invokeMethod(m, &QMenu::close, Qt::QueuedConnection);
            }
        return false;
    }
};

// The entries the tool bars and context menus of the area offer: tool bars and tool-bar panels
// with their buttons and drop-down menus, buttons that drop a menu down, widgets whose context
// menu lists their actions, and the menus that a right click on a widget pops up (on a list,
// over its first row).
QList<QAction*> leistenUndKontextmenues(QWidget& bereich)
{
    QList<QAction*> aus;
    for (QToolBar* t : bereich.findChildren<QToolBar*>())
        if (t->isVisibleTo(&bereich))
            for (QAction* a : t->actions())
                if (a->isVisible() && !a->isSeparator() && !a->menu() && !aus.contains(a))
                    aus << a;
    for (QToolButton* b : bereich.findChildren<QToolButton*>()) {
        if (!b->isVisibleTo(&bereich) || b->inherits("QLineEditIconButton"))
            continue;
        if (auto* m = qobject_cast<ui::MenuButton*>(b); m && m->dropDown())
            eintraegeVon(m->dropDown(), aus);
        else if (b->menu())
            eintraegeVon(b->menu(), aus);
        else if (QAction* a = b->defaultAction(); a && a->isVisible() && !a->menu() && !aus.contains(a))
            aus << a;
    }
    for (QPushButton* b : bereich.findChildren<QPushButton*>())
        if (b->isVisibleTo(&bereich) && b->menu())
            eintraegeVon(b->menu(), aus);
    QList<QWidget*> mitMenue;
    if (bereich.contextMenuPolicy() == Qt::CustomContextMenu || bereich.contextMenuPolicy() == Qt::ActionsContextMenu)
        mitMenue << &bereich;
    for (QWidget* w : bereich.findChildren<QWidget*>())
        if (w->isVisibleTo(&bereich)
            && (w->contextMenuPolicy() == Qt::CustomContextMenu || w->contextMenuPolicy() == Qt::ActionsContextMenu))
            mitMenue << w;
    for (QWidget* w : mitMenue) {
        if (w->contextMenuPolicy() == Qt::ActionsContextMenu) {
            for (QAction* a : w->actions())
                if (a->isVisible() && !a->isSeparator() && !a->menu() && !aus.contains(a))
                    aus << a;
            continue;
        }
        QPoint wo(5, 5);
        // a right click on a list makes the row under it the current one, as the mouse does
        if (auto* liste = qobject_cast<QAbstractItemView*>(w);
            liste && liste->model() && liste->model()->rowCount() > 0) {
            if (!liste->currentIndex().isValid())
                liste->setCurrentIndex(liste->model()->index(0, 0));
            wo = liste->visualRect(liste->currentIndex()).center();
        }
        PopupFaenger faenger;
        emit w->customContextMenuRequested(wo);
        ui::test::processEvents(20);
        for (const QPointer<QMenu>& m : faenger.menues)
            if (m)
                eintraegeVon(m, aus);
    }
    return aus;
}

// the titles on a frame's title band that a user cannot read against the band: the title's
// text colour against the colours the band shows behind it, read from the window's picture
// along the title's upper and lower edge (a gradient changes along the title; the middle one
// counts)
QStringList blasseTitel(QWidget& fenster, int* gezaehlt)
{
    QStringList befunde;
    QImage bild;
    for (QLabel* l : fenster.findChildren<QLabel*>()) {
        const QString eltern = l->parentWidget() ? l->parentWidget()->objectName() : QString();
        const bool titel = eltern == QLatin1String("PanelFrameHeader") || eltern == QLatin1String("RzPanelOben")
            || l->objectName() == QLatin1String("LabelShapeOben")
            || l->objectName() == QLatin1String("RzLabelShapeOben");
        if (!titel || !l->isVisibleTo(&fenster) || l->text().trimmed().isEmpty() || l->width() <= 0 || l->height() <= 0)
            continue;
        if (bild.isNull())
            bild = fenster.grab().toImage();
        const QRect r = QRect(l->mapTo(&fenster, QPoint(0, 0)), l->size()).intersected(bild.rect());
        if (r.isEmpty())
            continue;
        const QColor schrift = l->palette().color(l->foregroundRole());
        std::vector<std::pair<double, QRgb>> grund;
        for (const int y : { r.top(), r.bottom() })
            for (int x = r.left(); x <= r.right(); ++x)
                grund.emplace_back(Lesbarkeit(schrift, QColor::fromRgb(bild.pixel(x, y))), bild.pixel(x, y));
        std::nth_element(grund.begin(), grund.begin() + long(grund.size() / 2), grund.end());
        const auto [k, farbe] = grund[grund.size() / 2];
        ++*gezaehlt;
        if (k < 4.5)
            befunde << QStringLiteral("title %1 \"%2\": %3 on %4, contrast %5 : 1")
                           .arg(nameVon(l), l->text(), schrift.name(), QColor::fromRgb(farbe).name())
                           .arg(k, 0, 'f', 1);
    }
    return befunde;
}

// the rows of the window's lists that a list paints on a ground of its own (a group heading on a
// band, a marked row) and that a user cannot read against it: in the window's picture, the ground
// is the colour most of a cell shows and the text the colour in at least three of its pixels that
// stands out most from it; 4.5 : 1 counts as for the titles. Rows on the list's own ground (its
// base, alternate and window colours) and the selected ones in the platform's colours are the
// style's, not the program's.
QStringList blasseZeilen(QWidget& fenster, int* gezaehlt)
{
    QStringList befunde;
    QImage bild;
    for (QAbstractItemView* v : fenster.findChildren<QAbstractItemView*>()) {
        if (!v->isVisibleTo(&fenster) || !v->model() || v->viewport()->width() <= 0)
            continue;
        // the area of the list the window shows (a scrolled panel hides the rest)
        QRect sichtbar(v->viewport()->mapTo(&fenster, QPoint(0, 0)), v->viewport()->size());
        for (QWidget* p = v->parentWidget(); p && p != &fenster; p = p->parentWidget())
            sichtbar = sichtbar.intersected(QRect(p->mapTo(&fenster, QPoint(0, 0)), p->size()));
        const QAbstractItemModel& m = *v->model();
        const QModelIndex wurzel = v->rootIndex();
        const QPalette& pal = v->palette();
        const QSet<QRgb> eigenerGrund = { pal.color(QPalette::Base).rgb(), pal.color(QPalette::AlternateBase).rgb(),
            pal.color(QPalette::Window).rgb(), pal.color(QPalette::Highlight).rgb() };
        auto* baum = qobject_cast<QTreeView*>(v);
        QStringList blass;
        // (the rows a list shows first; a long list's later rows lie outside its view)
        for (int r = 0; r < std::min(m.rowCount(wurzel), 100); ++r)
            for (int c = 0; c < m.columnCount(wurzel); ++c) {
                const QModelIndex i = m.index(r, c, wurzel);
                // a row that spans the list (a group heading) shows its text in the first cell
                if (c > 0 && baum && baum->isFirstColumnSpanned(r, wurzel))
                    break;
                if (v->selectionModel() && v->selectionModel()->isSelected(i))
                    continue;
                const QString text = i.data(Qt::DisplayRole).toString().trimmed();
                const QRect zelle = v->visualRect(i).adjusted(1, 1, -1, -1);
                if (text.isEmpty() || zelle.width() < 4 || zelle.height() < 4)
                    continue;
                if (bild.isNull())
                    bild = fenster.grab().toImage();
                const QRect r2 = QRect(v->viewport()->mapTo(&fenster, zelle.topLeft()), zelle.size())
                                     .intersected(sichtbar)
                                     .intersected(bild.rect());
                if (r2.width() < 4 || r2.height() < 4)
                    continue;
                QHash<QRgb, int> anzahl;
                for (int y = r2.top(); y <= r2.bottom(); ++y)
                    for (int x = r2.left(); x <= r2.right(); ++x)
                        ++anzahl[bild.pixel(x, y)];
                QRgb grund = 0;
                int meist = 0;
                for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
                    if (it.value() > meist) {
                        meist = it.value();
                        grund = it.key();
                    }
                if (eigenerGrund.contains(grund))
                    continue;
                double k = 1;
                QRgb schrift = grund;
                for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
                    if (it.value() >= 3) {
                        const double l = Lesbarkeit(QColor::fromRgb(it.key()), QColor::fromRgb(grund));
                        if (l > k) {
                            k = l;
                            schrift = it.key();
                        }
                    }
                ++*gezaehlt;
                if (k < 4.5)
                    blass << QStringLiteral("row %1 \"%2\": %3 on %4, contrast %5 : 1")
                                 .arg(r)
                                 .arg(text, QColor::fromRgb(schrift).name(), QColor::fromRgb(grund).name())
                                 .arg(k, 0, 'f', 1);
            }
        // a list's rows are alike: its first three pale ones tell
        if (!blass.isEmpty())
            befunde << QStringLiteral("list %1: %2").arg(nameVon(v), blass.mid(0, 3).join(QStringLiteral("; ")));
    }
    return befunde;
}

class MenueRundgangTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        vorherigerHandler = qInstallMessageHandler(meldungSammeln);
        // no request of the walk may leave the machine
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
        ProgrammZusammensetzen();
        // the desktop's opener is the one outside program the entries reach
        MenueDienste().DateiOeffnen = [](const QString& datei) {
            geoeffnet() << datei;
            return true;
        };
        MenueDienste().AdresseOeffnen = [](const QString& adresse) {
            geoeffnet() << adresse;
            return true;
        };
        TFR_Listenvorschau01::DateiOeffnen() = [](const QString& datei) {
            geoeffnet() << datei;
            return true;
        };
    }
    static void TearDownTestSuite() { qInstallMessageHandler(vorherigerHandler); }
    static QStringList& geoeffnet()
    {
        static QStringList g;
        return g;
    }

    // the program folder as the run command sets it up, in the branding
    void einrichten(int branding)
    {
        const QString quelle = qEnvironmentVariable("VELMARO_SOURCE_DIR");
        const QString build = qEnvironmentVariable("VELMARO_WALK_BUILD_DIR");
        ASSERT_FALSE(quelle.isEmpty() || build.isEmpty());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMARO_HOME"), QString::fromStdString(ordner.str()));
        env.insert(QStringLiteral("VELMARO_BUILD_DIR"), build);
        env.insert(QStringLiteral("VELMARO_NO_BUILD"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"),
            { quelle + QStringLiteral("/scripts/run-velmaro.sh"), QStringLiteral("--setup-only"),
                QStringLiteral("--branding"), QString::number(branding) });
        ASSERT_TRUE(p.waitForFinished(300000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        ini = QDir(QString::fromStdString(ordner.str())).filePath(QStringLiteral("velmaro.ini"));
        ASSERT_EQ(
            ReadINI(ini, QStringLiteral("System Configuration"), QStringLiteral("Edition")), QString::number(branding));
        // the program reads the settings file named after its executable
        const QString eigene
            = QDir(QString::fromStdString(ordner.str())).filePath(rtl::executableName() + QStringLiteral(".ini"));
        QFile::remove(eigene);
        ASSERT_TRUE(QFile::copy(ini, eigene));
    }

    QString ausgabe(const QString& datei) const
    {
        // the small screen's grabs apart from the run command's
        const QSize schirm = QGuiApplication::primaryScreen()->size();
        const QString o = qEnvironmentVariable("VELMARO_TEST_OUTPUT") + QStringLiteral("/walk/")
            + QString::number(branding_)
            + (schirm == QSize(1280, 1024) ? QString()
                                           : QStringLiteral("_%1x%2").arg(schirm.width()).arg(schirm.height()));
        QDir().mkpath(o);
        return QDir(o).filePath(datei);
    }

    // grabs a window once per name and notes what does not fit
    void pruefen(QWidget& fenster, const QString& wo)
    {
        fenster.ensurePolished();
        ui::test::processEvents();
        QStringList seitwaerts;
        for (const QString& b : abgeschnitten(fenster, &seitwaerts))
            befunde << wo + QStringLiteral(": ") + b;
        for (const QString& b : seitwaerts)
            if (!this->seitwaerts.contains(wo + QStringLiteral(": ") + b))
                this->seitwaerts << wo + QStringLiteral(": ") + b;
        for (const QString& b : platzhalter(fenster))
            befunde << wo + QStringLiteral(": ") + b;
        if (platzhalterText(fenster.windowTitle()))
            befunde << wo + QStringLiteral(": title \"") + fenster.windowTitle() + QLatin1Char('"');
        if (fenster.windowTitle().trimmed().contains(QStringLiteral("  ")))
            befunde << wo + QStringLiteral(": title \"") + fenster.windowTitle() + QLatin1Char('"');
        for (const QString& w : falscheWoerter(fenster.windowTitle()))
            befunde << wo + QStringLiteral(": title says \"") + w + QLatin1Char('"');
        QString datei = wo;
        datei.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), QStringLiteral("_"));
        if (!gegrabbt.contains(datei)) {
            gegrabbt.insert(datei);
            ui::test::grabTo(&fenster, ausgabe(datei + QStringLiteral(".png")));
        }
    }

    // a window lies whole on the free area of its screen
    void aufDemSchirm(QWidget& fenster, const QString& wo)
    {
        const QScreen* schirm = fenster.screen() ? fenster.screen() : QGuiApplication::primaryScreen();
        const QRect frei = schirm->availableGeometry();
        const QRect r = fenster.frameGeometry();
        if (!frei.contains(r))
            befunde << QStringLiteral("%1: %2 x %3 at %4, %5 reaches beyond the screen of %6 x %7")
                           .arg(wo)
                           .arg(r.width())
                           .arg(r.height())
                           .arg(r.x())
                           .arg(r.y())
                           .arg(frei.width())
                           .arg(frei.height());
    }

    // what a click may change: the page, the windows and messages, the files opened, the
    // entry's switch and the main window's picture
    struct Zustand
    {
        short frame = 0;
        qsizetype dialoge = 0, meldungen = 0, geoeffnet = 0;
        bool an = false;
        QStringList fenster;
        QImage bild;
        // (the pictures are compared last: painting is the dear part)
        bool operator==(const Zustand& o) const
        {
            return frame == o.frame && dialoge == o.dialoge && meldungen == o.meldungen && geoeffnet == o.geoeffnet
                && an == o.an && fenster == o.fenster && bild == o.bild;
        }
    };
    Zustand zustand(const QAction* a) const
    {
        Zustand z;
        z.frame = AktuelleFrameNummer;
        z.dialoge = dialoge.size();
        z.meldungen = meldungen.size();
        z.geoeffnet = geoeffnet().size();
        z.an = a->isChecked();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w))
                z.fenster << nameVon(w) + QLatin1Char('/') + w->windowTitle();
        z.fenster.sort();
        return z;
    }

    // a frame's title band and the rows of its lists: readable in the branding
    void titelPruefen(QWidget& fenster, const QString& wo)
    {
        for (const QString& b : blasseTitel(fenster, &titelGezaehlt))
            befunde << wo + QStringLiteral(": ") + b;
        for (const QString& b : blasseZeilen(fenster, &zeilenGezaehlt))
            befunde << wo + QStringLiteral(": ") + b;
    }

    // the frame shown also in the smallest window the program allows (side bar, legends,
    // dates, buttons), then in the window's size again
    void kleinPruefen(QWidget& fenster, const QString& wo)
    {
        const QSize gross = fenster.size();
        fenster.resize(fenster.minimumSize());
        ui::test::processEvents(20);
        pruefen(fenster, wo + QStringLiteral("_klein"));
        fenster.resize(gross);
        ui::test::processEvents(20);
    }

    void rundgang(int branding);
    void seitenPruefen(QWidget& fenster, QWidget& wurzel, const QString& wo);
    bool eintragGehen(QAction* a);
    void fensterEintraegeGehen(QWidget& bereich, const QString& wo, QAction* zurueck);
    void uebersprungeneAusgeben();

    int branding_ = 2;
    testing_support::ProgramFolder ordner;
    QString ini;
    QStringList befunde;
    QStringList seitwaerts; // the lists that scroll sideways to columns right of their view
    QSet<QString> gegrabbt;
    int titelGezaehlt = 0; // title bands looked at
    int zeilenGezaehlt = 0; // cells of lists on a ground of their own looked at
    QString eintrag; // the entry being walked
    TFormMain* fenster_ = nullptr;
    QStringList dialoge, meldungen;
    QList<QAction*> gegangen; // every entry looked at, triggered or not
    QStringList deaktiviert, gelassen; // the entries not triggered: disabled, left alone on purpose
    int leistenEintraege = 0; // entries of tool bars and context menus triggered
};

// Opens every page of the tab widgets and page controls below wurzel (and the pages inside
// those pages) and looks at the window with each; the page shown before is shown again.
void MenueRundgangTest::seitenPruefen(QWidget& fenster, QWidget& wurzel, const QString& wo)
{
    // only the outermost page sets below wurzel: the inner ones are reached through their page
    auto aussen = [&](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p && p != &wurzel; p = p->parentWidget())
            if (qobject_cast<QTabWidget*>(p) || qobject_cast<ui::PageControl*>(p))
                return false;
        return true;
    };
    auto seite = [&](QWidget* page, const QString& text) {
        const QString hier = wo + QStringLiteral("_") + text;
        ui::test::processEvents(20);
        pruefen(fenster, hier);
        if (page)
            seitenPruefen(fenster, *page, hier);
    };
    for (QTabWidget* t : wurzel.findChildren<QTabWidget*>()) {
        if (!t->isVisibleTo(&fenster) || !aussen(t))
            continue;
        const int vorher = t->currentIndex();
        for (int i = 0; i < t->count(); ++i)
            if (t->isTabVisible(i) && t->isTabEnabled(i)) {
                t->setCurrentIndex(i);
                seite(t->widget(i), nameVon(t) + QString::number(i));
            }
        t->setCurrentIndex(vorher);
    }
    for (ui::PageControl* t : wurzel.findChildren<ui::PageControl*>()) {
        if (!t->isVisibleTo(&fenster) || !aussen(t))
            continue;
        const int vorher = t->activePageIndex();
        for (int i = 0; i < t->count(); ++i)
            if (t->tabBar()->isTabVisible(i) && t->tabBar()->isTabEnabled(i)) {
                t->setActivePageIndex(i);
                seite(t->page(i), nameVon(t) + QString::number(i));
            }
        t->setActivePageIndex(vorher);
    }
    ui::test::processEvents(20);
}

// Walks the entries the tool bars and context menus of the area offer that no walk has looked
// at yet; zurueck shows the area again when an entry has left it (another frame).
void MenueRundgangTest::fensterEintraegeGehen(QWidget& bereich, const QString& wo, QAction* zurueck)
{
    const QString vorher = eintrag;
    eintrag = wo;
    const QList<QAction*> eintraege = leistenUndKontextmenues(bereich);
    const short frame = AktuelleFrameNummer;
    for (QAction* a : eintraege) {
        if (gegangen.contains(a))
            continue;
        for (const QString& w : falscheWoerter(a->text()))
            befunde << QStringLiteral("%1: entry %2 says \"%3\"").arg(wo, nameVon(a), w);
        if (platzhalterText(a->text()))
            befunde << QStringLiteral("%1: entry %2 \"%3\"").arg(wo, nameVon(a), ohneKuerzel(a->text()));
        if (zurueck && AktuelleFrameNummer != frame) {
            zurueck->trigger();
            ui::test::processEvents(20);
        }
        ++leistenEintraege;
        if (!eintragGehen(a))
            break;
    }
    eintrag = vorher;
}

// Prints the entries the walk did not trigger, by name: the disabled ones and the ones left
// alone on purpose.
void MenueRundgangTest::uebersprungeneAusgeben()
{
    std::cout << "skipped " << deaktiviert.size() + gelassen.size() << " entries: " << deaktiviert.size()
              << " disabled (" << deaktiviert.join(QStringLiteral(", ")).toStdString() << "), " << gelassen.size()
              << " left alone (" << gelassen.join(QStringLiteral(", ")).toStdString() << ")\n";
}

// Triggers one entry with the walk's checks. A frame it opens must fill the main panel; its
// pages are opened and its tool bars and context menus walked. False when the program ended.
bool MenueRundgangTest::eintragGehen(QAction* a)
{
    const QString name = a->objectName().isEmpty() ? ohneKuerzel(a->text()) : a->objectName();
    if (gegangen.contains(a))
        return true;
    gegangen << a;
    // an entry of a frame's tool bar or context menu is named with its frame
    const QString wer = eintrag == QLatin1String("Start") ? name : eintrag + QLatin1Char('/') + name;
    if (ausgelassen().contains(name) || mandantenWechsel(name)) {
        gelassen << wer;
        return true;
    }
    if (!a->isEnabled()) {
        deaktiviert << wer;
        return true;
    }
    TFormMain* fenster = fenster_;
    const QString vorherEintrag = eintrag;
    eintrag = name;
    const QStringList vorher = dialoge;
    const short frameVorher = AktuelleFrameNummer;
    Zustand zuvor = zustand(a);
    zuvor.bild = fenster_->grab().toImage();
    a->trigger();
    ui::test::processEvents(20);
    if (!FormMain)
        return false;
    // (choosing the option already chosen changes nothing either)
    Zustand danach = zustand(a);
    // the picture only where nothing else changed
    danach.bild
        = danach.fenster == zuvor.fenster && danach.frame == zuvor.frame ? fenster_->grab().toImage() : QImage();
    if (danach == zuvor && !zustandsEintraege().contains(name) && !(a->isCheckable() && zuvor.an))
        befunde << wer + QStringLiteral(": its click changes nothing");
    // a window it opened beside the main window lies on the screen too
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != fenster && w->isVisible() && !qobject_cast<QMenu*>(w)
            && !zuvor.fenster.contains(nameVon(w) + QLatin1Char('/') + w->windowTitle()))
            aufDemSchirm(*w, wer + QLatin1Char('_') + nameVon(w));
    if (!fenster->isVisible()) {
        befunde << name + QStringLiteral(": the main window is hidden afterwards");
        fenster->show();
        ui::test::processEvents(20);
    }
    const bool neuerFrame = AktuelleFrameNummer != frameVorher;
    if (neuerFrame || dialoge.size() == vorher.size()) {
        // a frame: the main panel shows it
        bool gefuellt = false;
        for (QWidget* w : fenster->mainPanel()->findChildren<QWidget*>())
            gefuellt = gefuellt || (w->isVisible() && w->width() > 50 && w->height() > 50);
        if (neuerFrame && !gefuellt)
            befunde << name + QStringLiteral(": the main panel stays empty");
        static const QSet<QString> vorgaenge = { QStringLiteral("ActionAngebote"), QStringLiteral("ActionAuftraege"),
            QStringLiteral("ActionLieferscheine"), QStringLiteral("ActionRechnungen") };
        if (neuerFrame) {
            pruefen(*fenster, QStringLiteral("Frame_") + name);
            seitenPruefen(*fenster, *fenster->mainPanel(), QStringLiteral("Frame_") + name);
            titelPruefen(*fenster, QStringLiteral("Frame_") + name);
            kleinPruefen(*fenster, QStringLiteral("Frame_") + name);
        }
        // the lists of documents open their first one in the editor
        if (neuerFrame && vorgaenge.contains(name))
            for (QAction* b : fenster->findChildren<QAction*>(QStringLiteral("ActionBearbeiten")))
                if (auto* w = qobject_cast<QWidget*>(b->parent()); w && w->isVisible() && b->isEnabled()) {
                    eintrag = name + QStringLiteral("_Bearbeiten");
                    b->trigger();
                    ui::test::processEvents(20);
                    eintrag = name;
                    break;
                }
        if (neuerFrame && FormMain)
            fensterEintraegeGehen(*fenster->mainPanel(), QStringLiteral("Frame_") + name, a);
    }
    eintrag = vorherEintrag;
    return FormMain != nullptr;
}

void MenueRundgangTest::rundgang(int branding)
{
    branding_ = branding;
    einrichten(branding);
    if (HasFatalFailure())
        return;

    // dialogs: the login logs in as the run command's user, every other is grabbed, each of
    // its pages looked at, and cancelled
    ui::ModalHandler vorherModal = ui::setModalHandler([&](QDialog& d) {
        d.show();
        ui::test::processEvents();
        if (d.objectName() == QLatin1String("FormLogin")) {
            ui::test::find<QLineEdit>(d, QStringLiteral("RzEditName"))->setText(QStringLiteral("admin"));
            ui::test::find<QLineEdit>(d, QStringLiteral("RzEditPassword"))->setText(QStringLiteral("admin"));
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            ui::test::processEvents();
            if (d.isVisible())
                d.done(1);
            return d.result();
        }
        dialoge << eintrag + QStringLiteral(" -> ") + d.objectName();
        const QString wo = eintrag + QStringLiteral("_") + d.objectName();
        pruefen(d, wo);
        aufDemSchirm(d, wo);
        for (const QString& t : englischeTexte(d))
            befunde << wo + QStringLiteral(": the standard dialog says \"") + t + QLatin1Char('"');
        seitenPruefen(d, d, wo);
        // a wizard's pages, one after the other, as far as it goes on without input
        if (auto* w = qobject_cast<QWizard*>(&d))
            for (int seite = 1; seite < 10 && w->nextId() != -1; ++seite) {
                const int vorher = w->currentId();
                w->next();
                ui::test::processEvents(20);
                if (w->currentId() == vorher || !w->isVisible())
                    break;
                const QString hier = wo + QStringLiteral("_Seite") + QString::number(seite);
                pruefen(d, hier);
                aufDemSchirm(d, hier);
            }
        // the entries of its tool bars and context menus are read, not triggered: the dialog
        // is cancelled
        for (QAction* a : leistenUndKontextmenues(d))
            if (platzhalterText(a->text()) || !falscheWoerter(a->text()).isEmpty())
                befunde << QStringLiteral("%1: entry %2 \"%3\"").arg(wo, nameVon(a), ohneKuerzel(a->text()));
        d.done(QDialog::Rejected);
        return 2;
    });
    ui::MessageHandler vorherMeldung = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        meldungen << eintrag + QStringLiteral(": ") + r.caption + QStringLiteral(" / ") + r.text;
        if (platzhalterText(r.text) || platzhalterText(r.caption))
            befunde << eintrag + QStringLiteral(" says \"") + r.text + QLatin1Char('"');
        return ui::escapeButtonOf(r);
    });

    eintrag = QStringLiteral("Start");
    QElapsedTimer uhr;
    uhr.start();
    TFormMain* fenster = ProgrammStarten();
    fenster_ = fenster;
    ASSERT_TRUE(fenster) << meldungen.join(QLatin1Char('\n')).toStdString()
                         << "\ndialogs: " << dialoge.join(QStringLiteral(", ")).toStdString();
    ui::test::processEvents(50);
    pruefen(*fenster, QStringLiteral("Hauptfenster"));
    aufDemSchirm(*fenster, QStringLiteral("Hauptfenster"));

    // the entries the branding shows: the menus (with their submenus) and the side bar or
    // navigation bar, each action once
    QList<QAction*> aktionen;
    for (QAction* a : fenster->MainMenuMain->actions())
        if (a->isVisible() && a->menu())
            eintraegeVon(a->menu(), aktionen);
    for (ui::SideBarButton* b : fenster->findChildren<ui::SideBarButton*>())
        if (b->isVisibleTo(fenster) && b->action() && !aktionen.contains(b->action()))
            aktionen << b->action();
    ASSERT_GT(aktionen.size(), 20);
    for (QAction* a : aktionen) {
        for (const QString& w : falscheWoerter(a->text()))
            befunde << QStringLiteral("entry %1 says \"%2\"").arg(nameVon(a), w);
        if (platzhalterText(a->text()))
            befunde << QStringLiteral("entry %1 \"%2\"").arg(nameVon(a), ohneKuerzel(a->text()));
    }
    // the program menu names the databases as the login offers them
    for (QAction* a : fenster->findChildren<QAction*>(QRegularExpression(QStringLiteral("^MenuItemDB"))))
        if (a->isVisible()) {
            const QString db = ReadINI(ini, QStringLiteral("Database ") + QString::number(a->property("tag").toInt()),
                QStringLiteral("DBName"));
            if (!db.isEmpty() && ohneKuerzel(a->text()) != db)
                befunde << QStringLiteral("entry %1 \"%2\" for the database the login calls \"%3\"")
                               .arg(a->objectName(), ohneKuerzel(a->text()), db);
        }

    // the main window's own tool bars and context menus (the menus' entries are walked below)
    for (QAction* a : aktionen)
        gegangen << a;
    fensterEintraegeGehen(*fenster, QStringLiteral("Hauptfenster"), nullptr);
    for (QAction* a : aktionen)
        gegangen.removeOne(a);
    for (QAction* a : aktionen)
        if (FormMain && !eintragGehen(a))
            break;
    // the set-up wizard, as the first start of a new client shows it (page after page)
    if (FormMain && HauptfensterDienste().AssistentAnzeigen) {
        const qsizetype vorher = dialoge.size();
        eintrag = QStringLiteral("Einrichtungsassistent");
        HauptfensterDienste().AssistentAnzeigen();
        EXPECT_GT(dialoge.size(), vorher) << "the set-up wizard did not show";
    }
    eintrag = QStringLiteral("Ende");
    ProgrammBeenden();
    GlobalFreigeben();
    ui::setModalHandler(vorherModal);
    ui::setMessageHandler(vorherMeldung);

    std::cout << "walk of branding " << branding << ": " << aktionen.size() << " entries, " << leistenEintraege
              << " of tool bars and context menus, " << dialoge.size() << " dialogs, " << meldungen.size()
              << " messages, " << titelGezaehlt << " titles, " << zeilenGezaehlt << " list cells, " << uhr.elapsed()
              << " ms\n";
    uebersprungeneAusgeben();
    std::cout << seitwaerts.size() << " lists scroll sideways to columns right of their view:\n"
              << seitwaerts.join(QLatin1Char('\n')).toStdString() << "\n";
    // the frames' titles and list rows were there to be looked at
    EXPECT_GT(titelGezaehlt, 0);
    EXPECT_GT(zeilenGezaehlt, 0);
    EXPECT_TRUE(befunde.isEmpty()) << befunde.size() << " findings:\n" << befunde.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(qtMeldungen().isEmpty()) << "Qt warnings:\n" << qtMeldungen().join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_F(MenueRundgangTest, EveryEntryOfTheBrandingOpensCleanly)
{
    bool ok = false;
    const int branding = qEnvironmentVariableIntValue("VELMARO_WALK_BRANDING", &ok);
    rundgang(ok ? branding : 2);
}
