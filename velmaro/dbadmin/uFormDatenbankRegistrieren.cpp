/*
 * Edits a numbered list of client databases, each with a name, a server type and a server address,
 * kept in the settings file. Three parallel arrays, indexed by database number, are the working
 * copy; one set of controls shows the entry of the current tab. Leaving a tab or pressing OK
 * checks the controls and puts them into the arrays, and a refusal keeps the user on that entry.
 * The settings file is read before the dialog opens and written only after it ends with OK, so
 * cancelling leaves it untouched. The tab bar is a variant of the Qt one that draws its tabs
 * mirrored from bottom to top and moves mouse events to match.
 */
#include "velmaro/dbadmin/uFormDatenbankRegistrieren.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/server/uFormServerWaehlen.h"

#include <QBoxLayout>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace {

// Written to the settings file as ServerType, so a changed spelling also affects entries already
// stored. EintragAnzeigen compares with its own upper-case "REMOTE", not with these constants.
const QString Lokal = QStringLiteral("Local");
const QString Remote = QStringLiteral("Remote");
// Stored as the address of a local entry; RzRadioButtonRemoteClick also uses it as the mark of "no
// network server" when it looks for an address to offer.
const QString LokaleAdresse = QStringLiteral("127.0.0.1");

// Section of one entry in the settings file: number 3 gives "Database 3". Laden and Speichern must
// build it the same way, or saved entries would not be found again.
QString abschnitt(int nummer)
{
    return QStringLiteral("Database ") + QString::number(nummer);
}

void hinweis(const QString& text)
{
    ui::MessageRequest r;
    r.text = text;
    ui::showMessage(r);
}

// tabs on the left whose captions read across, as on the other side of a card index, and
// stacked from the bottom up: the first tab sits lowest. The tab index stays the database
// number; only where a tab is drawn and where a click lands is mirrored.
class ReiterLinks : public QTabBar
{
public:
    using QTabBar::QTabBar;

