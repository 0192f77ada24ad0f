#include "velmaro/output/uFO_BriefpapierGestaltung01.h"

#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/RedrawFreeze.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/MyINIRoutines.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uUN_Standardmeldungen.h"
#include "velmaro/output/uFO_BriefpapierEMF01.h"
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace output {

namespace {

constexpr int kMinBreite = 750, kMinHoehe = 500;
constexpr int kRadSchritt = 10, kRadGanzeSeite = 50, kRadMax = 150;
constexpr double kVorschauRand = 5;
constexpr int kLogoBox = 120;

const char* const kIniAbschnitt = "Formular";

// the tags each group outlines in the preview
int umrandungsTag(const QString& gruppe)
{
    if (gruppe == QLatin1String("GruppeFirmenname"))
        return kTagFirmenbereich;
    if (gruppe == QLatin1String("GruppeAnschrift"))
        return kTagAnschriftBereich;
    if (gruppe == QLatin1String("GruppeLogo"))
        return kTagLogo;
    if (gruppe == QLatin1String("GruppeAbsender"))
        return kTagAbsenderBereich;
    if (gruppe == QLatin1String("GruppeFusstexte"))
        return kTagFusszeilen;
    return 0;
}

// the font list of the company name: shown while it is dropped down
class TSchriftListe : public QFontComboBox
{
public:
    using QFontComboBox::QFontComboBox;
    void hidePopup() override
    {
        QFontComboBox::hidePopup();
        setVisible(false);
    }
};

report::Template leereSeite()
{
    report::PageSetup s;
    s.margins = QMarginsF(kVorschauRand, kVorschauRand, kVorschauRand, kVorschauRand);
    report::Template t = report::Template::blank(s);
    t.addBand(report::BandKind::Title, 1);
    return t;
}

} // namespace

// --- the group bar -------------------------------------------------------------------------------

TBriefpapierGruppe::TBriefpapierGruppe(const QString& name, const QString& beschriftung, QWidget* parent)
    : QWidget(parent)
    , kopf_(new QToolButton(this))
    , inhalt_(new QWidget(this))
{
    setObjectName(name);
    kopf_->setObjectName(name + QStringLiteral("Kopf"));
    kopf_->setText(beschriftung);
    kopf_->setCheckable(true);
    kopf_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    kopf_->setArrowType(Qt::RightArrow);
    kopf_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 4);
    l->setSpacing(0);
    l->addWidget(kopf_);
    l->addWidget(inhalt_);
    inhalt_->setVisible(false);
    SetAktiv(true);
    connect(kopf_, &QToolButton::toggled, this, [this](bool an) {
        inhalt_->setVisible(an);
        kopf_->setArrowType(an ? Qt::DownArrow : Qt::RightArrow);
        if (an)
            emit geoeffnet();
    });
}

bool TBriefpapierGruppe::Offen() const
{
    return kopf_->isChecked();
}

void TBriefpapierGruppe::SetOffen(bool offen)
{
    kopf_->setChecked(offen);
}

void TBriefpapierGruppe::SetAktiv(bool aktiv)
{
    if (!aktiv)
        SetOffen(false);
    kopf_->setEnabled(aktiv);
    inhalt_->setEnabled(aktiv);
    aktiv_ = aktiv;
    stil();
}

void TBriefpapierGruppe::SetFarben(const QColor& von, const QColor& bis)
{
    von_ = von;
    bis_ = bis;
    stil();
}

void TBriefpapierGruppe::stil()
{
    kopf_->setStyleSheet(
        QStringLiteral("QToolButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);"
                       " font-weight: bold; padding: 3px; border: none; color: %3; }")
            .arg(von_.name(), bis_.name(), aktiv_ ? QStringLiteral("white") : QStringLiteral("silver")));
}

// --- the dialog ----------------------------------------------------------------------------------

