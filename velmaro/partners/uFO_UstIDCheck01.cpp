/*
 * Asks a confirmation service over HTTP about a foreign VAT id and reduces the reply to one text
 * for the caller. UstIDPruefen builds the window in every case, because its constructor loads the
 * stored own id, but shows it only when an id is missing or the caller insists. Both ways lead to
 * UstCheckText, which joins dienstAdresse and AnfragePfad, fetches the result and lets
 * FehlerTextAusAntwort pick out the text. The settings in UstIdUmgebung are shared by all of this
 * and are looked up at each use.
 */
#include "velmaro/partners/uFO_UstIDCheck01.h"

#include "platform/net/HttpGet.h"
#include "platform/ui/core/EnterAsTab.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

// Limit in characters, not bytes, for the text taken from a reply: an answer of 1500 characters is
// cut to its first 1000.
constexpr int kMaxZeichen = 1000;
const QString kTitel = QStringLiteral("Prüfung Umsatzsteuer-Identnummer");

// the hourglass while a query runs, unless another cursor is already set
struct Sanduhr
{
    // True only in the instance that changed the cursor. When UstIDPruefen queries directly, the
    // instance in UstCheckText finds the wait cursor already set, so its destructor leaves the
    // cursor to the outer one.
    bool gesetzt = false;
    Sanduhr()
    {
        if (ui::ScreenCursor::current() == ui::ScreenCursor::Default) {
            ui::ScreenCursor::set(ui::ScreenCursor::Wait);
            gesetzt = true;
        }
    }
    ~Sanduhr()
    {
        if (gesetzt)
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
    }
};

// Blanks go everywhere, other white space only at the ends: "DE 123 456" followed by a tab becomes
// "DE123456".
QString ohneLeerzeichen(QString id)
{
    id.remove(QLatin1Char(' '));
    return id.trimmed();
}

// A function set in the environment wins even if it returns an empty address; the settings file is
// read only when no function is set.
QString dienstAdresse()
{
    const TUstIdUmgebung& u = UstIdUmgebung();
    if (u.DienstAdresse)
        return u.DienstAdresse();
    return ReadINI(ProgrammEinstellungsDatei(), QStringLiteral("UstIdPruefung"), QStringLiteral("Dienst")).trimmed();
}

} // namespace

TUstIdUmgebung& UstIdUmgebung()
{
    // Created at the first call, so it can also be used during static initialisation. Callers get
    // the one shared object, and a change shows in later queries.
    static TUstIdUmgebung u;
    return u;
}