    // where tab i is shown: the slot the bar lays out for tab count-1-i
    QRect gespiegelt(int i) const
    {
        // A number outside the bar gives an empty rectangle, which contains no point and so can't
        // be hit.
        const int n = count();
        if (i < 0 || i >= n)
            return {};
        const int oben = tabRect(0).top();
        const int unten = tabRect(n - 1).bottom();
        QRect r = tabRect(i);
        // Reflects the tab within the span of the whole bar. Three tabs of height 30 have tops 0,
        // 30, 60 and bottoms 29, 59, 89; tab 0 moves to 0 + 89 - 29 = 60 and tab 2 to 0 + 89 - 89
        // = 0. The sum also holds for tabs of unequal height.
        r.moveTop(oben + unten - r.bottom());
        return r;
    }
    // the tab shown at that point, or -1
    int gespiegeltBei(const QPoint& pos) const
    {
        // Goes by the mirrored rectangles, so the result is the tab the user sees there and not
        // the one QTabBar::tabAt would name.
        for (int i = 0; i < count(); ++i)
            if (gespiegelt(i).contains(pos))
                return i;
        return -1;
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        // For a bar on the west side the base class plans a caption running upwards, hence a tall,
        // narrow tab. Swapping width and height makes room for a caption that reads across.
        s.transpose();
        return s;
    }
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        const int aktuell = currentIndex();
        auto zeichnen = [&](int i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            // Shape and caption below both start from this rectangle; initStyleOption has filled
            // in the place of the bar's own layout.
            opt.rect = gespiegelt(i);
            // the neighbours swap sides as well
            if (opt.position == QStyleOptionTab::Beginning)
                opt.position = QStyleOptionTab::End;
            else if (opt.position == QStyleOptionTab::End)
                opt.position = QStyleOptionTab::Beginning;
            // Follows from the mirroring: with tab 2 selected, tab 1 has the selected one after it
            // in the layout, but above it on the screen, which to the style means before it.
            if (opt.selectedPosition == QStyleOptionTab::NextIsSelected)
                opt.selectedPosition = QStyleOptionTab::PreviousIsSelected;
            else if (opt.selectedPosition == QStyleOptionTab::PreviousIsSelected)
                opt.selectedPosition = QStyleOptionTab::NextIsSelected;
            // Hovering is tested against the mirrored rectangle. A test against the bar's own
            // layout would highlight the tab at the opposite end.
            const bool ueber = underMouse() && opt.rect.contains(mapFromGlobal(QCursor::pos()));
            opt.state.setFlag(QStyle::State_MouseOver, ueber && isEnabled());
            p.drawControl(QStyle::CE_TabBarTabShape, opt);
            p.save();
            // The style turns the caption of a west tab by -90 degrees, and the painter's 90
            // degrees cancel that. The rectangle is transposed about the same centre to fit the
            // turned painter: a tab 100 wide and 30 high is passed as 30 wide and 100 high and
            // lands on its original area again.
            QSize s = opt.rect.size();
            s.transpose();
            QRect r(QPoint(), s);
            const QPoint mitte = opt.rect.center();
            r.moveCenter(mitte);
            opt.rect = r;
            p.translate(mitte);
            p.rotate(90);
            p.translate(-mitte);
            p.drawControl(QStyle::CE_TabBarTabLabel, opt);
            // Undoes the rotation before the next tab's shape is drawn.
            p.restore();
        };
        for (int i = 0; i < count(); ++i)
            if (i != aktuell)
                zeichnen(i);
        // the current tab last, so that it overlaps its neighbours
        if (aktuell >= 0)
            zeichnen(aktuell);
    }
    // the bar itself finds the tab by its own layout: hand it a point inside the tab shown here
    void mousePressEvent(QMouseEvent* e) override
    {
        weiter(e, [this](QMouseEvent* m) { QTabBar::mousePressEvent(m); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        weiter(e, [this](QMouseEvent* m) { QTabBar::mouseReleaseEvent(m); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        weiter(e, [this](QMouseEvent* m) { QTabBar::mouseDoubleClickEvent(m); });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        weiter(e, [this](QMouseEvent* m) { QTabBar::mouseMoveEvent(m); });
        // The highlight is worked out in paintEvent from the cursor position, so a move has to
        // repaint the bar; the base class knows only its own layout.
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QTabBar::leaveEvent(e);
        // Clears the highlight of the tab the cursor was on last.
        update();
    }
    // up walks towards the higher numbers, which sit above
    void keyPressEvent(QKeyEvent* e) override
    {
        int schritt = 0;
        if (e->key() == Qt::Key_Up)
            schritt = 1;
        else if (e->key() == Qt::Key_Down)
            schritt = -1;
        // Keys other than up and down keep the behaviour of the base class.
        if (schritt == 0) {
            QTabBar::keyPressEvent(e);
            return;
        }
        // Steps over disabled and hidden tabs. With nothing selectable in that direction the
        // current tab stays.
        for (int i = currentIndex() + schritt; i >= 0 && i < count(); i += schritt)
            if (isTabEnabled(i) && isTabVisible(i)) {
                // Emits currentChanged like a click does, so the check in reiterGewechselt applies
                // to the keyboard as well and may set the tab back.
                setCurrentIndex(i);
                break;
            }
        // Accepted at the ends of the bar too, so the key isn't passed on to the parent widget.
        e->accept();
    }

private:
    // Passes a mouse event to the given base class handler with its position moved from the shown
    // tab to the same tab in the bar's own layout. Press, release, double click and move all go
    // through here, so that the base class sees one consistent set of coordinates.
    template<typename Handler> void weiter(QMouseEvent* e, Handler handler)
    {
        const int i = gespiegeltBei(e->position().toPoint());
        // Beside the tabs there is nothing to translate; the base class gets the event as it came.
        if (i < 0) {
            handler(e);
            return;
        }
        // Keeps the offset within the tab. With three tabs of height 30, tab 0 is shown at 60 but
        // laid out at 0, so a click at y = 65 becomes 65 - 60 + 0 = 5.
        const QPointF ziel = e->position() - QPointF(gespiegelt(i).topLeft()) + QPointF(tabRect(i).topLeft());
        QMouseEvent umgelegt(
            e->type(), ziel, mapToGlobal(ziel), e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
        handler(&umgelegt);
        // The handler saw only the substitute; Qt reads the accepted flag from the original to
        // decide whether the parent gets the event.
        e->setAccepted(umgelegt.isAccepted());
    }
};

} // namespace

TFormDatenbankRegistrieren::TFormDatenbankRegistrieren(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormDatenbankRegistrieren"));
    setWindowTitle(QStringLiteral("Mandantenverwaltung"));
    QWidget* client = clientArea();
    auto* layout = new QHBoxLayout(client);
    layout->setContentsMargins(8, 8, 8, 8);

    // ten tabs on the left, "Demodaten" lowest and "Mandant 9" on top; the tab index is the
    // database number
    RzPageControl1 = new ReiterLinks(client);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setShape(QTabBar::RoundedWest);
    RzPageControl1->setExpanding(false);
    for (int n = 0; n < Anzahl; ++n)
        RzPageControl1->addTab(n == 0 ? QStringLiteral("Demodaten") : QStringLiteral("Mandant %1").arg(n));
    layout->addWidget(RzPageControl1, 0, Qt::AlignTop);

    // the controls of the entry, shared by all tabs
    PanelEintrag = ui::make<QWidget>(client, QStringLiteral("PanelEintrag"));
    layout->addWidget(PanelEintrag, 0, Qt::AlignTop);
    PanelEintrag->setFixedSize(360, 230);
    Label2 = ui::make<QLabel>(
        PanelEintrag, QStringLiteral("Label2"), QStringLiteral("Name des Mandanten: (leer wenn nicht aktiv!)"));
    Label2->setGeometry(12, 12, 336, 18);
    RzEditName = ui::make<QLineEdit>(PanelEintrag, QStringLiteral("RzEditName"));
    RzEditName->setGeometry(12, 32, 336, 24);
    RzGroupBox1 = ui::make<QGroupBox>(PanelEintrag, QStringLiteral("RzGroupBox1"));
    RzGroupBox1->setTitle(QStringLiteral("Datenbank-Server"));
    RzGroupBox1->setGeometry(12, 68, 336, 150);
    RzRadioButtonLokal
        = ui::make<QRadioButton>(RzGroupBox1, QStringLiteral("RzRadioButtonLokal"), QStringLiteral("dieser Computer"));
    RzRadioButtonLokal->setGeometry(12, 26, 300, 22);
    RzRadioButtonLokal->setChecked(true);
    RzRadioButtonRemote = ui::make<QRadioButton>(
        RzGroupBox1, QStringLiteral("RzRadioButtonRemote"), QStringLiteral("Computer im Netzwerk"));
    RzRadioButtonRemote->setGeometry(12, 52, 300, 22);
    LabelComputername = ui::make<QLabel>(
        RzGroupBox1, QStringLiteral("LabelComputername"), QStringLiteral("Computername oder IP-Adresse:"));
    LabelComputername->setGeometry(12, 84, 300, 18);
    LabelComputername->setEnabled(false);
    RzButtonEditComputer = ui::make<QLineEdit>(RzGroupBox1, QStringLiteral("RzButtonEditComputer"));
    RzButtonEditComputer->setGeometry(12, 104, 310, 24);
    RzButtonEditComputer->setEnabled(false);
    ActionComputerSuchen
        = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Suchen..."), this);
    ActionComputerSuchen->setObjectName(QStringLiteral("ActionComputerSuchen"));
    RzButtonEditComputer->addAction(ActionComputerSuchen, QLineEdit::TrailingPosition);
    connect(ActionComputerSuchen, &QAction::triggered, this, [this] { ActionComputerSuchenExecute(); });

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // Ends with mrAbort, which FormCloseQuery lets pass without a question.
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrAbort); });
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    // clicked is emitted for the user's choice, not for setChecked. EintragAnzeigen can therefore
    // set the buttons without the handlers clearing or filling in the address.
    connect(RzRadioButtonLokal, &QRadioButton::clicked, this, [this] { RzRadioButtonLokalClick(); });
    connect(RzRadioButtonRemote, &QRadioButton::clicked, this, [this] { RzRadioButtonRemoteClick(); });
    // Connected after the tabs were added: the first addTab already makes tab 0 current and emits
    // currentChanged, at a time when the controls of the entry don't exist yet.
    connect(RzPageControl1, &QTabBar::currentChanged, this, [this](int nummer) { reiterGewechselt(nummer); });
}

