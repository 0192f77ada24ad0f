#include "velmaro/output/uFO_STAMPITDM.h"

#include "platform/desktop/OpenWith.h"
#include "platform/registry/Registry.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/winsys/Process.h"
#include "velmaro/output/uPortoDienst.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>

namespace output {

namespace {

const QString kAbsatz = QStringLiteral("\r\n\r\n");

std::unique_ptr<TFO_STAMPITDM>& modul()
{
    static std::unique_ptr<TFO_STAMPITDM> m;
    return m;
}

void hinweis(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Information;
    r.caption = QStringLiteral("Hinweis");
    r.text = text;
    ui::showMessage(r);
}

void fehler(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QStringLiteral("Fehler");
    r.text = text;
    ui::showMessage(r);
}

void melden(int ergebnis, const QString& text)
{
    if (ergebnis == stHinweis)
        hinweis(text);
    else if (ergebnis == stFehler)
        fehler(text);
}

// a text value of an open key; false when it is missing or no text
bool textWert(registry::HKEY k, const char16_t* name, QString& wert)
{
    registry::DWORD typ = 0, groesse = 0;
    if (registry::RegQueryValueExW(k, name, nullptr, &typ, nullptr, &groesse) != registry::ERROR_SUCCESS)
        return false;
    if (typ != registry::REG_SZ && typ != registry::REG_EXPAND_SZ)
        return false;
    std::u16string puffer(groesse / 2 + 1, u'\0');
    if (registry::RegQueryValueExW(k, name, nullptr, &typ, reinterpret_cast<registry::BYTE*>(puffer.data()), &groesse)
        != registry::ERROR_SUCCESS)
        return false;
    wert = QString::fromStdU16String(puffer).section(QChar(u'\0'), 0, 0);
    return true;
}

// a folder of the registry as a path with '/' at its end (empty stays empty)
QString ordner(QString pfad)
{
    pfad.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!pfad.isEmpty() && !pfad.endsWith(QLatin1Char('/')))
        pfad += QLatin1Char('/');
    return pfad;
}

// the components of the report that print the field as memo or rich text, each with its band
std::vector<std::pair<report::Component*, const report::Band*>> elementeMitFeld(
    const report::Template& t, const QString& feld)
{
    std::vector<std::pair<report::Component*, const report::Band*>> gefunden;
    if (feld.isEmpty())
        return gefunden;
    for (report::Band* b : t.bands()) {
        std::vector<report::Component*> stapel = b->components();
        std::reverse(stapel.begin(), stapel.end());
        while (!stapel.empty()) {
            report::Component* c = stapel.back();
            stapel.pop_back();
            if ((c->kind() == report::ComponentKind::Memo || c->kind() == report::ComponentKind::RichText)
                && c->field.compare(feld, Qt::CaseInsensitive) == 0)
                gefunden.emplace_back(c, b);
            const std::vector<report::Component*> innen = c->components();
            stapel.insert(stapel.end(), innen.rbegin(), innen.rend());
        }
    }
    return gefunden;
}

// the value the report prints for the field (first row of the pipeline of the template)
QString feldText(report::Report& r, const QString& feld)
{
    for (const auto& p : r.pipelines().all())
        if (p->rowCount() > 0) {
            const QVariant v = p->value(p->currentRow(), feld);
            if (v.isValid())
                return v.toString();
        }
    return {};
}

} // namespace

// --- the print question --------------------------------------------------------------------------

