/*
 * Asks for the cut-off date for archiving customers, suppliers or articles. One dialog class
 * serves all three questions: the public functions pass their kind and a name for error messages
 * to a shared helper, which fills in the date, shows the matching explanation and turns the
 * dialog's result into a return code. Nothing is archived here; the caller gets a date and acts on
 * it. The current day comes from a replaceable clock, so the preset can be tested.
 */
#include "velmaro/core/commands/uFormDatenArchivierenDatum.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QStyle>

namespace {

// Counted in days, not as a calendar year: with a leap day in between, 1 March 2024 gives 2 March
// 2023.
constexpr int kTageZurueck = 365;

enum class Art { Kunden, Lieferanten, Artikel };

// The return code starts at 255 and only OK changes it to 1, so the caller cannot tell a cancelled
// dialog from a failed one by the code. The name in funktion is used only for the error message.
int archivierungsDatum(Art art, QDate& datum, const char* funktion)
{
    ui::WaitCursor sanduhr;
    int ergebnis = 255;
    // Cleared before anything can fail, so a value the caller passed in never survives a cancelled
    // dialog.
    datum = QDate();
    try {
        TFormDatenArchivierenDatum form(ui::mainWindow());
        // The clock is an empty function unless someone has set it, and calling an empty
        // std::function throws, hence the test before the call.
        const QDate heute = ArchivierungsHeute() ? ArchivierungsHeute()() : QDate::currentDate();
        form.RzDateTimeEditDate->setDate(heute.addDays(-kTageZurueck));
        // The three explanations lie on the same spot, so exactly one may be visible.
        form.LabelKunden->setVisible(art == Art::Kunden);
        form.LabelLieferanten->setVisible(art == Art::Lieferanten);
        form.LabelArtikel->setVisible(art == Art::Artikel);
        if (ui::execModal(form) == ui::DialogBase::mrOk) {
            datum = form.RzDateTimeEditDate->date();
            ergebnis = 1;
        }
        // Handles waiting events, such as repaints, before the caller goes on.
        QApplication::processEvents();
    } catch (const std::exception&) {
        // The exception may come after the date was already taken over, so date and code are both
        // set back.
        datum = QDate();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Fehler in der Funktion: ") + QLatin1String(funktion), ui::buttons(ui::Ok) });
        ergebnis = 255;
    }
    return ergebnis;
}

// All explanations share this geometry; a text longer than three lines needs a check against the
// height of 54 and the date row at 76.
QLabel* erklaerung(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = ui::make<QLabel>(parent, name, text);
    l->setGeometry(12, 10, 290, 54);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

std::function<QDate()>& ArchivierungsHeute()
{
    // One instance for the whole process: a clock set through the reference stays in force until
    // it is replaced or emptied.
    static std::function<QDate()> heute;
    return heute;
}

// Creates all three explanations without choosing one; the helper that opens the dialog does that
// afterwards.
TFormDatenArchivierenDatum::TFormDatenArchivierenDatum(QWidget* parent)
    : TFussDialog(parent)
{
    setObjectName(QStringLiteral("FormDatenArchivierenDatum"));
    setWindowTitle(QStringLiteral("Archivierung"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowContextHelpButtonHint);
    QWidget* client = clientArea();
    client->setFixedSize(314, 170);

    LabelKunden = erklaerung(client, QStringLiteral("LabelKunden"),
        QStringLiteral("Es sollen alle Kunden archiviert werden,\r\nderen letzter Auftrag / Rechnung\r\nvor folgendem "
                       "Datum erstellt wurde:"));
    LabelLieferanten = erklaerung(client, QStringLiteral("LabelLieferanten"),
        QStringLiteral(
            "Es sollen alle Lieferanten archiviert werden,\r\nderen letzte Bestellung vor folgendem\r\nDatum "
            "erstellt wurde:"));
    LabelArtikel = erklaerung(client, QStringLiteral("LabelArtikel"),
        QStringLiteral("Es sollen alle Artikel archiviert werden,\r\ndie zuletzt in Aufträgen / Rechnungen\r\nvor "
                       "folgendem Datum verwendet wurden:"));
    LabelParamName
        = ui::make<QLabel>(client, QStringLiteral("LabelParamName"), QStringLiteral("letztes Vorgangsdatum:"));
    LabelParamName->setGeometry(12, 76, 160, 22);
    RzDateTimeEditDate = ui::make<QDateEdit>(client, QStringLiteral("RzDateTimeEditDate"));
    RzDateTimeEditDate->setGeometry(176, 76, 120, 22);
    // Must come before the calendarWidget() calls below, because Qt supplies that widget only
    // while the calendar popup is switched on.
    RzDateTimeEditDate->setCalendarPopup(true);
    RzDateTimeEditDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    RzDateTimeEditDate->calendarWidget()->setGridVisible(true);
    RzDateTimeEditDate->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    RzDateTimeEditDate->setToolTip(
        QStringLiteral("Geben Sie hier das Datum ein, vor dem der letzte\rVorgang erstellt worden sein muss."));
    Label1 = ui::make<QLabel>(client, QStringLiteral("Label1"),
        QStringLiteral("Hinweis: Archivierte Daten werden lediglich\r\nausgeblendet und können über die "
                       "Ansichtsart\r\nwieder angezeigt werden."));
    Label1->setGeometry(12, 110, 290, 54);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ActionOK = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11,
        QStyle::SP_DialogOkButton, {}, [this] { setModalResult(mrOk); });
    // Any result other than mrOk counts as no date, so this ends in 255.
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, {}, [this] { setModalResult(mrAbort); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionOK, "RzBitBtnOK" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });
    setEnterAsTab(true);
    // The client area is 170 high; the remaining 44 pixels are for the footer.
    setFixedSize(314, 214);
}

int KundenArchivierungsDatum(QDate& datum)
{
    return archivierungsDatum(Art::Kunden, datum, "FormKundenArchivierenDatum.KundenArchivierungsDatum");
}

int LieferantenArchivierungsDatum(QDate& datum)
{
    return archivierungsDatum(Art::Lieferanten, datum, "FormLieferantenArchivierenDatum.LieferantenArchivierungsDatum");
}

int ArtikelArchivierungsDatum(QDate& datum)
{
    return archivierungsDatum(Art::Artikel, datum, "FormArtikelArchivierenDatum.ArtikelArchivierungsDatum");
}