// Runs when the bar has already switched. The controls still hold the input of the entry left,
// whose number is in reiter_, so that one is taken over first and only then is the new one shown.
void TFormDatenbankRegistrieren::reiterGewechselt(int nummer)
{
    // zurueck_ is set while the code itself moves the tab; without it, setting the tab back would
    // start another check.
    if (zurueck_ || nummer < 0 || nummer == reiter_)
        return;
    // the entry left must be complete; otherwise its tab stays
    if (!EintragUebernehmen(reiter_)) {
        // Example: leaving tab 1 for tab 3 with an empty name is refused, and the bar goes back
        // from 3 to 1 while the controls keep the user's input.
        zurueck_ = true;
        RzPageControl1->setCurrentIndex(reiter_);
        zurueck_ = false;
        return;
    }
    EintragAnzeigen(nummer);
}

// Fills the arrays and leaves the controls alone, so it has to run before the first
// EintragAnzeigen.
void TFormDatenbankRegistrieren::Laden()
{
    const QString ini = TPfade::EinstellungsDatei();
    for (int n = 0; n < Anzahl; ++n) {
        Namen[size_t(n)] = ReadINI(ini, abschnitt(n), QStringLiteral("DBName"));
        ServerTypen[size_t(n)] = ReadINI(ini, abschnitt(n), QStringLiteral("ServerType"));
        ServerAdressen[size_t(n)] = ReadINI(ini, abschnitt(n), QStringLiteral("ServerIP"));
    }
}

