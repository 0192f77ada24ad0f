/*
 * Runs the online update from the check to the restart and logs its steps to a file per day. The
 * check downloads a control file, verifies its signature and compares versions; the wizard then
 * leads from the result over the news and the component list to download and installation. Weiter
 * picks the next step from the page on show, and Pruefung carries the parsed control file and the
 * proxy between the steps. The flags laeuft_, abbrechen_ and amEnde_ decide what the cancel button
 * and closing the window do. The two routines at the end create the window and return its Ergebnis
 * or a code of the check.
 */
#include "velmaro/settings/uFO_OnlineUpdate01.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/update/Installation.h"
#include "platform/update/Paket.h"
#include "platform/winsys/Process.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/settings/uFO_OnlineUpdateEinstellungen01.h"
#include "velmaro/settings/uUN_VoskDataServiceInternetFunktionen.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// Shown when the control file lists no files, and also when the user's selection leaves nothing to
// load.
const QString KeineDateien = QStringLiteral("Auf dem Server wurden keine Dateien gefunden!");

// Callers append file and folder names directly, so the result has to end in a slash.
// QDir::absolutePath returns none, which is why the branch for the override adds it.
QString programmOrdner()
{
    const QString o = OnlineUpdateUmgebung().programmOrdner;
    return o.isEmpty() ? rtl::programFolder() : QDir(o).absolutePath() + QLatin1Char('/');
}

// An override of 0 or more wins over the value in Global; a negative one means "not set". Without
// Global or its Frontend the edition counts as 2. The value 3 changes the proxy source and the
// displayed major version.
int edition()
{
    const int e = OnlineUpdateUmgebung().edition;
    if (e >= 0)
        return e;
    return Global && Global->Frontend ? Global->Frontend->Edition : 2;
}

// "host" or "host:port" of the settings
QNetworkProxy proxyAus(const QString& server, int port, const QString& user, const QString& passwort)
{
    QString host = server.trimmed();
    if (host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // A port written behind the host wins over the port parameter: "proxy:3128" gives host "proxy"
    // and port 3128. If the text after the last colon is no number, the host stays as entered and
    // the parameter counts.
    const qsizetype doppelpunkt = host.lastIndexOf(QLatin1Char(':'));
    if (doppelpunkt > 0) {
        bool ok = false;
        const int p = host.mid(doppelpunkt + 1).toInt(&ok);
        if (ok) {
            port = p;
            host = host.left(doppelpunkt);
        }
    }
    // A port of 0 or less falls back to 8080, so settings that pass 0 and name no port in the host
    // text end up there.
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port > 0 ? port : 8080), user, passwort);
}

// the release link as a link only when it is a web address
QString linkHtml(const QString& url, const QString& text)
{
    // An empty or unparsable address has no scheme and so comes out as plain text. Both the
    // address and the text are escaped, because the result is set as rich text on a label.
    const QUrl u(url);
    const QString schema = u.scheme().toLower();
    if (schema != QLatin1String("http") && schema != QLatin1String("https"))
        return text.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(u.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = ui::make<QLabel>(parent, QString::fromLatin1(name), text);
    l->setWordWrap(true);
    return l;
}

} // namespace

// One instance for the whole process, created on first use. It is handed out by reference and read
// anew at each use here, so a changed override takes effect from the next call on.
TOnlineUpdateUmgebung& OnlineUpdateUmgebung()
{
    static TOnlineUpdateUmgebung u;
    return u;
}

// Reads up to four parts and ignores further ones. Missing or non-numeric parts become 0, so
// "8.2.x" gives 8, 2, 0, 0 and an empty text gives four zeros.
TUpdateVersion VersionZerlegen(const QString& text)
{
    const QStringList t = text.trimmed().split(QLatin1Char('.'));
    int n[4] = {};
    for (int i = 0; i < 4 && i < t.size(); ++i) {
        bool ok = false;
        const int v = t[i].trimmed().toInt(&ok);
        n[i] = ok ? v : 0;
    }
    return { n[0], n[1], n[2], n[3] };
}

qint64 VersionWert(const TUpdateVersion& v)
{
    return qint64(v.a) * 10000000 + qint64(v.b) * 100000 + qint64(v.c) * 1000 + v.d;
}

QString VersionAnzeige(const TUpdateVersion& v, int ed)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v.a - (ed == 3 ? 4 : 5)).arg(v.b).arg(v.c).arg(v.d);
}

// Logging must not stop an update: if the folder or the file cannot be opened, the line is dropped
// silently. Lines are appended as UTF-8, and a new file starts with each calendar day.
void OnlineUpdateLog(const QString& zeile)
{
    const QString ordner = programmOrdner() + QStringLiteral("Logs/OnlineUpdate/");
    if (!QDir().mkpath(ordner))
        return;
    QFile f(ordner + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".LOG"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss ")) + zeile
            + QStringLiteral("\r\n"))
                    .toUtf8());
}

// ---- the check --------------------------------------------------------------------------------