TFO_BriefpapierGestaltung01::TFO_BriefpapierGestaltung01(TFO_BriefpapierGestaltungDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
    , vorschauBericht_(leereSeite())
{
    setObjectName(QStringLiteral("FO_BriefpapierGestaltung01"));
    setWindowTitle(QStringLiteral("Briefpapier gestalten..."));
    setMinimumSize(kMinBreite, kMinHoehe);
    resize(1000, 700);

    auto* teiler = new QSplitter(clientArea());
    auto* clientLayout = new QVBoxLayout(clientArea());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(teiler);

    // the group bar
    auto* leiste = new QScrollArea(teiler);
    leiste->setObjectName(QStringLiteral("GruppenLeiste"));
    leiste->setWidgetResizable(true);
    auto* leisteInhalt = new QWidget(leiste);
    auto* gruppenLayout = new QVBoxLayout(leisteInhalt);
    gruppenLayout->setContentsMargins(4, 4, 4, 4);
    leiste->setWidget(leisteInhalt);
    leiste->setMinimumWidth(280);
    auto gruppe = [&](const char* name, const char* text) {
        auto* g = new TBriefpapierGruppe(QLatin1String(name), QString::fromUtf8(text), leisteInhalt);
        gruppenLayout->addWidget(g);
        Gruppen.push_back(g);
        connect(g, &TBriefpapierGruppe::geoeffnet, this, [this, g] { gruppeGeoeffnet(g); });
        return g;
    };
    auto form = [](TBriefpapierGruppe* g) {
        auto* f = new QFormLayout(g->Inhalt());
        f->setContentsMargins(6, 6, 6, 6);
        return f;
    };
    auto zeile = [](QWidget* eltern, const char* name) {
        auto* e = new QLineEdit(eltern);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(100);
        return e;
    };

    GruppeLayout = gruppe("GruppeLayout", "Layout-Auswahl");
    ComboLayout = new QComboBox(GruppeLayout->Inhalt());
    ComboLayout->setObjectName(QStringLiteral("ComboLayout"));
    for (int k = 0; k < kLayoutAnzahl; ++k)
        ComboLayout->addItem(LayoutBeschriftung(k));
    ComboLayout->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    form(GruppeLayout)->addRow(ComboLayout);

    GruppeFirmenname = gruppe("GruppeFirmenname", "Firmenname und Slogan");
    {
        QFormLayout* f = form(GruppeFirmenname);
        EditFirmenname = zeile(GruppeFirmenname->Inhalt(), "EditFirmenname");
        ButtonSchriftart = new QToolButton(GruppeFirmenname->Inhalt());
        ButtonSchriftart->setObjectName(QStringLiteral("ButtonSchriftart"));
        ButtonSchriftart->setText(QStringLiteral("Schriftart"));
        ButtonSchriftart->setToolTip(QStringLiteral("Schriftart des Firmennamens"));
        ComboSchriftart = new TSchriftListe(GruppeFirmenname->Inhalt());
        ComboSchriftart->setObjectName(QStringLiteral("ComboSchriftart"));
        ComboSchriftart->setVisible(false);
        SpinSchriftgroesse = new QSpinBox(GruppeFirmenname->Inhalt());
        SpinSchriftgroesse->setObjectName(QStringLiteral("SpinSchriftgroesse"));
        SpinSchriftgroesse->setRange(6, 20);
        auto* schrift = new QHBoxLayout;
        schrift->addWidget(ButtonSchriftart);
        schrift->addWidget(ComboSchriftart, 1);
        schrift->addWidget(SpinSchriftgroesse);
        EditSlogan = zeile(GruppeFirmenname->Inhalt(), "EditSlogan");
        f->addRow(QStringLiteral("Firmenname:"), EditFirmenname);
        f->addRow(schrift);
        f->addRow(QStringLiteral("Slogan:"), EditSlogan);
    }

    GruppeAnschrift = gruppe("GruppeAnschrift", "Anschrift ");
    {
        QFormLayout* f = form(GruppeAnschrift);
        EditStrasse = zeile(GruppeAnschrift->Inhalt(), "EditStrasse");
        EditPlzOrt = zeile(GruppeAnschrift->Inhalt(), "EditPlzOrt");
        EditTelefon1 = zeile(GruppeAnschrift->Inhalt(), "EditTelefon1");
        EditMobiltelefon = zeile(GruppeAnschrift->Inhalt(), "EditMobiltelefon");
        EditFax = zeile(GruppeAnschrift->Inhalt(), "EditFax");
        f->addRow(QStringLiteral("Straße:"), EditStrasse);
        f->addRow(QStringLiteral("PLZ / Ort:"), EditPlzOrt);
        f->addRow(QStringLiteral("Telefon 1:"), EditTelefon1);
        f->addRow(QStringLiteral("Mobiltelefon:"), EditMobiltelefon);
        f->addRow(QStringLiteral("Fax:"), EditFax);
    }

    GruppeLogo = gruppe("GruppeLogo", "Logo");
    {
        QFormLayout* f = form(GruppeLogo);
        ImageLogo = new QLabel(GruppeLogo->Inhalt());
        ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
        ImageLogo->setFixedSize(kLogoBox * 2, kLogoBox);
        ImageLogo->setAlignment(Qt::AlignCenter);
        ImageLogo->setFrameShape(QFrame::StyledPanel);
        ButtonLogoLaden = new QToolButton(GruppeLogo->Inhalt());
        ButtonLogoLaden->setObjectName(QStringLiteral("ButtonLogoLaden"));
        ButtonLogoLaden->setText(QStringLiteral("Logo laden..."));
        ButtonLogoEntfernen = new QToolButton(GruppeLogo->Inhalt());
        ButtonLogoEntfernen->setObjectName(QStringLiteral("ButtonLogoEntfernen"));
        ButtonLogoEntfernen->setText(QStringLiteral("Logo entfernen"));
        auto* knoepfe = new QHBoxLayout;
        knoepfe->addWidget(ButtonLogoLaden);
        knoepfe->addWidget(ButtonLogoEntfernen);
        knoepfe->addStretch();
        f->addRow(ImageLogo);
        f->addRow(knoepfe);
    }

    GruppeAbsender = gruppe("GruppeAbsender", "Absenderzeile");
    EditAbsenderzeile = zeile(GruppeAbsender->Inhalt(), "EditAbsenderzeile");
    form(GruppeAbsender)->addRow(EditAbsenderzeile);

    GruppeFusstexte = gruppe("GruppeFusstexte", "Fußtexte");
    {
        QFormLayout* f = form(GruppeFusstexte);
        f->setRowWrapPolicy(QFormLayout::WrapAllRows);
        auto memo = [&](const char* name) {
            auto* m = new QPlainTextEdit(GruppeFusstexte->Inhalt());
            m->setObjectName(QLatin1String(name));
            m->setFixedHeight(70);
            m->installEventFilter(this);
            return m;
        };
        MemoFusszeileLinks = memo("MemoFusszeileLinks");
        MemoFusszeileRechts = memo("MemoFusszeileRechts");
        f->addRow(QStringLiteral(" Fußzeile links "), MemoFusszeileLinks);
        f->addRow(QStringLiteral(" Fußzeile rechts "), MemoFusszeileRechts);
    }

    GruppeOptionen = gruppe("GruppeOptionen", "Zusatzoptionen");
    {
        QFormLayout* f = form(GruppeOptionen);
        auto check = [&](const char* name, const char* text) {
            auto* c = new QCheckBox(QString::fromUtf8(text), GruppeOptionen->Inhalt());
            c->setObjectName(QLatin1String(name));
            f->addRow(c);
            return c;
        };
        CheckFusszeile = check("CheckFusszeile", "Fußzeile drucken");
        CheckAbsenderzeile = check("CheckAbsenderzeile", "Absenderzeile drucken");
        CheckFalzmarke = check("CheckFalzmarke", "Falzmarke drucken");
    }
    gruppenLayout->addStretch();

    // the preview with its zoom controls
    auto* rechts = new QWidget(teiler);
    auto* rechtsLayout = new QVBoxLayout(rechts);
    rechtsLayout->setContentsMargins(0, 0, 0, 0);
    auto* werkzeuge = new QToolBar(rechts);
    werkzeuge->setObjectName(QStringLiteral("ToolBarVorschau"));
    auto zoomAktion = [&](const char* name, const char* text, std::function<void()> fn) {
        QAction* a = actions().add(QLatin1String(name), QString::fromUtf8(text), QKeySequence(), std::move(fn));
        werkzeuge->addAction(a);
        return a;
    };
    ActionGanzeSeite = zoomAktion("ActionGanzeSeite", "Ganze Seite", [this] {
        zoom_ = 50;
        Vorschau->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
        zoomSchalter();
    });
    ActionSeitenbreite = zoomAktion("ActionSeitenbreite", "Seitenbreite", [this] {
        zoom_ = 100;
        Vorschau->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
        zoomSchalter();
    });
    Action100 = zoomAktion("Action100", "100 %", [this] { SetZoom(100); });
    ActionVerkleinern
        = zoomAktion("ActionVerkleinern", "Anzeige verkleinern", [this] { SetZoom(zoom_ - kZoomSchritt); });
    ActionVergroessern
        = zoomAktion("ActionVergroessern", "Anzeige vergrößern", [this] { SetZoom(zoom_ + kZoomSchritt); });
    Vorschau = new report::PreviewWidget(rechts);
    Vorschau->setObjectName(QStringLiteral("Vorschau"));
    Vorschau->setBackground(QColor(0x8a, 0x9b, 0xb4));
    connect(Vorschau, &report::PreviewWidget::ctrlWheel, this, [this](int n) { ZoomRad(n); });
    rechtsLayout->addWidget(werkzeuge);
    rechtsLayout->addWidget(Vorschau, 1);
    teiler->addWidget(leiste);
    teiler->addWidget(rechts);
    teiler->setStretchFactor(1, 1);
    teiler->setSizes({ 320, 680 });

    // the footer
    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionErweitert = actions().add(QStringLiteral("ActionErweitert"), QStringLiteral("Erweiterte Bearbeitung..."),
        QKeySequence(Qt::Key_F10), [this] {
            BriefPapierEMFGestalten(this);
            unterlage_.Vergessen();
            LayoutWaehlen();
        });
    addFooterButton(ActionErweitert, QStringLiteral("ButtonErweitert"));
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // hints for F1
    EditFirmenname->setToolTip(QStringLiteral("Der Firmenname im Briefkopf"));
    EditAbsenderzeile->setToolTip(QStringLiteral("Die Absenderzeile über der Empfängeranschrift"));
    ComboLayout->setToolTip(
        QStringLiteral("Die Anordnung des Briefkopfs|(alle Texte außer dem Firmennamen in Arial 8)"));

    // events
    connect(ComboLayout, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int k) {
        if (laedt_)
            return;
        schreiben("LAYOUT_KIND", k);
        LayoutWaehlen();
    });
    textFeld(EditFirmenname, "LAYOUT_COMPANYNAME");
    textFeld(EditSlogan, "LAYOUT_COMPANYSLOGAN");
    textFeld(EditStrasse, "LAYOUT_COMPANYADDRESS_ROW1");
    textFeld(EditPlzOrt, "LAYOUT_COMPANYADDRESS_ROW2");
    textFeld(EditTelefon1, "LAYOUT_COMPANYADDRESS_ROW3");
    textFeld(EditMobiltelefon, "LAYOUT_COMPANYADDRESS_ROW4");
    textFeld(EditFax, "LAYOUT_COMPANYADDRESS_ROW5");
    textFeld(EditAbsenderzeile, "LAYOUT_ADDRESSROW");
    connect(SpinSchriftgroesse, &QSpinBox::editingFinished, this, [this] {
        if (!laedt_ && schreiben("LAYOUT_COMPANYNAME_FONTSIZE", SpinSchriftgroesse->value()))
            Aktualisieren(true, false, false);
    });
    connect(ButtonSchriftart, &QToolButton::clicked, this, [this] {
        ComboSchriftart->setVisible(true);
        ComboSchriftart->showPopup();
    });
    connect(ComboSchriftart, qOverload<int>(&QComboBox::activated), this, [this](int) {
        const QString schrift = ComboSchriftart->currentFont().family();
        EditFirmenname->setFont(QFont(schrift, EditFirmenname->font().pointSize()));
        if (schreiben("LAYOUT_COMPANYNAME_FONT", schrift))
            Aktualisieren(true, false, false);
    });
    for (QCheckBox* c : { CheckFusszeile, CheckAbsenderzeile, CheckFalzmarke })
        connect(c, &QCheckBox::toggled, this, [this, c](bool an) {
            if (laedt_)
                return;
            const char* spalte = c == CheckFusszeile ? "LAYOUT_USE_FOOTER"
                : c == CheckAbsenderzeile            ? "LAYOUT_USE_ADDRESSROW"
                                                     : "LAYOUT_USE_FOLDINGMARK";
            schreiben(spalte, an ? 1 : 0);
            Aktualisieren(false, true, false);
        });
    connect(ButtonLogoLaden, &QToolButton::clicked, this, [this] { LogoLaden(); });
    connect(ButtonLogoEntfernen, &QToolButton::clicked, this, [this] { LogoEntfernen(); });
}