void TFormDatenbankRegistrieren::Speichern()
{
    const QString ini = TPfade::EinstellungsDatei();
    for (int n = 0; n < Anzahl; ++n) {
        // the entry in use goes: database 1 becomes the one in use and logged into automatically
        if (n == AktuelleDatenbankNummer && Namen[size_t(n)].isEmpty()) {
            WriteINI(ini, QStringLiteral("Autologin"), QStringLiteral("DB"), QStringLiteral("1"));
            AktuelleDatenbankNummer = 1;
            AktuellerMandantenname = ReadINI(ini, abschnitt(1), QStringLiteral("DBName"));
        }
        // An entry whose name was emptied is written as well; the empty DBName is what marks it as
        // not active.
        WriteINI(ini, abschnitt(n), QStringLiteral("DBName"), Namen[size_t(n)]);
        WriteINI(ini, abschnitt(n), QStringLiteral("ServerType"), ServerTypen[size_t(n)]);
        WriteINI(ini, abschnitt(n), QStringLiteral("ServerIP"), ServerAdressen[size_t(n)]);
    }
}

// Shows an entry from the arrays without saving what the controls held before; a caller that needs
// that input must call EintragUebernehmen first.
void TFormDatenbankRegistrieren::EintragAnzeigen(int nummer)
{
    reiter_ = nummer;
    // Called from reiterGewechselt, the bar already stands on this tab; the move is for calls from
    // elsewhere.
    if (RzPageControl1->currentIndex() != nummer) {
        zurueck_ = true;
        RzPageControl1->setCurrentIndex(nummer);
        zurueck_ = false;
    }
    RzEditName->setText(Namen[size_t(nummer)]);
    // Upper and lower case don't matter here, and anything but "remote", an empty type included,
    // counts as local.
    const bool remote = ServerTypen[size_t(nummer)].toUpper() == QLatin1String("REMOTE");
    RzRadioButtonRemote->setChecked(remote);
    // Both calls are needed: Qt ignores unchecking the checked button of an exclusive group, so
    // going from remote to local works only by checking this one.
    RzRadioButtonLokal->setChecked(!remote);
    RzButtonEditComputer->setEnabled(remote);
    LabelComputername->setEnabled(remote);
    // The loopback address stored for a local entry isn't shown; the field stays empty.
    RzButtonEditComputer->setText(remote ? ServerAdressen[size_t(nummer)] : QString());
}