TFO_UstIDCheck01::TFO_UstIDCheck01(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_UstIDCheck01"));
    setWindowTitle(QStringLiteral("Prüfung Umsatzsteuer-Identnr."));
    auto* l = new QGridLayout(clientArea());
    auto* erklaerung = new QLabel(QStringLiteral("Bei bestehender Internetverbindung können Sie unter Angabe\n"
                                                 "Ihrer eigenen Umsatzsteuer-Identnummer die ausländische\n"
                                                 "Umsatzsteuer-Identnummer des Kunden prüfen."),
        clientArea());
    l->addWidget(erklaerung, 0, 0, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Eigene Ust. ID:"), clientArea()), 1, 0);
    EditEigeneUstId = new QLineEdit(clientArea());
    EditEigeneUstId->setObjectName(QStringLiteral("EditEigeneUstId"));
    l->addWidget(EditEigeneUstId, 1, 1);
    l->addWidget(new QLabel(QStringLiteral("zu prüfende Ust. ID:"), clientArea()), 2, 0);
    EditPruefUstId = new QLineEdit(clientArea());
    EditPruefUstId->setObjectName(QStringLiteral("EditPruefUstId"));
    l->addWidget(EditPruefUstId, 2, 1);
    l->setRowStretch(3, 1);

    ActionPruefen = new QAction(QStringLiteral("Prüfen"), this);
    ActionPruefen->setShortcut(QKeySequence(Qt::Key_F11));
    ActionAbbrechen = new QAction(QStringLiteral("Abbrechen"), this);
    ActionAbbrechen->setShortcut(QKeySequence(Qt::Key_F12));
    connect(ActionPruefen, &QAction::triggered, this, [this] { pruefenExecute(); });
    connect(ActionAbbrechen, &QAction::triggered, this, [this] { setModalResult(mrCancel); });
    addFooterButton(ActionPruefen, QStringLiteral("BitBtnPruefen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("BitBtnAbbrechen"));
    for (QLineEdit* e : { EditEigeneUstId, EditPruefUstId })
        connect(e, &QLineEdit::textChanged, this, [this] { knopfPruefen(); });
    // textChanged fires only on a change, so the state for two empty fields has to be set once by
    // hand.
    knopfPruefen();
    new ui::EnterAsTab(this);

    // the own id and the placement of the last use
    const QString datei = ZustandsDatei();
    // Comes after the connections above, so that a stored id updates the button through
    // textChanged.
    EditEigeneUstId->setText(ReadINI(datei, QStringLiteral("FO_UstIDCheck01"), QStringLiteral("EigeneUstId")));
    // The geometry is binary and the INI file holds text, hence Base64. Without a stored value the
    // window opens at 420 x 200.
    const QByteArray lage
        = QByteArray::fromBase64(ReadINI(datei, QStringLiteral("FO_UstIDCheck01"), QStringLiteral("Lage")).toLatin1());
    if (!lage.isEmpty())
        restoreGeometry(lage);
    else
        resize(420, 200);
}

// Also runs when UstIDPruefen never showed the window, so an own id passed in by the caller
// becomes the stored one for next time.
TFO_UstIDCheck01::~TFO_UstIDCheck01()
{
    const QString datei = ZustandsDatei();
    // The folder may not exist yet at the first use, and the file can't be created without it.
    QDir().mkpath(QFileInfo(datei).absolutePath());
    WriteINI(datei, QStringLiteral("FO_UstIDCheck01"), QStringLiteral("EigeneUstId"), EditEigeneUstId->text());
    WriteINI(datei, QStringLiteral("FO_UstIDCheck01"), QStringLiteral("Lage"),
        QString::fromLatin1(saveGeometry().toBase64()));
}

// Takes the first folder that is not empty: the environment's, the program's settings path, then
// the platform's configuration folder. Global and its paths may be null, in which case the last
// one applies.
QString TFO_UstIDCheck01::ZustandsDatei()
{
    QString ordner = UstIdUmgebung().EinstellungsOrdner;
    if (ordner.isEmpty() && Global && Global->Pfade)
        ordner = Global->Pfade->Settings;
    if (ordner.isEmpty())
        ordner = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(ordner).filePath(QStringLiteral("FormUSTIDCheck.ini"));
}

void TFO_UstIDCheck01::knopfPruefen()
{
    ActionPruefen->setEnabled(!EditEigeneUstId->text().isEmpty() && !EditPruefUstId->text().isEmpty());
}

void TFO_UstIDCheck01::pruefenExecute()
{
    if (!ActionPruefen->isEnabled())
        return;
    // The query blocks until the reply or the time limit, so ErgebnisText is filled before the
    // window closes and UstIDPruefen reads it.
    UstCheckText(EditEigeneUstId->text(), EditPruefUstId->text(), ErgebnisText);
    setModalResult(mrOk);
}

QString TFO_UstIDCheck01::MyLeftUntilS(const QString& text, QChar zeichen)
{
    const qsizetype i = text.indexOf(zeichen);
    return i < 0 ? text : text.left(i);
}

QString TFO_UstIDCheck01::AnfragePfad(const QString& eigeneId, const QString& pruefId)
{
    // encoded in full: a "&" or "#" typed into an id cannot add a parameter
    const auto kodiert
        = [](const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(ohneLeerzeichen(id))); };
    // Both ids go into one arg() call on purpose. With chained calls an encoded id such as "A%2FB"
    // would offer its own "%2" as a placeholder and the second id would land inside the first.
    return QStringLiteral("/ustid.php?eigene_id=%1&abfrage_id=%2").arg(kodiert(eigeneId), kodiert(pruefId));
}

bool TFO_UstIDCheck01::FehlerTextAusAntwort(const QByteArray& antwort, QString& text)
{
    // <var name='fehler_text'><string>...</string></var> of a WDDX packet
    QXmlStreamReader xml(antwort);
    // True between the start of the wanted variable and its end, so that the strings of other
    // variables are passed over.
    bool inVariable = false;
    // atEnd() also becomes true after a parse error, so a malformed reply ends the loop and yields
    // false.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("var"))
            inVariable = xml.attributes().value(QLatin1String("name")) == QLatin1String("fehler_text");
        else if (xml.isEndElement() && xml.name() == QLatin1String("var"))
            inVariable = false;
        else if (inVariable && xml.isStartElement() && xml.name() == QLatin1String("string")) {
            // Child elements inside the string add their text instead of raising an error. The
            // text may be set even when false is returned, so callers use it only on true.
            text = xml.readElementText(QXmlStreamReader::IncludeChildElements).left(kMaxZeichen);
            return !xml.hasError();
        }
    }
    return false;
}

void TFO_UstIDCheck01::UstCheckText(const QString& eigeneId, const QString& pruefId, QString& ergebnis)
{
    Sanduhr sanduhr;
    // Set first, so that each early exit and each failed request leaves the "not checked" text
    // behind.
    ergebnis = QString::fromUtf8(kUstIdNichtGeprueft);
    QString dienst = dienstAdresse();
    while (dienst.endsWith(QLatin1Char('/')))
        dienst.chop(1);
    const QUrl url(dienst + AnfragePfad(eigeneId, pruefId), QUrl::StrictMode);
    // Without a service address the URL would be a bare path. An address that isSecureEndpoint
    // rejects is not requested either, so the ids are not sent.
    if (dienst.isEmpty() || !net::isSecureEndpoint(url))
        return;
    const TUstIdUmgebung& u = UstIdUmgebung();
    const net::HttpAntwort a = net::httpGet(
        url, std::chrono::milliseconds(u.ZeitlimitMs), QStringLiteral("Velmaro/%1").arg(u.Programmversion).toUtf8());
    QString text;
    if (a.ok && FehlerTextAusAntwort(a.body, text))
        ergebnis = text;
}

void UstIDPruefen(
    const QString& pruefId, const QString& eigeneId, bool immerFragen, QString& ergebnis, bool ergebnisZeigen)
{
    Sanduhr sanduhr;
    try {
        TFO_UstIDCheck01 fenster;
        fenster.ErgebnisText.clear();
        // An own id from the caller replaces the stored one; an empty one leaves what the
        // constructor loaded.
        if (!eigeneId.isEmpty())
            fenster.EditEigeneUstId->setText(eigeneId);
        fenster.EditPruefUstId->setText(pruefId);
        // Tests the fields rather than the parameters, so a stored own id is enough to skip the
        // window.
        if (!immerFragen && !fenster.EditEigeneUstId->text().isEmpty() && !fenster.EditPruefUstId->text().isEmpty()) {
            TFO_UstIDCheck01::UstCheckText(fenster.EditEigeneUstId->text(), fenster.EditPruefUstId->text(), ergebnis);
        } else {
            ui::execModal(fenster);
            ergebnis = fenster.ErgebnisText;
        }
        if (ergebnisZeigen)
            ui::showMessage({ ui::Icon::Information, kTitel, ergebnis, ui::buttons(ui::Ok) });
    } catch (const std::exception&) {
        // A standard exception from the window or the query ends here, and the caller gets the
        // same text as for a failed request.
        ergebnis = QString::fromUtf8(kUstIdNichtGeprueft);
        if (ergebnisZeigen)
            ui::showMessage({ ui::Icon::Error, kTitel, ergebnis, ui::buttons(ui::Ok) });
    }
}