TFO_STAMPITDruckDialog::TFO_STAMPITDruckDialog(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_STAMPITDruckDialog"));
    setWindowTitle(QStringLiteral("Drucken"));
    auto* l = new QVBoxLayout(clientArea());
    auto gruppe = [&](const char* name, const QString& titel, const QString& text, QAction*& aktion,
                      const QString& knopf, int wahl) {
        auto* g = new QGroupBox(titel, this);
        g->setObjectName(QString::fromLatin1(name));
        auto* gl = new QHBoxLayout(g);
        auto* t = new QLabel(text, g);
        t->setWordWrap(true);
        gl->addWidget(t, 1);
        aktion = new QAction(knopf, this);
        aktion->setObjectName(QStringLiteral("Action") + knopf);
        connect(aktion, &QAction::triggered, this, [this, wahl] {
            wahl_ = wahl;
            setModalResult(mrOk);
        });
        auto* b = new ui::ActionButton(aktion, g);
        b->setObjectName(QStringLiteral("Knopf") + knopf);
        gl->addWidget(b);
        l->addWidget(g);
        return b;
    };
    gruppe("GruppeMuster", QStringLiteral("Muster"),
        QStringLiteral("Drucken Sie hier zunächst eine Mustermarke aus und passen Sie die Druckereinstellungen bei "
                       "Bedarf an."),
        ActionTestdruck, QStringLiteral("Testdruck"), 2)
        ->setDefault(true);
    auto* porto = gruppe("GruppeStampit", QStringLiteral("Stampit"),
        QStringLiteral("Achtung, kostenpflichtiger Druck."), ActionPortodruck, QStringLiteral("Portodruck"), 4);
    (void)porto;
    resize(460, 200);
}

// --- the mark ------------------------------------------------------------------------------------

void TStampMarke::paint(QPainter& p, const QRectF& rect, report::Target)
{
    if (IStampObject* o = modul_.verwaltung_->Objekt()) {
        try {
            o->paint(p, rect);
            return;
        } catch (const std::exception&) {
            // drawn as a mark without object
        }
    }
    p.save();
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::white);
    p.drawRect(rect);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(std::max(1, int(rect.height() / 12)));
    p.setFont(f);
    p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("STAMPIT konnte nicht erzeugt werden."));
    p.restore();
}

void TStampMarke::beforeOutput(report::Target target, int)
{
    // only a printer buys postage: files and the screen show the mark as it is
    if (target == report::Target::Printer)
        modul_.vorDemDruck();
}

void TStampMarke::afterOutput(report::Target target, int)
{
    if (target == report::Target::Printer)
        modul_.nachDemDruck();
}

// --- the module ----------------------------------------------------------------------------------

std::function<bool(const QString&, const QStringList&)>& TFO_STAMPITDM::ProgrammStarter()
{
    static std::function<bool(const QString&, const QStringList&)> f
        = [](const QString& programm, const QStringList& argumente) {
              // a detached start runs no child modifier: our files are marked beforehand
              winsys::closeInheritedDescriptorsOnExec();
              return QProcess::startDetached(programm, argumente);
          };
    return f;
}

QString TFO_STAMPITDM::AnwenderserviceAdresse()
{
    return QStringLiteral("https://www.deutschepost.de/");
}

int TFO_STAMPITDM::Bereitstellen(const QString& anwendungsCode, int nummer, QString& meldung)
{
    int ergebnis = -3;
    try {
        if (!modul())
            modul().reset(new TFO_STAMPITDM(anwendungsCode, nummer));
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Fehler beim Erzeugen von DataModuleStampIt: ") + kAbsatz
            + QString::fromLocal8Bit(e.what());
        modul().reset();
        return -3;
    }
    try {
        ergebnis = modul()->installationPruefen(meldung);
    } catch (const std::exception& e) {
        meldung = QStringLiteral("In der Funktion uFO_STAMPITDM.DataModuleStampItBereitstellen ist ein Fehler "
                                 "aufgetreten: ")
            + kAbsatz + QString::fromLocal8Bit(e.what());
        ergebnis = -3;
    }
    if (ergebnis != 1)
        modul().reset();
    return ergebnis;
}

TFO_STAMPITDM* TFO_STAMPITDM::Instanz()
{
    return modul().get();
}

void TFO_STAMPITDM::Freigeben()
{
    PortoDienst() = TPortoDienst();
    modul().reset();
}