// Checks the controls and puts them into the arrays at this number. False means that the user has
// been told and the focus is on the field to correct; the callers then neither change the tab nor
// close the dialog.
bool TFormDatenbankRegistrieren::EintragUebernehmen(int nummer)
{
    const QString name = RzEditName->text();
    // Empty names are exempt from the comparison, since several entries may be inactive at once.
    if (!name.isEmpty()) {
        for (int n = 0; n < Anzahl; ++n)
            if (n != nummer && Namen[size_t(n)] == name) {
                hinweis(QStringLiteral("Der Name wird bereits von einem anderen Mandanten verwendet!\r\n\r\nWählen Sie "
                                       "bitten einen anderen Namen."));
                RzEditName->setFocus();
                return false;
            }
    }
    // Speichern falls back to database 1 when the entry in use is removed, so this one can't be
    // left without a name.
    if (nummer == 1 && name.isEmpty()) {
        hinweis(QStringLiteral("Der Hauptmandant benötigt einen Namen!\r\n\r\nGeben Sie einen Namen ein."));
        RzEditName->setFocus();
        return false;
    }
    Namen[size_t(nummer)] = name;
    if (RzRadioButtonLokal->isChecked()) {
        ServerTypen[size_t(nummer)] = Lokal;
        ServerAdressen[size_t(nummer)] = LokaleAdresse;
        return true;
    }
    ServerTypen[size_t(nummer)] = Remote;
    if (RzButtonEditComputer->text().isEmpty()) {
        hinweis(QStringLiteral("Bei dem Zugriff auf einen Computer im Netzwerk wird der Computername benötigt!\r\n\r\n"
                               "Geben Sie den Computernamen oder die IP-Adresse ein."));
        RzButtonEditComputer->setFocus();
        return false;
    }
    ServerAdressen[size_t(nummer)] = RzButtonEditComputer->text();
    return true;
}

void TFormDatenbankRegistrieren::RzRadioButtonLokalClick()
{
    RzButtonEditComputer->clear();
    RzButtonEditComputer->setEnabled(false);
    LabelComputername->setEnabled(false);
}

// Offers an address when the field is empty or holds the loopback one; an address already typed in
// is kept. The first usable one by number wins: with "", loopback and "SERVER1" stored, "SERVER1"
// is filled in. If there is none, the field stays as it was.
void TFormDatenbankRegistrieren::RzRadioButtonRemoteClick()
{
    RzButtonEditComputer->setEnabled(true);
    LabelComputername->setEnabled(true);
    const QString text = RzButtonEditComputer->text();
    if (!text.isEmpty() && text != LokaleAdresse)
        return;
    // the server the other entries already use
    for (const QString& adresse : ServerAdressen)
        if (!adresse.isEmpty() && adresse != LokaleAdresse) {
            RzButtonEditComputer->setText(adresse);
            return;
        }
}

void TFormDatenbankRegistrieren::ActionComputerSuchenExecute()
{
    const QString server = uFormServerWaehlen::ServerWaehlen();
    // An empty answer leaves the address already entered in place.
    if (!server.isEmpty())
        RzButtonEditComputer->setText(server);
}

void TFormDatenbankRegistrieren::ActionOKExecute()
{
    // Only the entry shown can still have input outside the arrays, as the others were taken over
    // when their tabs were left.
    if (EintragUebernehmen(reiter_))
        setModalResult(mrOk);
}

void TFormDatenbankRegistrieren::FormCloseQuery(int result, bool& canClose)
{
    // OK and "Abbrechen" end the dialog themselves; any other way asks
    if (result == mrOk || result == mrAbort)
        return;
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = QStringLiteral("Daten wurden geändert...");
    r.text = QStringLiteral(
        "Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen speichern?");
    r.buttons = ui::buttons(ui::Yes, ui::No, ui::Cancel);
    const ui::Button b = ui::showMessage(r);
    // This close is refused whatever the answer. Yes takes the way of OK, so a failed check leaves
    // the dialog open; No sets mrAbort, which passes the test at the top; Cancel simply returns to
    // the dialog.
    canClose = false;
    if (b == ui::Yes)
        ActionOKExecute();
    else if (b == ui::No)
        setModalResult(mrAbort);
}

namespace uFormDatenbankRegistrieren {

// Returns 1 after the entries were saved and 0 when the dialog ended in any way but OK.
int Mandantenverwaltung()
{
    ui::WaitCursor warten;
    TFormDatenbankRegistrieren form;
    form.Laden();
    form.EintragAnzeigen(0);
    int ergebnis = 0;
    {
        // The braces limit the normal cursor to the time the dialog is open; loading before and
        // saving after it fall under the wait cursor.
        ui::WaitCursor normal(ui::ScreenCursor::Default);
        ergebnis = ui::execModal(form);
    }
    if (ergebnis != TFormDatenbankRegistrieren::mrOk)
        return 0;
    form.Speichern();
    return 1;
}

} // namespace uFormDatenbankRegistrieren