unsigned char TUpdatePruefung::Pruefen()
{
    // Results of an earlier run are cleared first, since one object can check again after the
    // settings change. installiert and angeboten are not cleared; they are current only when the
    // run gets as far as comparing versions.
    fehler.clear();
    steuerdatei = {};
    releaseLink.clear();
    try {
        const QUrl adresse(url);
        update::DownloadOptionen o;
        o.proxy = proxy;
        // The same options, with this limit of 15 seconds and the configured proxy, serve both the
        // control file and its signature.
        o.zeitlimit = std::chrono::milliseconds(15000);
        OnlineUpdateLog(QStringLiteral("Prüfung: ") + adresse.toDisplayString());
        // A refused address is reported as upKeineVerbindung before any download starts, so the
        // wizard shows its connection message for it.
        if (!update::adresseErlaubt(adresse)) {
            fehler = QStringLiteral("address not allowed");
            OnlineUpdateLog(QStringLiteral("Adresse abgelehnt (nur HTTPS)"));
            return upKeineVerbindung;
        }
        const update::DownloadErgebnis inf = update::herunterladen(adresse, {}, o);
        if (!inf.ok) {
            fehler = inf.fehler;
            OnlineUpdateLog(QStringLiteral("Steuerdatei: ") + inf.fehler);
            return inf.keineVerbindung ? upKeineVerbindung : upKeineInformationen;
        }
        // The signature is expected beside the control file, under the same address with ".sig"
        // appended. If it cannot be loaded the check ends here, even though the control file
        // itself has arrived.
        const update::DownloadErgebnis sig
            = update::herunterladen(QUrl(adresse.toString() + QStringLiteral(".sig")), {}, o);
        if (!sig.ok) {
            fehler = sig.fehler;
            OnlineUpdateLog(QStringLiteral("Signatur: ") + sig.fehler);
            return sig.keineVerbindung ? upKeineVerbindung : upKeineInformationen;
        }
        // The key file comes from the override if one is set, else from the program folder. At
        // most 64 bytes of it are read.
        QString schluesselDatei = OnlineUpdateUmgebung().schluesselDatei;
        if (schluesselDatei.isEmpty())
            schluesselDatei = programmOrdner() + QStringLiteral("update-signing.pub");
        QFile k(schluesselDatei);
        const QByteArray pk = k.open(QIODevice::ReadOnly) ? k.read(64) : QByteArray();
        // The signature is checked over the raw bytes before they are parsed. Keep this order: the
        // download addresses, checksums and flags used later all come from this file.
        if (!update::signaturGueltig(inf.daten, sig.daten, pk)) {
            fehler = QStringLiteral("signature");
            OnlineUpdateLog(QStringLiteral("Die Signatur der Steuerdatei ist ungültig"));
            return upKeineInformationen;
        }
        if (!update::steuerdateiLesen(inf.daten, adresse, steuerdatei, &fehler)) {
            OnlineUpdateLog(QStringLiteral("Steuerdatei unlesbar: ") + fehler);
            return upKeineInformationen;
        }
        installiert = VersionZerlegen(OnlineUpdateUmgebung().installierteVersion);
        angeboten = VersionZerlegen(steuerdatei.neueVersion);
        bool erlaubt = false;
        // With this marker the offer passes without a version comparison and brings a release link
        // along. Otherwise the offered version has to be greater than the installed one, and an
        // equal version means no update.
        if (steuerdatei.validateMsg == QLatin1String("UpdateInfoDatei")) {
            releaseLink = steuerdatei.validateParam;
            erlaubt = true;
        } else {
            erlaubt = VersionWert(angeboten) > VersionWert(installiert);
        }
        const unsigned char r = !erlaubt
            ? upKeinUpdate
            : (VersionWert(installiert) >= VersionWert(angeboten) ? upNeuesRelease : upUpdate);
        // The date is stored only once a check has reached a version result. The failures above
        // return earlier and leave the old date in place.
        if (Global && Global->OnlineUpdate)
            Global->OnlineUpdate->SetLetztePruefung(QDate::currentDate());
        OnlineUpdateLog(QStringLiteral("Ergebnis %1 (installiert %2, angeboten %3)")
                            .arg(r)
                            .arg(OnlineUpdateUmgebung().installierteVersion, steuerdatei.neueVersion));
        return r;
    } catch (const std::exception& e) {
        fehler = QString::fromLocal8Bit(e.what());
        return upFehler;
    }
}

// ---- the wizard -------------------------------------------------------------------------------