void TFO_BriefpapierGestaltung01::textFeld(QLineEdit* e, const char* spalte)
{
    connect(e, &QLineEdit::editingFinished, this, [this, e, spalte] {
        if (!laedt_ && schreiben(spalte, e->text()))
            Aktualisieren(true, false, false);
    });
}

bool TFO_BriefpapierGestaltung01::schreiben(const char* spalte, const QVariant& wert)
{
    fb::Query& q = dm_.Firma();
    const fb::Field f = q.fieldByName(QLatin1String(spalte));
    if (!f.isNull() && f.value() == wert)
        return false;
    if (q.state() == fb::DataSetState::Browse)
        q.edit();
    f.setValue(wert);
    return true;
}

void TFO_BriefpapierGestaltung01::felderLaden()
{
    laedt_ = true;
    fb::Query& q = dm_.Firma();
    auto t = [&](const char* s) { return q.fieldByName(QLatin1String(s)).asString(); };
    auto eins = [&](const char* s) {
        const fb::Field f = q.fieldByName(QLatin1String(s));
        return !f.isNull() && f.asInteger() == 1;
    };
    ComboLayout->setCurrentIndex(std::clamp(q.fieldByName(QStringLiteral("LAYOUT_KIND")).asInteger(), 0, 7));
    EditFirmenname->setText(t("LAYOUT_COMPANYNAME"));
    EditSlogan->setText(t("LAYOUT_COMPANYSLOGAN"));
    EditStrasse->setText(t("LAYOUT_COMPANYADDRESS_ROW1"));
    EditPlzOrt->setText(t("LAYOUT_COMPANYADDRESS_ROW2"));
    EditTelefon1->setText(t("LAYOUT_COMPANYADDRESS_ROW3"));
    EditMobiltelefon->setText(t("LAYOUT_COMPANYADDRESS_ROW4"));
    EditFax->setText(t("LAYOUT_COMPANYADDRESS_ROW5"));
    EditAbsenderzeile->setText(t("LAYOUT_ADDRESSROW"));
    MemoFusszeileLinks->setPlainText(t("LAYOUT_FOOTER_LEFT"));
    MemoFusszeileRechts->setPlainText(t("LAYOUT_FOOTER_RIGHT"));
    const int groesse = q.fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONTSIZE")).asInteger();
    SpinSchriftgroesse->setValue(groesse > 0 ? groesse : 12);
    const QString schrift = t("LAYOUT_COMPANYNAME_FONT");
    if (!schrift.isEmpty()) {
        ComboSchriftart->setCurrentFont(QFont(schrift));
        EditFirmenname->setFont(QFont(schrift, EditFirmenname->font().pointSize()));
    }
    CheckFusszeile->setChecked(eins("LAYOUT_USE_FOOTER"));
    CheckAbsenderzeile->setChecked(eins("LAYOUT_USE_ADDRESSROW"));
    CheckFalzmarke->setChecked(eins("LAYOUT_USE_FOLDINGMARK"));
    laedt_ = false;
}