void TFO_STAMPITDM::DiensteEinrichten()
{
    if (!Instanz())
        return;
    TPortoDienst& d = PortoDienst();
    d.MenueFuellen = [](QMenu* menu) {
        if (TFO_STAMPITDM* m = Instanz())
            m->PopupMenueFuellen(menu);
    };
    d.EinfuegenAktion = [] { return Instanz() ? Instanz()->ActionEinfuegen : nullptr; };
    d.PortokasseAktion = [] { return Instanz() ? Instanz()->ActionPortokasse : nullptr; };
    d.SetView = [](report::Report* bericht, std::function<void()> neu, std::function<void()> adresse) {
        if (TFO_STAMPITDM* m = Instanz())
            m->SetView(bericht, std::move(neu), std::move(adresse));
    };
    d.MarkeGeklickt = [](const QPoint& position) {
        if (TFO_STAMPITDM* m = Instanz())
            m->MarkeGeklickt(position);
    };
    d.BerichtFreigegeben = [](report::Report* bericht) {
        if (TFO_STAMPITDM* m = Instanz())
            m->BerichtFreigegeben(bericht);
    };
    d.DruckenMitDialog = [] { return Instanz() && Instanz()->DruckenMitDialog(); };
    d.AdresseAktualisieren = [] {
        if (TFO_STAMPITDM* m = Instanz())
            m->AdresseAktualisieren();
    };
}

TFO_STAMPITDM::TFO_STAMPITDM(const QString& anwendungsCode, int nummer)
    : verwaltung_(std::make_unique<TSTAMPITVerwaltung>(anwendungsCode, quint16(nummer)))
{
    setObjectName(QStringLiteral("FO_STAMPITDM"));
    auto aktion = [this](const char* name, const QString& text) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString(text).remove(QLatin1Char('&')));
        return a;
    };
    ActionEinfuegen = aktion("ActionEinfuegen", QStringLiteral("STAMPIT &einfügen"));
    ActionEinstellungen = aktion("ActionEinstellungen", QStringLiteral("STAMPIT Eins&tellungen"));
    ActionRichtigFrankieren = aktion("ActionRichtigFrankieren", QStringLiteral("&Richtig frankieren"));
    ActionPortokasse = aktion("ActionPortokasse", QStringLiteral("&Portokasse"));
    ActionFrankieren = aktion("ActionFrankieren", QStringLiteral("&Frankieren"));
    ActionJournal = aktion("ActionJournal", QStringLiteral("&Journal"));
    ActionEinlieferungslisten = aktion("ActionEinlieferungslisten", QStringLiteral("Ein&lieferungslisten"));
    ActionOptionen = aktion("ActionOptionen", QStringLiteral("&Optionen"));
    ActionAnwenderservice = aktion("ActionAnwenderservice", QStringLiteral("&Anwenderservice"));
    connect(ActionEinfuegen, &QAction::triggered, this, &TFO_STAMPITDM::EinfuegenEntfernen);
    connect(ActionEinstellungen, &QAction::triggered, this, &TFO_STAMPITDM::Einstellungen);
    connect(ActionRichtigFrankieren, &QAction::triggered, this, &TFO_STAMPITDM::RichtigFrankieren);
    connect(ActionPortokasse, &QAction::triggered, this, [this] { programmStarten(QStringLiteral("/p8")); });
    connect(ActionFrankieren, &QAction::triggered, this, [this] { programmStarten(QStringLiteral("/p28")); });
    connect(ActionJournal, &QAction::triggered, this, [this] { programmStarten(QStringLiteral("/p4")); });
    connect(ActionEinlieferungslisten, &QAction::triggered, this, [this] { programmStarten(QStringLiteral("/p24")); });
    connect(ActionOptionen, &QAction::triggered, this, [this] { programmStarten(QStringLiteral("/p6")); });
    connect(ActionAnwenderservice, &QAction::triggered, this, [] {
        const QString adresse = AnwenderserviceAdresse();
        if (!desktop::openUrl(adresse))
            fehler(QStringLiteral("Fehler beim öffnen der Seite ") + adresse);
    });
    PopupMenuMarke = new QMenu();
    PopupMenuMarke->setObjectName(QStringLiteral("PopupMenuMarke"));
    ActionAdresseBearbeiten = PopupMenuMarke->addAction(QStringLiteral("A&dresse bearbeiten..."));
    ActionAdresseBearbeiten->setObjectName(QStringLiteral("ActionAdresseBearbeiten"));
    PopupMenuMarke->addAction(ActionEinstellungen);
    connect(ActionAdresseBearbeiten, &QAction::triggered, this, [this] {
        if (adresseBearbeiten_)
            adresseBearbeiten_();
    });
    menueAktualisieren();
}