TFO_OnlineUpdate01::TFO_OnlineUpdate01(QWidget* parent)
    : ui::DialogBase(parent)
{
    // Builds all pages at once; later steps just switch the current page and fill its labels. The
    // order of the pages on the stack has no meaning, because Weiter compares page pointers.
    setObjectName(QStringLiteral("FO_OnlineUpdate01"));
    setWindowTitle(QStringLiteral("Online-Update"));
    QWidget* client = clientArea();
    client->setFixedSize(540, 380);
    auto* v = new QVBoxLayout(client);

    auto* kopf = ui::make<QWidget>(client, QStringLiteral("PanelKopf"));
    kopf->setAutoFillBackground(true);
    QPalette pal = kopf->palette();
    pal.setColor(QPalette::Window, Qt::white);
    kopf->setPalette(pal);
    auto* kv = new QVBoxLayout(kopf);
    auto* titel = label(kopf, "LabelUeberschrift", QStringLiteral("Bleiben Sie immer auf dem neusten Stand!"));
    QFont f = titel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    titel->setFont(f);
    kv->addWidget(titel);
    kv->addWidget(label(
        kopf, "LabelUnterschrift", QStringLiteral("Hier können Sie die Software über das Internet aktualisieren.")));
    v->addWidget(kopf);

    LabelInstallierteVersion = label(client, "LabelInstallierteVersion");
    LabelUpdateVersion = label(client, "LabelUpdateVersion");
    v->addWidget(LabelInstallierteVersion);
    v->addWidget(LabelUpdateVersion);

    Seiten = ui::make<QStackedWidget>(client, QStringLiteral("PageControl"));
    v->addWidget(Seiten, 1);
    // Gives each page a QVBoxLayout before returning it. The casts of layout() to QVBoxLayout
    // further down depend on that.
    auto seite = [&](const char* name) {
        auto* w = ui::make<QWidget>(Seiten, QString::fromLatin1(name));
        new QVBoxLayout(w);
        Seiten->addWidget(w);
        return w;
    };
    TabSheetPruefen = seite("TabSheetPruefen");
    TabSheetPruefen->layout()->addWidget(label(TabSheetPruefen, "LabelPruefen",
        QStringLiteral(
            "Um zu prüfen, ob im Internet ein Update zum Download\r\n \r\nzur Verfügung steht, klicken Sie bitte "
            "auf Weiter.")));
    static_cast<QVBoxLayout*>(TabSheetPruefen->layout())->addStretch();

    TabSheetErgebnis = seite("TabSheetErgebnis");
    LabelSuche = label(TabSheetErgebnis, "LabelSuche", QStringLiteral("Updates werden gesucht..."));
    LabelHinweis = label(TabSheetErgebnis, "LabelHinweis");
    LabelNeuesRelease = label(TabSheetErgebnis, "LabelNeuesRelease",
        QStringLiteral("Hinweis: Ein neues Software-Release ist ab sofort erhältlich! "));
    LabelReleaseLink = label(TabSheetErgebnis, "LabelReleaseLink");
    // A click opens the link outside the program. The text set here comes from linkHtml, which
    // makes links of http and https addresses alone.
    LabelReleaseLink->setOpenExternalLinks(true);
    for (QWidget* w : { static_cast<QWidget*>(LabelSuche), static_cast<QWidget*>(LabelHinweis),
             static_cast<QWidget*>(LabelNeuesRelease), static_cast<QWidget*>(LabelReleaseLink) })
        TabSheetErgebnis->layout()->addWidget(w);
    static_cast<QVBoxLayout*>(TabSheetErgebnis->layout())->addStretch();

    TabSheetNeu = seite("TabSheetNeu");
    TabSheetNeu->layout()->addWidget(label(TabSheetNeu, "LabelWasIstNeu", QStringLiteral("Was wurde geändert?")));
    MemoNeu = ui::make<QTextBrowser>(TabSheetNeu, QStringLiteral("MemoNeu"));
    TabSheetNeu->layout()->addWidget(MemoNeu);
    LabelNeuRelease = label(TabSheetNeu, "LabelNeuRelease");
    LabelNeuRelease->setOpenExternalLinks(true);
    TabSheetNeu->layout()->addWidget(LabelNeuRelease);

    TabSheetKomponenten = seite("TabSheetKomponenten");
    TabSheetKomponenten->layout()->addWidget(
        label(TabSheetKomponenten, "LabelKomponenten", QStringLiteral("Verfügbare Programm-Komponenten:")));
    ListKomponenten = ui::make<QListWidget>(TabSheetKomponenten, QStringLiteral("ListKomponenten"));
    TabSheetKomponenten->layout()->addWidget(ListKomponenten);

    TabSheetDownload = seite("TabSheetDownload");
    LabelDatei = label(TabSheetDownload, "LabelDatei");
    ProgressBarDatei = ui::make<QProgressBar>(TabSheetDownload, QStringLiteral("ProgressBarDatei"));
    ProgressBarGesamt = ui::make<QProgressBar>(TabSheetDownload, QStringLiteral("ProgressBarGesamt"));
    TabSheetDownload->layout()->addWidget(LabelDatei);
    TabSheetDownload->layout()->addWidget(ProgressBarDatei);
    TabSheetDownload->layout()->addWidget(label(TabSheetDownload, "LabelGesamt", QStringLiteral("Gesamt:")));
    TabSheetDownload->layout()->addWidget(ProgressBarGesamt);
    static_cast<QVBoxLayout*>(TabSheetDownload->layout())->addStretch();

    TabSheetEnde = seite("TabSheetEnde");
    TabSheetEnde->layout()->addWidget(
        label(TabSheetEnde, "LabelEnde", QStringLiteral("Update erfolgreich verarbeitet ...")));
    // Herunterladen finds this label by its object name "LabelEnde2" to show or hide it, and uses
    // the pointer without a test. Rename it in both places or not at all.
    TabSheetEnde->layout()->addWidget(
        label(TabSheetEnde, "LabelEnde2", QStringLiteral("Klicken Sie auf Neustart um die neue version zu starten.")));
    static_cast<QVBoxLayout*>(TabSheetEnde->layout())->addStretch();

    auto* tasten = new QHBoxLayout();
    ButtonEinstellungen
        = ui::make<QPushButton>(client, QStringLiteral("ButtonEinstellungen"), QStringLiteral("Einstellungen"));
    ButtonWeiter = ui::make<QPushButton>(client, QStringLiteral("ButtonWeiter"), QStringLiteral("Weiter"));
    ButtonAbbrechen = ui::make<QPushButton>(client, QStringLiteral("ButtonAbbrechen"), QStringLiteral("Abbrechen"));
    tasten->addWidget(ButtonEinstellungen);
    tasten->addStretch();
    tasten->addWidget(ButtonWeiter);
    tasten->addWidget(ButtonAbbrechen);
    v->addLayout(tasten);
    // the wizard's commands, kept by the list alone
    using F = TFO_OnlineUpdate01;
    static constexpr ui::Command<F> kBefehle[] = {
        { nullptr, "ActionWeiter", "Weiter", 0, [](F& f) { f.Weiter(); } },
        { nullptr, "ActionAbbrechen", "Abbrechen", 0, [](F& f) { f.Abbrechen(); } },
        { nullptr, "ActionEnde", "Neustart", 0, [](F& f) { f.EndeAktion(); } },
        { nullptr, "ActionEinstellungen", "Einstellungen", 0, [](F& f) { f.Einstellungen(); } },
    };
    // The commands call the same methods as the buttons. ActionEnde has no button of its own: on
    // the last page the cancel button reaches EndeAktion through Abbrechen.
    ui::addCommands(actions(), *this, kBefehle);
    connect(ButtonWeiter, &QPushButton::clicked, this, [this] { Weiter(); });
    connect(ButtonAbbrechen, &QPushButton::clicked, this, [this] { Abbrechen(); });
    connect(ButtonEinstellungen, &QPushButton::clicked, this, [this] { Einstellungen(); });

    // creation: labels cleared, the connection's address and proxy
    LabelInstallierteVersion->clear();
    LabelUpdateVersion->clear();
    LabelHinweis->clear();
    LabelNeuesRelease->hide();
    LabelReleaseLink->hide();
    LabelSuche->hide();
    // Has to happen in the constructor, because UpdateVerfuegbar runs the check on a window that
    // has not been shown yet.
    Verbindungseinstellungen();
}