bool TFO_BriefpapierGestaltung01::Aktualisieren(bool inhalt, bool optionen, bool logoGroesse)
{
    ui::RedrawFreeze stopp(Vorschau);
    dm_.GlobaleVariablenFuellen();
    report::Template* layout = unterlage_.Layout();
    if (layout && !BriefpapierInhaltHolenUndZusatzoptionenAuswerten(*layout, inhalt, optionen, logoGroesse))
        return false;
    if (optionen) {
        const TBriefpapier& p = *Global->Briefpapier;
        GruppeAbsender->SetAktiv(p.Absenderzeile_Drucken);
        GruppeFusstexte->SetAktiv(p.Fusszeile_Drucken);
    }
    vorschauErzeugen();
    return true;
}

void TFO_BriefpapierGestaltung01::vorschauErzeugen()
{
    report::Template* layout = unterlage_.Layout();
    if (layout)
        vorschauBericht_.setOverlay(*layout, report::OverlayPages::FirstOnly);
    else
        vorschauBericht_.clearOverlay();
    vorschauBericht_.options().outlinedTags = umrandet_;
    try {
        Vorschau->setDocument(vorschauBericht_.render());
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
    }
    Vorschau->viewport()->update();
}

void TFO_BriefpapierGestaltung01::LayoutWaehlen()
{
    const int art = ComboLayout->currentIndex();
    dm_.GlobaleVariablenFuellen();
    unterlage_.Vergessen();
    unterlage_.Unterlegen(vorschauBericht_, report::OverlayPages::FirstOnly, art);
    if (report::Template* layout = unterlage_.Layout()) {
        // the preview shows the letterhead only: no click programs or preview colours
        for (report::Component* c : layout->components()) {
            if (c->hasAttr(QStringLiteral("onClick")))
                c->removeAttr(QStringLiteral("onClick"));
            if (c->hasAttr(QStringLiteral("onPrint")))
                c->removeAttr(QStringLiteral("onPrint"));
        }
    }
    vorschauErzeugen();
    ActionErweitert->setVisible(art == 0);
    ActionErweitert->setEnabled(art == 0);
    GruppeFirmenname->SetAktiv(art >= 2 && art <= 6);
    GruppeAnschrift->SetAktiv(art >= 2 && art <= 6);
    GruppeLogo->SetAktiv(art >= 4 && art <= 7);
}