void TFO_STAMPITDM::MarkeGeklickt(const QPoint& position)
{
    if (Einfuegestufe() != 4 || !adresseBearbeiten_)
        return;
    PopupMenuMarke->popup(position);
}

// the shown report belongs to the page view, which may already be gone
TFO_STAMPITDM::~TFO_STAMPITDM()
{
    delete PopupMenuMarke;
}

int TFO_STAMPITDM::installationPruefen(QString& meldung)
{
    using namespace registry;
    HKEY k = nullptr;
    const LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Deutsche Post AG\\StampIt", 0, KEY_READ, &k);
    if (r == ERROR_FILE_NOT_FOUND) {
        meldung = QStringLiteral("StampIt ist nicht oder fehlerhaft auf Ihrem System installiert.");
        return 0;
    }
    if (r != ERROR_SUCCESS) {
        meldung = QStringLiteral("Beim Prüfen der StampIt-Installation ist folgender Fehler aufgetreten: ") + kAbsatz
            + QStringLiteral("Der Schlüssel der Registrierung kann nicht gelesen werden (%1).").arg(r);
        return -1;
    }
    QString installation, anwendung, binaer;
    textWert(k, u"InstallationDirectory", installation);
    textWert(k, u"ApplicationName", anwendung);
    textWert(k, u"BinaryDirectory", binaer);
    RegCloseKey(k);
    binaer.remove(QRegularExpression(QStringLiteral("@Install\\\\"), QRegularExpression::CaseInsensitiveOption));
    const QString pfad = ordner(installation) + ordner(binaer) + anwendung;
    if (anwendung.isEmpty() || !QFileInfo(pfad).isFile()) {
        meldung = QStringLiteral("StampIt ist fehlerhaft auf Ihrem System installiert.\r\nDie Anwendung: ") + pfad
            + QStringLiteral(" wurde nicht gefunden");
        return -2;
    }
    programm_ = pfad;
    return 1;
}

void TFO_STAMPITDM::MainMenueItemFuellen(QMenu* menu)
{
    menu->addAction(ActionPortokasse);
    menu->addAction(ActionFrankieren);
    menu->addAction(ActionJournal);
    menu->addAction(ActionEinlieferungslisten);
    menu->addSeparator();
    menu->addAction(ActionOptionen);
    menu->addSeparator();
    menu->addAction(ActionAnwenderservice);
}

void TFO_STAMPITDM::PopupMenueFuellen(QMenu* menu)
{
    menu->addAction(ActionEinfuegen);
    menu->addAction(ActionEinstellungen);
    menu->addAction(ActionRichtigFrankieren);
    menu->addSeparator();
    MainMenueItemFuellen(menu);
}

void TFO_STAMPITDM::programmStarten(const QString& schalter)
{
    if (programm_.isEmpty() || !ProgrammStarter()(programm_, { schalter }))
        fehler(QStringLiteral("Fehler beim Ausführen von STAMPIT.EXE"));
}

void TFO_STAMPITDM::menueAktualisieren()
{
    const bool platziert = Einfuegestufe() == 4;
    const QString text = platziert ? QStringLiteral("STAMPIT &entfernen") : QStringLiteral("STAMPIT &einfügen");
    ActionEinfuegen->setText(text);
    ActionEinfuegen->setToolTip(QString(text).remove(QLatin1Char('&')));
    ActionEinfuegen->setEnabled(bericht_ != nullptr);
    ActionEinstellungen->setEnabled(bericht_ && marke_);
    ActionRichtigFrankieren->setEnabled(bericht_ && marke_);
}

void TFO_STAMPITDM::neuErzeugen()
{
    if (neuErzeugen_)
        neuErzeugen_();
}