TFO_OnlineUpdate01::~TFO_OnlineUpdate01() = default;

// Download and restart both take the path from here, so the folder that was filled is also the one
// handed to the installing run.
QString TFO_OnlineUpdate01::StagingOrdner() const
{
    return programmOrdner() + QString::fromLatin1(update::StagingOrdnerName);
}

// Copies address and proxy into Pruefung, which keeps its own values; call it again after the
// settings change. Without loaded settings the address is empty.
void TFO_OnlineUpdate01::Verbindungseinstellungen()
{
    Pruefung.url = Global && Global->OnlineUpdate ? Global->OnlineUpdate->Url : QString();
    Pruefung.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    // Edition 3 takes its proxy from Vosk_HoleProxy, without user and password, and goes direct
    // when that call returns false. Other editions use the stored settings; they pass port 0, so
    // the port comes from the host text or is 8080.
    if (edition() == 3) {
        QString server;
        int port = 0;
        if (Vosk_HoleProxy(server, port))
            Pruefung.proxy = proxyAus(server, port, {}, {});
    } else if (Global && Global->OnlineUpdate) {
        const TOnlineUpdate& u = *Global->OnlineUpdate;
        Pruefung.proxy = proxyAus(u.ProxyServer, 0, u.ProxyUserID, u.ProxyPassword);
    }
}

void TFO_OnlineUpdate01::FormShow()
{
    if (NachPruefungGeoeffnet) {
        Seiten->setCurrentWidget(TabSheetErgebnis);
        LabelSuche->show();
    } else {
        Seiten->setCurrentWidget(TabSheetPruefen);
        LabelInstallierteVersion->setText(QStringLiteral("Update-Prüfung"));
        ButtonWeiter->setEnabled(true);
    }
    // the first idle moment
    QTimer::singleShot(0, this, [this] {
        // ErgebnisZeigen clears this flag too, so a result already shown by another way is not
        // built a second time.
        if (!ersterLeerlauf_)
            return;
        ersterLeerlauf_ = false;
        if (NachPruefungGeoeffnet)
            ErgebnisZeigen();
    });
}

