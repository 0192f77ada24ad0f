/*
 * Runs a statement request or a payment batch behind a small window that logs the engine's
 * progress. Both entry functions build a Lauf, which prepares the window and its engine, then hand
 * an XML request to the engine and turn the parsed answer into a result code. Progress lines
 * arrive through a signal while the engine is still executing, and handling them keeps the window
 * painted. The window pointer is one static shared by Lauf, which sets and empties it, and
 * Fenster, which only reads it.
 */
#include "velmaro/banking/online/uFO_PaydrelStatusAnzeige01.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/banking/online/uOnlineDienste.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace banking {

namespace {

// A QPointer becomes null by itself when its window is destroyed, so the test in Lauf cannot meet
// a dangling pointer. The reference lets Lauf replace the stored pointer.
QPointer<TFO_PaydrelStatusAnzeige01>& fenster()
{
    static QPointer<TFO_PaydrelStatusAnzeige01> f;
    return f;
}

// Creates the run window, shows it with an empty log and gives it its engine; the window is
// released when the holder goes out of scope, on every path.
class Lauf
{
public:
    Lauf(const QString& blz, const QString& konto, const QString& zugangsArt, const QString& aktion,
        const QString& ersteZeile, const TTresorEintrag* eintrag)
    {
        if (!fenster())
            fenster() = new TFO_PaydrelStatusAnzeige01;
        w_ = fenster();
        w_->RahmenFaerben();
        w_->BLZ = blz;
        w_->Kontonummer = konto;
        w_->ZugangsArt = zugangsArt;
        w_->LabelAktion->setText(aktion);
        // A new window has an empty unique_ptr, so its engine is created here from eintrag. An
        // engine that is already present is kept, and eintrag is then not used.
        if (!w_->Paydrel)
            w_->Paydrel = EngineErzeugen(eintrag);
        // Naming w_ as the context object makes Qt drop the connection when the window is
        // destroyed. The handle is kept as well, so that the destructor can cut the connection
        // earlier, before the engine goes.
        verbindung_ = QObject::connect(w_->Paydrel.get(), &Engine::progress, w_, [w = w_](const QString& zeile) {
            w->Protokoll(zeile);
            // the engine works on this thread: its progress lines let the window paint and animate
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        w_->ListBoxLog->clear();
        ui::centreOnMainWindow(*w_);
        w_->show();
        w_->Protokoll(ersteZeile);
        // The caller starts the blocking execute next, so waiting paint events are handled now to
        // get the first line on the screen.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The order matters. Progress is disconnected first, so that a line sent while the engine
    // shuts down cannot process events in a half-dismantled window. The shared pointer is emptied
    // before the delete, so Fenster no longer hands out the window.
    ~Lauf()
    {
        QObject::disconnect(verbindung_);
        w_->hide();
        w_->Paydrel.reset();
        fenster() = nullptr;
        delete w_;
    }
    // The destructor deletes w_, so a copied holder would delete the same window twice.
    Lauf(const Lauf&) = delete;
    Lauf& operator=(const Lauf&) = delete;

    TFO_PaydrelStatusAnzeige01& fenster_() { return *w_; }

private:
    TFO_PaydrelStatusAnzeige01* w_;
    QMetaObject::Connection verbindung_;
};

QString saldoText(const TSaldo& s)
{
    return rtl::DateToStr(s.Datum) + QStringLiteral(": ") + rtl::FloatToStr(s.Betrag) + QLatin1Char(' ') + s.Waehrung;
}

// a refused answer: its message and "Fehler" in the log, the message for the caller; 255. An
// answer without a message (none at all, or one that cannot be read) gets one, so that a failed
// run never looks like a run without news.
std::uint8_t fehlgeschlagen(
    TFO_PaydrelStatusAnzeige01& w, const QString& antwort, const QString& meldung, QString& fehler)
{
    fehler = meldung;
    // Trimming makes a message of blanks count as missing. The substitute then depends on the
    // answer: a blank one means that nothing came, any other that something came but gave no
    // message.
    if (fehler.trimmed().isEmpty())
        fehler = antwort.trimmed().isEmpty()
            ? QStringLiteral("Die Bank hat keine Antwort gesendet.")
            : QStringLiteral("Die Antwort der Bank ist unvollständig oder nicht lesbar.");
    w.Protokoll(fehler);
    w.Protokoll(QStringLiteral("Fehler"));
    return 255;
}

} // namespace

TFO_PaydrelStatusAnzeige01::TFO_PaydrelStatusAnzeige01(QWidget* parent)
    : TRahmenFenster(parent)
{
    setObjectName(QStringLiteral("FO_PaydrelStatusAnzeige01"));
    auto* spalte = new QVBoxLayout(Innen());
    spalte->setContentsMargins(12, 10, 12, 10);
    LabelAktion = new QLabel(Innen());
    LabelAktion->setObjectName(QStringLiteral("LabelAktion"));
    QFont f = LabelAktion->font();
    f.setBold(true);
    LabelAktion->setFont(f);
    spalte->addWidget(LabelAktion);
    ListBoxLog = new QListWidget(Innen());
    ListBoxLog->setObjectName(QStringLiteral("ListBoxLog"));
    // The list is only read, so it takes no keyboard focus.
    ListBoxLog->setFocusPolicy(Qt::NoFocus);
    spalte->addWidget(ListBoxLog, 1);
    Animation = new TPunktAnimation(Innen());
    spalte->addWidget(Animation);
    setFixedSize(420, 240);
}

TFO_PaydrelStatusAnzeige01::~TFO_PaydrelStatusAnzeige01() = default;

void TFO_PaydrelStatusAnzeige01::Protokoll(const QString& zeile)
{
    ListBoxLog->addItem(zeile);
    // Keeps the newest line in view once the log is longer than the list.
    ListBoxLog->scrollToBottom();
}

QStringList TFO_PaydrelStatusAnzeige01::ProtokollZeilen() const
{
    QStringList zeilen;
    for (int i = 0; i < ListBoxLog->count(); ++i)
        zeilen << ListBoxLog->item(i)->text();
    return zeilen;
}

// The later of the two dates wins, and an invalid start falls back to the earliest day allowed.
// With 31 March as today and 30 days back that day is 1 March: a start of 10 March is kept, one of
// 20 February becomes 1 March.
QDate UmsatzStartDatum(const QDate& start, int maxTageZurueck, const QDate& heute)
{
    const QDate frueheste = heute.addDays(-maxTageZurueck);
    return start.isValid() && start >= frueheste ? start : frueheste;
}

namespace uFO_PaydrelStatusAnzeige01 {

TFO_PaydrelStatusAnzeige01* Fenster()
{
    return fenster().data();
}

std::uint8_t UmsaetzeHolen(const QString& BLZ, const QString& Kontonummer, const QString& ZugangsArt,
    const QDate& StartDatum, int MaxTageZurueck, TUmsaetze& umsaetze, QString& fehler, const TTresorEintrag* eintrag)
{
    ui::WaitCursor sanduhr;
    // Cleared first, so that a text from an earlier call cannot survive a successful or cancelled
    // run.
    fehler.clear();
    try {
        Lauf lauf(BLZ, Kontonummer, ZugangsArt, QStringLiteral("aktuelle Umsätze werden abgerufen."),
            QStringLiteral("Umsatzabfrage starten..."), eintrag);
        TFO_PaydrelStatusAnzeige01& w = lauf.fenster_();
        const QDate von = UmsatzStartDatum(StartDatum, MaxTageZurueck);
        const QString antwort = w.Paydrel->execute(CreateXmlUmsatz(
            BLZ, Kontonummer, ZugangsArt, QString::fromLatin1(kKontoTypGiro), QString(), QString(), von));
        QString meldung;
        bool abgebrochen = false;
        if (ParseXmlUmsatz(antwort, umsaetze, meldung, abgebrochen)) {
            w.Protokoll(QStringLiteral("Anfangssaldo am ") + saldoText(umsaetze.Anfangssaldo));
            w.Protokoll(QStringLiteral("Endsaldo am ") + saldoText(umsaetze.Endsaldo));
            w.Protokoll(QStringLiteral("Anzahl Umsätze ") + QString::number(umsaetze.Anzahl));
            return 1;
        }
        // A cancel is sorted out before fehlgeschlagen, which would put a text into fehler even
        // without a message. The caller therefore gets 0 with fehler still empty.
        if (abgebrochen) {
            w.Protokoll(QStringLiteral("Abbruch"));
            return 0;
        }
        return fehlgeschlagen(w, antwort, meldung, fehler);
    } catch (const std::exception& e) {
        // Once lauf has been built, unwinding destroys it before this handler runs, so the
        // stay-on-top run window is gone when the message box opens.
        ui::showMessage(
            { ui::Icon::Error, QString(), QStringLiteral("Fehler in UmsaetzeHolen : ") + QString::fromUtf8(e.what()) });
        return 255;
    }
}

std::uint8_t StatusAnzeigeZahlungenSenden(const QString& BLZ, const QString& Kontonummer, const QString& ZugangsArt,
    QString& fehler, const TZahlungen& zahlungen, const TTresorEintrag* eintrag)
{
    ui::WaitCursor sanduhr;
    fehler.clear();
    try {
        Lauf lauf(BLZ, Kontonummer, ZugangsArt, QStringLiteral("Zahlungen werden versendet."),
            QStringLiteral("Transfer starten..."), eintrag);
        TFO_PaydrelStatusAnzeige01& w = lauf.fenster_();
        const QString antwort = w.Paydrel->execute(CreateXmlZahlungen(
            BLZ, Kontonummer, ZugangsArt, QString::fromLatin1(kKontoTypGiro), QString(), QString(), zahlungen));
        QString meldung;
        // The element name comes from the same batch as the request. There is no cancel flag as in
        // UmsaetzeHolen, so whatever the parser does not accept ends in the failure path.
        if (ParseXmlZahlungen(antwort, ZahlungenElementName(zahlungen), meldung)) {
            w.Protokoll(QStringLiteral("Zahlungen wurden übertragen"));
            return 1;
        }
        return fehlgeschlagen(w, antwort, meldung, fehler);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()) });
        return 255;
    }
}

} // namespace uFO_PaydrelStatusAnzeige01

} // namespace banking