int TFO_STAMPITDM::Einfuegestufe() const
{
    if (!bericht_)
        return 0;
    if (bericht_->templ().bands().empty())
        return 1;
    if (marke_ && markeBand_)
        return 4;
    if (!adressFeld_.isEmpty() && elementeMitFeld(bericht_->templ(), adressFeld_).empty())
        return 2;
    return 3;
}

void TFO_STAMPITDM::elementeZeigen()
{
    if (bericht_)
        for (const QString& name : std::as_const(versteckt_))
            if (report::Component* c = bericht_->templ().findByName(name))
                c->setVisible(true);
    versteckt_.clear();
}

void TFO_STAMPITDM::markeEntfernen()
{
    elementeZeigen();
    if (bericht_)
        bericht_->clearRuntimeComponents();
    markeBand_ = nullptr;
}

int TFO_STAMPITDM::markePlatzieren(QString& meldung)
{
    // 1. the address (and sender) elements are hidden; the last address element gives
    // the text and the band
    std::vector<std::pair<report::Component*, const report::Band*>> adresse
        = elementeMitFeld(bericht_->templ(), adressFeld_);
    if (adresse.empty()) {
        meldung
            = QStringLiteral("Die Vorlage enthält kein Adressfeld (Datenspalte: ") + adressFeld_ + QStringLiteral(")!");
        return stHinweis;
    }
    const auto absender = elementeMitFeld(bericht_->templ(), absenderFeld_);
    versteckt_.clear();
    for (const auto& [c, b] : adresse) {
        versteckt_ << c->name;
        c->setVisible(false);
    }
    for (const auto& [c, b] : absender) {
        versteckt_ << c->name;
        c->setVisible(false);
    }
    const report::Band* band = adresse.back().second;
    const QString text = feldText(*bericht_, adressFeld_);
    const report::FontSpec schrift = adresse.front().first->font;

    // 2. and 3. the mark in the address element's band, at its fixed place on the page
    try {
        if (!marke_)
            marke_ = std::make_shared<TStampMarke>(*this);
        bericht_->clearRuntimeComponents();
        bericht_->addRuntimeComponent(band, marke_, QRectF(kLinks, kOben, kBreite, kHoehe), report::Anchor::Page);
        markeBand_ = band;
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Beim Erzeugen der Berichts-Komponente für den Frankiervermerk ist folgender Fehler "
                                 "aufgetreten: ")
            + kAbsatz + QString::fromLocal8Bit(e.what());
        markeEntfernen();
        marke_.reset();
        return stFehler;
    }
    // 4. and 5. the object with the element's font, the address and the sender
    int r = verwaltung_->GetStampObject(meldung);
    if (r == stOk)
        r = verwaltung_->SetFont(schrift.toFont(), meldung);
    if (r == stOk)
        r = verwaltung_->SetAdresse(text, meldung);
    if (r == stOk)
        r = verwaltung_->SetAbsender(QString(), meldung);
    if (r != stOk) {
        markeEntfernen();
        marke_.reset();
    }
    return r;
}

void TFO_STAMPITDM::SetView(
    report::Report* bericht, std::function<void()> neuErzeugen, std::function<void()> adresseBearbeiten)
{
    adresseBearbeiten_ = std::move(adresseBearbeiten);
    // the mark went with the previous report
    if (bericht != bericht_) {
        markeBand_ = nullptr;
        versteckt_.clear();
    }
    bericht_ = bericht;
    neuErzeugen_ = std::move(neuErzeugen);
    const int stufe = Einfuegestufe();
    if (stufe == 3 && marke_) {
        QString meldung;
        melden(markePlatzieren(meldung), meldung);
    } else if (bericht_ && stufe < 3) {
        marke_.reset();
    }
    menueAktualisieren();
}

void TFO_STAMPITDM::BerichtFreigegeben(report::Report* bericht)
{
    if (!bericht || bericht != bericht_)
        return;
    SetView(nullptr);
    marke_.reset();
    menueAktualisieren();
}

void TFO_STAMPITDM::SetNeuLaden(bool an)
{
    if (an && Einfuegestufe() == 4) {
        markeEntfernen();
    } else if (!an && Einfuegestufe() == 3 && marke_) {
        QString meldung;
        melden(markePlatzieren(meldung), meldung);
    }
    menueAktualisieren();
}