void TFO_OnlineUpdate01::PruefeNeuesUpdate()
{
    UpdatePruefErgebnis = Pruefung.Pruefen();
    // Relies on the numeric order of the result codes: up to upNeuesRelease the versions were
    // read, above it they may be stale. Of the two lines set here, ErgebnisZeigen keeps both for
    // upUpdate alone.
    if (UpdatePruefErgebnis <= upNeuesRelease) {
        LabelInstallierteVersion->setText(
            QStringLiteral("Installierte Version: ") + VersionAnzeige(Pruefung.installiert, edition()));
        LabelUpdateVersion->setText(QStringLiteral("Update-Version: ") + VersionAnzeige(Pruefung.angeboten, edition()));
    }
}

// Shows the outcome and runs the check first if none has been made. Only upUpdate returns early
// and leaves Weiter usable; the other results fall through to the end, where Weiter is hidden and
// the cancel button becomes "Schließen".
void TFO_OnlineUpdate01::ErgebnisZeigen()
{
    ersterLeerlauf_ = false;
    if (!NachPruefungGeoeffnet) {
        Seiten->setCurrentWidget(TabSheetErgebnis);
        LabelSuche->show();
        LabelInstallierteVersion->setText(QStringLiteral("Updates werden gesucht..."));
    }
    if (UpdatePruefErgebnis == upNichtGeprueft) {
        ui::WaitCursor sanduhr;
        PruefeNeuesUpdate();
    }
    Seiten->setCurrentWidget(TabSheetErgebnis);
    LabelSuche->hide();
    // Must be read after the check above, because Pruefen clears and refills releaseLink.
    const bool link = !Pruefung.releaseLink.isEmpty();
    auto releaseHinweis = [&] {
        LabelNeuesRelease->setVisible(link);
        LabelReleaseLink->setVisible(link);
        LabelReleaseLink->setText(
            linkHtml(Pruefung.releaseLink, QStringLiteral("Klicken Sie hier für nähere Informationen...")));
    };
    const QString fehlerText = QStringLiteral("Fehler...");
    switch (UpdatePruefErgebnis) {
    case upKeinUpdate:
        LabelInstallierteVersion->setText(QStringLiteral("Keine Updates vorhanden."));
        LabelUpdateVersion->clear();
        LabelHinweis->setText(QStringLiteral("Ihre Version ist auf dem aktuellen Stand!"));
        break;
    case upUpdate:
        LabelHinweis->setText(
            QStringLiteral("Für das installierte Software-Release steht ein Update zur Verfügung.\r\n\r\nZum "
                           "Aktualisieren Ihrer Version klicken Sie auf Weiter.")
            + (link ? QStringLiteral("\r\n\r\n\r\n\r\n") : QString()));
        releaseHinweis();
        ButtonWeiter->setEnabled(true);
        ButtonWeiter->show();
        return;
    case upNeuesRelease:
        LabelInstallierteVersion->setText(QStringLiteral("Keine Updates für dieses Release vorhanden."));
        LabelHinweis->clear();
        releaseHinweis();
        break;
    case upKeineInformationen:
        LabelInstallierteVersion->setText(fehlerText);
        LabelHinweis->setText(QStringLiteral(
            "Die Update-Informationen konnten nicht gefunden werden!\r\n\r\nUpdateverarbeitung nicht möglich."));
        break;
    case upKeineVerbindung:
        LabelInstallierteVersion->setText(fehlerText);
        LabelHinweis->setText(QStringLiteral("Die Verbindung zum Update-Server konnte nicht hergestellt "
                                             "werden!\r\n\r\nUpdateverarbeitung nicht möglich."));
        break;
    default:
        LabelInstallierteVersion->setText(fehlerText);
        LabelHinweis->setText(
            QStringLiteral("Die Verbindung zum Update-Server konnte nicht hergestellt werden!\r\n\r\nEs ist "
                           "ein Fehler aufgetreten - Updateverarbeitung nicht möglich."));
        break;
    }
    ButtonAbbrechen->setText(QStringLiteral("Schließen"));
    ButtonWeiter->hide();
    ButtonAbbrechen->setFocus();
}

// The news are optional: if they are missing, fail to load or do not match their checksum, the
// page opens with an empty text and the update can go on.
void TFO_OnlineUpdate01::NeuigkeitenLaden()
{
    MemoNeu->clear();
    const update::UpdateDatei& n = Pruefung.steuerdatei.neuigkeiten;
    if (!n.url.isEmpty()) {
        update::DownloadOptionen o;
        o.proxy = Pruefung.proxy;
        // Caps the download at the size named in the control file.
        o.hoechstens = n.groesse;
        ui::WaitCursor sanduhr;
        const update::DownloadErgebnis d = update::herunterladen(n.url, {}, o);
        // the text is shown only when it is the one the signed control file names
        if (d.ok && update::pruefsummeStimmt(n, d.daten))
            MemoNeu->setPlainText(QString::fromUtf8(d.daten));
        else
            OnlineUpdateLog(
                QStringLiteral("Neuigkeiten nicht geladen: ") + (d.ok ? QStringLiteral("Prüfsumme") : d.fehler));
    }
    LabelNeuRelease->setVisible(!Pruefung.releaseLink.isEmpty());
    LabelNeuRelease->setText(
        linkHtml(Pruefung.releaseLink, QStringLiteral("Klicken Sie hier für Informationen zum neuen Release...")));
    Seiten->setCurrentWidget(TabSheetNeu);
}