void TFO_BriefpapierGestaltung01::gruppeGeoeffnet(TBriefpapierGruppe* g)
{
    umrandet_.clear();
    if (const int tag = umrandungsTag(g->objectName()))
        umrandet_ << tag;
    if (g == GruppeLogo)
        logoAnzeigen();
    vorschauErzeugen();
}

void TFO_BriefpapierGestaltung01::logoAnzeigen()
{
    const fb::Field f = dm_.Firma().fieldByName(QStringLiteral("LAYOUT_LOGO"));
    const QByteArray logo = f.isNull() ? QByteArray() : f.asBytes();
    QPixmap bild;
    bild.loadFromData(logo);
    if (!bild.isNull() && (bild.width() > ImageLogo->width() || bild.height() > ImageLogo->height()))
        bild = bild.scaled(ImageLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ImageLogo->setPixmap(bild);
    ButtonLogoEntfernen->setEnabled(!logo.isEmpty());
}

void TFO_BriefpapierGestaltung01::LogoLaden()
{
    const QString datei = ui::openFileName({ .caption = QStringLiteral("Logo laden"),
        .filters = { QStringLiteral("bmp-Dateien (*.bmp)"), QStringLiteral("jpg-Dateien (*.jpg *.jpeg)") },
        .parent = this });
    if (datei.isEmpty())
        return;
    fb::Query& q = dm_.Firma();
    const fb::Field feld = q.fieldByName(QStringLiteral("LAYOUT_LOGO"));
    const QVariant beiseite = feld.isNull() ? QVariant() : QVariant(feld.asBytes());
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        MeldungAnzeigen(f.errorString());
        return;
    }
    const QString endung = QFileInfo(datei).suffix().toUpper();
    const QByteArray bitmap
        = LogoAlsBitmap(f.readAll(), endung == QLatin1String("JPG") || endung == QLatin1String("JPEG"));
    if (bitmap.isEmpty()) {
        MeldungAnzeigen(QStringLiteral("Die Datei ") + datei + QStringLiteral(" enthält kein lesbares Bild."));
        return;
    }
    schreiben("LAYOUT_LOGO", bitmap);
    if (!Aktualisieren(true, false, true)) {
        // the fill failed: the logo put aside comes back
        schreiben("LAYOUT_LOGO", beiseite);
        dm_.GlobaleVariablenFuellen();
        q.refresh();
        Aktualisieren(true, false, true);
        return;
    }
    dm_.SetGeaendert(true);
    logoAnzeigen();
}