void TFO_STAMPITDM::EinfuegenEntfernen()
{
    if (Einfuegestufe() == 4) {
        markeEntfernen();
        marke_.reset();
        neuErzeugen();
        menueAktualisieren();
        return;
    }
    const int stufe = Einfuegestufe();
    if (stufe == 0) {
        hinweis(QStringLiteral("Ein Frankiervermerk kann nur in ein Druckdokument eingefügt werden!"));
    } else if (stufe == 2) {
        hinweis(QStringLiteral("Ein Frankiervermerk kann nur in eine Vorlage mit Adressfeld (") + adressFeld_
            + QStringLiteral(") eingefügt werden."));
    } else {
        QString meldung;
        melden(markePlatzieren(meldung), meldung);
    }
    if (Einfuegestufe() == 4) {
        QString meldung;
        melden(verwaltung_->StartSettingsDialog(meldung), meldung);
        neuErzeugen();
    }
    menueAktualisieren();
}

void TFO_STAMPITDM::Einstellungen()
{
    if (Einfuegestufe() != 4) {
        fehler(QStringLiteral("Das Dokument enthält kein STAMPIT-Objekt"));
        return;
    }
    QString meldung;
    melden(verwaltung_->StartSettingsDialog(meldung), meldung);
    neuErzeugen();
}

void TFO_STAMPITDM::RichtigFrankieren()
{
    if (Einfuegestufe() != 4) {
        EinfuegenEntfernen();
        if (Einfuegestufe() != 4)
            return;
    }
    QString meldung;
    melden(verwaltung_->RaiseWizard(meldung), meldung);
    neuErzeugen();
}

bool TFO_STAMPITDM::DruckenMitDialog()
{
    druckwahl_ = 0;
    return true;
}

int TFO_STAMPITDM::DruckenBeendet(QString& meldung)
{
    if (Einfuegestufe() != 4)
        return 1;
    return verwaltung_->DruckBeenden(meldung) == stOk ? 1 : 0;
}

void TFO_STAMPITDM::AdresseAktualisieren()
{
    if (Einfuegestufe() != 4)
        return;
    QString meldung;
    const auto adresse = elementeMitFeld(bericht_->templ(), adressFeld_);
    if (adresse.empty())
        return;
    int r = verwaltung_->SetAdresse(feldText(*bericht_, adressFeld_), meldung);
    if (r == stOk)
        r = verwaltung_->SetAbsender(QString(), meldung);
    melden(r, meldung);
    if (adresse.back().second != markeBand_) {
        try {
            bericht_->clearRuntimeComponents();
            bericht_->addRuntimeComponent(
                adresse.back().second, marke_, QRectF(kLinks, kOben, kBreite, kHoehe), report::Anchor::Page);
            markeBand_ = adresse.back().second;
        } catch (const std::exception& e) {
            fehler(QStringLiteral("Frankiervermerk konnte nicht in den Report eingefügt werden:") + kAbsatz
                + QString::fromLocal8Bit(e.what()));
        }
    }
    neuErzeugen();
}

void TFO_STAMPITDM::vorDemDruck()
{
    if (druckwahl_ == 3)
        return;
    if (druckwahl_ == 0) {
        try {
            TFO_STAMPITDruckDialog d;
            ui::execModal(d);
            druckwahl_ = d.Wahl();
        } catch (const std::exception& e) {
            fehler(QStringLiteral("Fehler beim Erstellen des Abfragedialogs zum Portodruck") + kAbsatz
                + QString::fromLocal8Bit(e.what()));
            druckwahl_ = 3;
            return;
        }
    }
    QString meldung;
    const int r = druckwahl_ == 4 ? verwaltung_->Portodruck(meldung) : verwaltung_->Testdruck(meldung);
    if (r != stOk) {
        druckwahl_ = 3;
        melden(r, meldung);
    }
}

void TFO_STAMPITDM::nachDemDruck()
{
    QString meldung;
    if (verwaltung_->DruckBeenden(meldung) != stOk) {
        druckwahl_ = 3;
        fehler(meldung);
    }
}

} // namespace output