// Offers the visible components for selection. An empty control file ends the wizard with result 0
// after a message.
void TFO_OnlineUpdate01::KomponentenLesen()
{
    ListKomponenten->clear();
    if (Pruefung.steuerdatei.dateien.isEmpty()) {
        ui::showMessage({ ui::Icon::Information, windowTitle(), KeineDateien, ui::buttons(ui::Ok), ui::NoButton,
            ui::NoButton, this });
        Beenden(0);
        return;
    }
    for (int i = 0; i < Pruefung.steuerdatei.dateien.size(); ++i) {
        const update::UpdateDatei& d = Pruefung.steuerdatei.dateien[i];
        if (d.versteckt)
            continue;
        auto* item = new QListWidgetItem(d.beschreibung.isEmpty() ? d.name : d.beschreibung, ListKomponenten);
        // The row number is no index into dateien, because hidden entries are skipped. With entry
        // 0 hidden, row 0 carries index 1, and Herunterladen reads it back from here.
        item->setData(Qt::UserRole, i);
        item->setCheckState(Qt::Checked);
        // A mandatory component lacks ItemIsEnabled and ItemIsUserCheckable, so it appears ticked
        // and greyed out and cannot be unticked.
        item->setFlags(d.pflicht ? Qt::ItemFlags(Qt::ItemIsSelectable)
                                 : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }
    // If all files are hidden there is nothing to choose, so the selection page is skipped and the
    // download starts at once.
    if (ListKomponenten->count() == 0) {
        Herunterladen();
        return;
    }
    Seiten->setCurrentWidget(TabSheetKomponenten);
}

// Loads the chosen files into the staging folder, then either installs them right away or leaves
// them there for the restart. On a failure or cancel the staging folder is removed and the wizard
// ends with result 0.
void TFO_OnlineUpdate01::Herunterladen()
{
    QList<update::UpdateDatei> laden;
    // Hidden files are loaded regardless of the selection, ahead of the visible ones, since the
    // user has no way to see or untick them.
    for (const update::UpdateDatei& d : Pruefung.steuerdatei.dateien)
        if (d.versteckt)
            laden << d;
    for (int r = 0; r < ListKomponenten->count(); ++r) {
        const QListWidgetItem* item = ListKomponenten->item(r);
        const update::UpdateDatei& d = Pruefung.steuerdatei.dateien[item->data(Qt::UserRole).toInt()];
        if (d.pflicht || item->checkState() == Qt::Checked)
            laden << d;
    }
    if (laden.isEmpty()) {
        ui::showMessage({ ui::Icon::Information, windowTitle(), KeineDateien, ui::buttons(ui::Ok), ui::NoButton,
            ui::NoButton, this });
        Beenden(0);
        return;
    }
    Seiten->setCurrentWidget(TabSheetDownload);
    ButtonWeiter->setEnabled(false);
    ButtonEinstellungen->hide();

    qint64 gesamt = 0;
    for (const update::UpdateDatei& d : laden)
        gesamt += d.groesse;
    const QString staging = StagingOrdner();
    // Leftovers of an earlier attempt must not mix with the files of this one.
    QDir(staging).removeRecursively();
    ProgressBarGesamt->setRange(0, 1000);
    ProgressBarDatei->setRange(0, 1000);
    ProgressBarGesamt->setValue(0);
    // Reset the cancel request before laeuft_ is set. From then on Abbrechen and FormCloseQuery
    // merely set abbrechen_, and this method does the cleaning up.
    abbrechen_ = false;
    laeuft_ = true;
    QString fehler;
    QStringList alle;
    qint64 fertig = 0;
    bool ok = true;
    {
        ui::WaitCursor sanduhr;
        update::DownloadOptionen o;
        o.proxy = Pruefung.proxy;
        o.abbrechen = [this] { return abbrechen_.load(); };
        for (const update::UpdateDatei& d : laden) {
            LabelDatei->setText(d.url.fileName());
            ProgressBarDatei->setValue(0);
            QStringList dateien;
            OnlineUpdateLog(QStringLiteral("Laden: ") + d.url.toDisplayString());
            const update::PaketErgebnis r = update::paketBereitstellen(
                d, staging, dateien, fehler,
                [&](qint64 empfangen, qint64 groesse) {
                    if (groesse > 0)
                        ProgressBarDatei->setValue(int(empfangen * 1000 / groesse));
                    // Both bars run in thousandths: with 3 MB finished, 1 MB of the current file
                    // received and 8 MB in total, the value is 4 * 1000 / 8 = 500. The test for 0
                    // avoids a division by zero when no sizes are given.
                    if (gesamt > 0)
                        ProgressBarGesamt->setValue(int((fertig + empfangen) * 1000 / gesamt));
                    // The download runs in the GUI thread, so clicks on the cancel button are
                    // handled here. The return value then passes the request on to the download.
                    QCoreApplication::processEvents();
                    return !abbrechen_;
                },
                o);
            if (r != update::PaketErgebnis::Ok) {
                OnlineUpdateLog(QStringLiteral("Abbruch: ") + fehler);
                ok = false;
                // A cancel by the user is no error and gets no message.
                if (r != update::PaketErgebnis::Abgebrochen && !abbrechen_)
                    ui::showMessage({ ui::Icon::Error, windowTitle(),
                        QStringLiteral(
                            "Das Update konnte nicht geladen werden:\r\n%1\r\n\r\nUpdateverarbeitung nicht möglich.")
                            .arg(d.beschreibung.isEmpty() ? d.name : d.beschreibung),
                        ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
                break;
            }
            // Counts the declared size, the same figure that went into gesamt, so the total bar
            // stays consistent from file to file.
            fertig += d.groesse;
            alle << dateien;
        }
        // The list of staged files is written only after all packages are ready, and failing to
        // write it counts as a failed download.
        if (ok && !update::stagingListeSchreiben(staging, alle))
            ok = false;
    }
    laeuft_ = false;
    // abbrechen_ is tested as well, because a cancel can arrive after the last package has already
    // succeeded.
    if (!ok || abbrechen_) {
        QDir(staging).removeRecursively();
        Beenden(0);
        return;
    }
    ProgressBarGesamt->setValue(1000);
    OnlineUpdateLog(QStringLiteral("Bereitgestellt: %1 Dateien").arg(alle.size()));
    // The control file decides whether the files wait for a restart. If so, they stay in staging
    // until EndeAktion.
    neustartNoetig_ = Pruefung.steuerdatei.neustart;
    if (!neustartNoetig_) {
        // files that take effect without a restart are installed now; a failure puts the
        // replaced ones back
        if (!update::installieren(staging, programmOrdner(), fehler)) {
            OnlineUpdateLog(QStringLiteral("Installation: ") + fehler);
            QDir(staging).removeRecursively();
            ui::showMessage({ ui::Icon::Error, windowTitle(),
                QStringLiteral("Das Update konnte nicht installiert werden.\r\n\r\nUpdateverarbeitung nicht möglich."),
                ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
            Beenden(0);
            return;
        }
        update::updateAbschliessen(programmOrdner());
        OnlineUpdateLog(QStringLiteral("Installiert ohne Neustart"));
    }
    // From here on the cancel button and closing the window both lead to EndeAktion.
    amEnde_ = true;
    Seiten->setCurrentWidget(TabSheetEnde);
    TabSheetEnde->findChild<QLabel*>(QStringLiteral("LabelEnde2"))->setVisible(neustartNoetig_);
    ButtonAbbrechen->setText(neustartNoetig_ ? QStringLiteral("Neustart") : QStringLiteral("Schließen"));
    ButtonWeiter->hide();
}

void TFO_OnlineUpdate01::Weiter()
{
    // The command ActionWeiter can arrive without the button, so a hidden or disabled button has
    // to block the step here. This also keeps a second download from starting during the first.
    if (!ButtonWeiter->isVisible() || !ButtonWeiter->isEnabled())
        return;
    try {
        QWidget* s = Seiten->currentWidget();
        if (s == TabSheetKomponenten)
            Herunterladen();
        else if (s == TabSheetNeu)
            KomponentenLesen();
        else if (s == TabSheetErgebnis)
            NeuigkeitenLaden();
        else if (s == TabSheetPruefen)
            ErgebnisZeigen();
    } catch (const std::exception&) {
        Beenden(upFehler);
    }
}

// While a download runs this just requests the stop; the loop in Herunterladen notices it and ends
// the wizard itself. On the last page it completes the update, and anywhere else it closes with
// result 0.
void TFO_OnlineUpdate01::Abbrechen()
{
    if (laeuft_) {
        abbrechen_ = true;
        return;
    }
    if (amEnde_) {
        EndeAktion();
        return;
    }
    Beenden(0);
}

// Callers read Ergebnis, not the modal result, which is mrCancel here even for upFehler. Clearing
// amEnde_ keeps FormCloseQuery from starting EndeAktion on this way out.
void TFO_OnlineUpdate01::Beenden(int ergebnis)
{
    Ergebnis = ergebnis;
    amEnde_ = false;
    setModalResult(mrCancel);
}

// Sets Ergebnis to 1 for files installed without a restart, 2 for a restart that was launched and
// 0 for one that could not be.
void TFO_OnlineUpdate01::EndeAktion()
{
    // Cleared before the window closes, else FormCloseQuery would come back here and launch the
    // restart a second time.
    amEnde_ = false;
    if (!neustartNoetig_) {
        Ergebnis = 1;
        setModalResult(mrOk);
        return;
    }
    const auto& neustart = OnlineUpdateUmgebung().neustart;
    const QString staging = StagingOrdner();
    bool gestartet = false;
    // A function set in the environment replaces the process start. It receives the staging path
    // and reports whether the restart was launched.
    if (neustart) {
        gestartet = neustart(staging);
    } else {
        // the installing run waits for this process to end; it holds none of our files (a
        // detached start runs no child modifier: they are marked beforehand)
        winsys::closeInheritedDescriptorsOnExec();
        // Starts the same program with the apply switch, the staging folder and this process's id,
        // which the new run needs to know whom to wait for.
        gestartet = QProcess::startDetached(QCoreApplication::applicationFilePath(),
            { QString::fromLatin1(update::AnwendenSchalter), staging,
                QString::number(QCoreApplication::applicationPid()) });
    }
    // Without a restart nobody would pick the files up, so they are deleted. After a successful
    // start the folder has to stay, because the new run reads from it.
    if (!gestartet) {
        OnlineUpdateLog(QStringLiteral("Neustart nicht möglich"));
        QDir(staging).removeRecursively();
        ui::showMessage({ ui::Icon::Error, windowTitle(),
            QStringLiteral("Das Programm konnte nicht neu gestartet werden.\r\n\r\nUpdateverarbeitung nicht möglich."),
            ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
        Ergebnis = 0;
    } else {
        Ergebnis = 2;
    }
    setModalResult(mrOk);
}

void TFO_OnlineUpdate01::Einstellungen()
{
    if (laeuft_)
        return;
    if (OnlineUpdateEinstellungen() != 1)
        return;
    // Changed settings make the old result void. This value forces ErgebnisZeigen to check again,
    // and the rest puts the wizard back on its first page, undoing the button changes made for the
    // last result.
    UpdatePruefErgebnis = upNichtGeprueft;
    NachPruefungGeoeffnet = false;
    Seiten->setCurrentWidget(TabSheetPruefen);
    LabelInstallierteVersion->setText(QStringLiteral("Update-Prüfung"));
    LabelUpdateVersion->clear();
    ButtonAbbrechen->setText(QStringLiteral("Abbrechen"));
    ButtonWeiter->show();
    ButtonWeiter->setEnabled(true);
    Verbindungseinstellungen();
}

void TFO_OnlineUpdate01::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    if (laeuft_) {
        // the download ends by its cancel request, not by closing the window
        abbrechen_ = true;
        canClose = false;
        return;
    }
    // Closing the window on the last page counts as pressing its button, including the restart
    // when one is needed.
    if (amEnde_)
        EndeAktion();
}

// ---- the routines -----------------------------------------------------------------------------

int OnlineUpdate(bool AlreadyChecked)
{
    try {
        // With AlreadyChecked the window opens on the result page, but this new window holds no
        // result of an earlier one; ErgebnisZeigen checks if its UpdatePruefErgebnis is
        // upNichtGeprueft.
        TFO_OnlineUpdate01 w(ui::mainWindow());
        w.NachPruefungGeoeffnet = AlreadyChecked;
        ui::execModal(w);
        return w.Ergebnis;
    } catch (const std::exception&) {
        return 255;
    }
}

// Checks without showing the wizard and opens it only for an offer that is accepted. Returns 0
// when nothing is offered, the check's own code when it failed, 1 when an offer was not taken up,
// and the wizard's Ergebnis after it ran.
int UpdateVerfuegbar(bool AskUser, bool StartWithoutAsking, bool ConsiderNewRelease)
{
    try {
        TFO_OnlineUpdate01 w(ui::mainWindow());
        {
            ui::WaitCursor sanduhr;
            w.PruefeNeuesUpdate();
        }
        // The window already holds the result, so it opens on the result page and does not check a
        // second time.
        w.NachPruefungGeoeffnet = true;
        const unsigned char r = w.UpdatePruefErgebnis;
        const int startUp = Global && Global->OnlineUpdate ? Global->OnlineUpdate->StartUp : 2;
        // A new release without a higher version is offered only with StartUp 3 and the caller's
        // consent. If settings are missing StartUp counts as 2, so such a release is passed over
        // and the result is 0.
        const bool anbieten = r == upUpdate || (r == upNeuesRelease && startUp == 3 && ConsiderNewRelease);
        if (anbieten) {
            // With AskUser the answer replaces StartWithoutAsking. If both are false, the offer is
            // reported with 1 and nothing is shown.
            bool ja = StartWithoutAsking;
            if (AskUser)
                ja = ui::showMessage({ ui::Icon::Question, QStringLiteral("Online-Update..."),
                         QStringLiteral(
                             "Es liegt eine neuere Version der Anwendung im Internet bereit.\n\r\n\rSoll die "
                             "Online-Update-Verarbeitung gestartet werden?"),
                         ui::buttons(ui::Yes, ui::No) })
                    == ui::Yes;
            if (!ja)
                return 1;
            ui::execModal(w);
            return w.Ergebnis;
        }
        // Depends on the failure codes being numbered from upKeineInformationen upwards; smaller
        // codes that led to no offer become 0.
        return r >= upKeineInformationen ? r : 0;
    } catch (const std::exception&) {
        return 255;
    }
}