void TFO_BriefpapierGestaltung01::LogoEntfernen()
{
    if (FrageAnzeigen_JaNein(QStringLiteral("Soll das Logo wirklich entfernt werden?")) != mrYes)
        return;
    schreiben("LAYOUT_LOGO", QVariant());
    Aktualisieren(true, false, true);
    dm_.SetGeaendert(true);
    logoAnzeigen();
}

void TFO_BriefpapierGestaltung01::SetZoom(int prozent)
{
    zoom_ = std::clamp(prozent, int(kMinZoom), int(kMaxZoom));
    Vorschau->setZoom(zoom_);
    zoomSchalter();
}

void TFO_BriefpapierGestaltung01::ZoomRad(int schritte)
{
    if (schritte == 0)
        return;
    const int neu = zoom_ + (schritte > 0 ? kRadSchritt : -kRadSchritt);
    if (neu <= kRadGanzeSeite) {
        ActionGanzeSeite->trigger();
        return;
    }
    SetZoom(std::min(neu, kRadMax));
}

void TFO_BriefpapierGestaltung01::zoomSchalter()
{
    ActionVerkleinern->setEnabled(zoom_ > kMinZoom);
    ActionVergroessern->setEnabled(zoom_ < kMaxZoom);
}

QString TFO_BriefpapierGestaltung01::iniDatei() const
{
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return QDir(ordner).filePath(QStringLiteral("FO_BriefpapierGestaltung01.ini"));
}

void TFO_BriefpapierGestaltung01::platzLaden()
{
    const QString datei = iniDatei();
    const QString abschnitt = QLatin1String(kIniAbschnitt);
    const QString zustand = ReadINI(datei, abschnitt, QStringLiteral("WindowState"));
    const int links = ReadINI(datei, abschnitt, QStringLiteral("Left")).toInt();
    const int oben = ReadINI(datei, abschnitt, QStringLiteral("Top")).toInt();
    const int hoehe = ReadINI(datei, abschnitt, QStringLiteral("Height")).toInt();
    const int breite = ReadINI(datei, abschnitt, QStringLiteral("width")).toInt();
    if (zustand == QLatin1String("Normal") && hoehe > 0 && breite > 0)
        setGeometry(links, oben, std::max(breite, kMinBreite), std::max(hoehe, kMinHoehe));
    else if (zustand == QLatin1String("Max"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFO_BriefpapierGestaltung01::FormShow()
{
    platzLaden();
    // the colours of the edition
    if (Global && Global->Anwendungslayout) {
        const TAnwendungslayout& a = *Global->Anwendungslayout;
        for (TBriefpapierGruppe* g : Gruppen)
            g->SetFarben(
                ui::toQColor(a.Farbe_BackgroundFrameHeaderStart), ui::toQColor(a.Farbe_BackgroundFrameHeaderEnd));
        QLinearGradient verlauf(0, 0, 0, 1);
        verlauf.setCoordinateMode(QGradient::ObjectMode);
        verlauf.setColorAt(0, ui::toQColor(a.Farbe_ReportViewerHintergrundStart));
        verlauf.setColorAt(1, ui::toQColor(a.Farbe_ReportViewerHintergrundEnd));
        Vorschau->setBackground(QBrush(verlauf));
    }
    felderLaden();
    GruppeLayout->SetOffen(true);
    LayoutWaehlen();
    Aktualisieren(true, true, true);
    ActionSeitenbreite->trigger();
    dm_.SetGeaendert(false);
}

void TFO_BriefpapierGestaltung01::FormCloseQuery(int result, bool& canClose)
{
    if (result == mrOk)
        return;
    // the fields' last input goes into the row first
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->hasFocus())
            emit e->editingFinished();
    // without changes, and on "Ja", the window closes as confirmed
    auto alsOk = [&] {
        canClose = false;
        setModalResult(mrOk);
    };
    if (!dm_.Geaendert()) {
        alsOk();
        return;
    }
    switch (MeldungDatensatzGeaendert(this)) {
    case mrYes:
        alsOk();
        break;
    case mrNo:
        break;
    default:
        canClose = false;
        break;
    }
}

void TFO_BriefpapierGestaltung01::FormClose(int)
{
    const QString datei = iniDatei();
    const QString abschnitt = QLatin1String(kIniAbschnitt);
    QDir().mkpath(QFileInfo(datei).absolutePath());
    FensterPlatzSchreiben(datei, abschnitt, isMaximized(), x(), geometry());
}

bool TFO_BriefpapierGestaltung01::eventFilter(QObject* watched, QEvent* event)
{
    // a footer memo left with a changed value
    if (event->type() == QEvent::FocusOut && !laedt_) {
        if (watched == MemoFusszeileLinks || watched == MemoFusszeileRechts) {
            auto* m = static_cast<QPlainTextEdit*>(watched);
            QString wert = m->toPlainText();
            wert.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            if (schreiben(m == MemoFusszeileLinks ? "LAYOUT_FOOTER_LEFT" : "LAYOUT_FOOTER_RIGHT", wert))
                Aktualisieren(true, false, false);
        }
    }
    return ui::DialogBase::eventFilter(watched, event);
}

} // namespace output
