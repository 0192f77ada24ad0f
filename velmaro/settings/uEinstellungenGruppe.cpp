/*
 * Builds, fills, checks and stores the tabs for basic, network, calendar, ESR and other settings.
 * The constructors end in aufbauen(), which creates the controls; auslesen() then fills them from
 * the objects under Global, from the lookup queries of dm_ and from single option rows. pruefen()
 * has to come before speichern(), because the save steps convert the typed text without reporting
 * bad numbers. speichern() runs one step per tab; options pass through optionSchreiben() into
 * dm_.Transaktion, while network values and the ESR import path go to ini files. Check and save
 * failures end in fehler(), which brings up the tab concerned.
 */
#include "velmaro/settings/uEinstellungenGruppe.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/partners/uAnschriften.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uNummernkreise.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These values equal the Seite enumerators, so fehler() can take a plain int and use it directly
// as an index into Seiten.
enum : int {
    tabGrund = TEinstellungenGruppe::SeiteGrund,
    tabNetzwerk = TEinstellungenGruppe::SeiteNetzwerk,
    tabKalender = TEinstellungenGruppe::SeiteKalender,
    tabESR = TEinstellungenGruppe::SeiteESR,
    tabSonstiges = TEinstellungenGruppe::SeiteSonstiges
};

// the colour boxes: caption, control, option, calendar entry kind
struct TFarbFeld
{
    // text is decoded as UTF-8 because a caption may hold an umlaut, as in "Aufträge"; control is
    // decoded as Latin-1 and becomes the object name of the button.
    const char *text, *control;
    // option is the id under which the colour is stored; art is the ITEMKIND of the calendar rows
    // that kalenderSpeichern() recolours with it.
    int option, art;
    // Pointer to member, so auslesen() can read each colour from TKalender in a loop instead of
    // naming six fields.
    int TKalender::*wert;
};
// The position in this table is also the index into FarbFelder and farben_, so the three must keep
// the same order and length. Choosing a colour for "Angebote" (index 1), for example, changes
// farben_[1], is saved as option 91 and recolours the rows with ITEMKIND 1.
const std::array<TFarbFeld, 6> kFarben = { {
    { "Briefe", "RzPanelFarbeBriefe", 90, 7, &TKalender::FarbeBriefe },
    { "Angebote", "RzPanelFarbeAngebote", 91, 1, &TKalender::FarbeAngebote },
    { "Aufträge", "RzPanelFarbeAuftraege", 92, 2, &TKalender::FarbeAuftraege },
    { "Lieferscheine", "RzPanelFarbeLieferscheine", 93, 3, &TKalender::FarbeLieferscheine },
    { "Rechnungen", "RzPanelFarbeRechnungen", 94, 4, &TKalender::FarbeRechnungen },
    { "Bestellungen", "RzPanelFarbeBestellungen", 95, 8, &TKalender::FarbeBestellungen },
} };

// A negative stellen leaves the number of decimals to FloatToStr, as wanted for tax rates; the
// reminder fees pass 2 to get a fixed two decimals.
QString zahlText(double v, int stellen = -1)
{
    return stellen < 0 ? rtl::FloatToStr(v) : rtl::FormatFixed(v, stellen);
}

// Hands back the same pointer with its own type, so a control can be created, named and assigned
// to its member in one expression.
template<class W> W* mit(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Refills a lookup box with LABEL as the visible text and ID as the item data. Without a query the
// box ends up empty. Qt makes the first item added to an empty box current, so callers must set
// the selection afterwards, or the first row would look like the stored choice.
void listeFuellen(QComboBox* box, fb::Query* q)
{
    box->clear();
    if (!q)
        return;
    for (q->first(); !q->eof(); q->next())
        box->addItem(
            q->fieldByName(QStringLiteral("LABEL")).asString(), q->fieldByName(QStringLiteral("ID")).asInteger());
}

// An id that is not in the list makes findData() return -1, which leaves the box without a
// selection; pruefen() then refuses the three lookup boxes of the basic page until the user picks
// an entry.
void auswaehlen(QComboBox* box, int id)
{
    box->setCurrentIndex(box->findData(id));
}

// Counterpart of auswaehlen(): gives the ID of the current entry, or 0 if nothing is selected.
int gewaehlt(const QComboBox* box)
{
    return box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

// Changes only the look of the button. The value that gets saved is kept in farben_, so callers
// have to set both.
void farbeZeigen(QPushButton* b, int colorref)
{
    b->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #808080;").arg(ui::toQColor(colorref).name()));
}

} // namespace

// Places the tabs on the form's page for kgEinstellungen. The callback handed on lets fehler()
// switch the form to this group; it holds the form by reference, so the form must outlive this
// object.
TEinstellungenGruppe::TEinstellungenGruppe(TFO_KonfigurationFirmendaten01& form, TFO_KonfigurationFirmendatenDM& dm)
    : TEinstellungenGruppe(
        form.GruppenSeite(kgEinstellungen), dm, [&form] { form.GroupBarUmschalten(kgEinstellungen); })
{
}

TEinstellungenGruppe::TEinstellungenGruppe(
    QWidget* seite, TFO_KonfigurationFirmendatenDM& dm, std::function<void()> zeigen)
    : seite_(seite)
    , dm_(dm)
    , zeigen_(std::move(zeigen))
{
    // The layout installs itself on seite, and Qt accepts one layout per widget, so the page
    // handed in must not have a layout yet.
    auto* layout = new QVBoxLayout(seite);
    layout->setContentsMargins(0, 0, 0, 0);
    Tabs = new QTabWidget(seite);
    Tabs->setObjectName(QStringLiteral("RzGroupBarEinstellungenTabs"));
    layout->addWidget(Tabs);
    aufbauen();
}

// Adds the pages to a tab widget that already exists. zeigen_ stays empty here, which is why
// fehler() tests it before the call.
TEinstellungenGruppe::TEinstellungenGruppe(QTabWidget* seiten, TFO_KonfigurationFirmendatenDM& dm)
    : seite_(seiten)
    , dm_(dm)
{
    Tabs = seiten;
    aufbauen();
}

// SeitenSichtbarkeitAnwenden() has to run last: it uses the two group boxes created by
// sonstigesAufbauen() and looks up tabs that must already have been added. The order of the other
// calls is the order of the tabs on screen.
void TEinstellungenGruppe::aufbauen()
{
    grundAufbauen();
    netzwerkAufbauen();
    kalenderAufbauen();
    esrAufbauen();
    sonstigesAufbauen();
    SeitenSichtbarkeitAnwenden();
}

// Remembers the page widget under its enum value, so later code finds a tab by widget and does not
// depend on its position in the tab bar.
void TEinstellungenGruppe::seiteHinzufuegen(Seite seite, QWidget* tab, const QString& titel)
{
    Seiten[size_t(seite)] = tab;
    Tabs->addTab(tab, titel);
}

// Missing application parameters count as both features switched off. The ESR tab depends on
// SchweizVersion alone. The last tab holds two independent groups and is shown as soon as one of
// them is: with sms false and vorgabe true it appears with just the default customer group.
void TEinstellungenGruppe::SeitenSichtbarkeitAnwenden()
{
    const TAnwendungsparameter* p = Global ? Global->Anwendungsparameter.get() : nullptr;
    const bool sms = p && p->SMS();
    const bool vorgabe = p && p->StandardKundeBeiRechnung();
    GruppeSMS->setVisible(sms);
    GruppeVorgabe->setVisible(vorgabe);
    Tabs->setTabVisible(Tabs->indexOf(Seiten[SeiteESR]), SchweizVersion);
    Tabs->setTabVisible(Tabs->indexOf(Seiten[SeiteSonstiges]), sms || vorgabe);
}

void TEinstellungenGruppe::grundAufbauen()
{
    auto* tab = mit(new QWidget(Tabs), "RzGroupEinstellungen_Grundeinstellungen");
    auto* g = new QGridLayout(tab);
    int zeile = 0;
    // Puts a label and its control side by side in the current row. zeile is captured by reference
    // and not advanced here, so a caller can add a third widget to the same row before it moves
    // on.
    auto beschriftet = [&](const QString& text, QWidget* w, int spalte = 0) {
        g->addWidget(new QLabel(text, tab), zeile, spalte);
        g->addWidget(w, zeile, spalte + 1);
    };
    Laenderkuerzel = mit(new QLineEdit(tab), "cxTextEditLaenderkuerzel");
    beschriftet(QStringLiteral("Länderkürzel:"), Laenderkuerzel);
    ++zeile;
    Waehrungskuerzel = mit(new QLineEdit(tab), "cxTextEditWaehrungskuerzel");
    Preisformat = mit(new QComboBox(tab), "cxComboBoxPreisformat");
    // The order matters: index 0 is "behind the amount" and index 1 "before the amount", and both
    // auslesen() and grundSpeichern() work with these numbers.
    Preisformat->addItems({ QStringLiteral("hinter dem Betrag"), QStringLiteral("vor dem Betrag") });
    beschriftet(QStringLiteral("Währungskürzel & Preisformat:"), Waehrungskuerzel);
    g->addWidget(Preisformat, zeile, 2);
    ++zeile;
    StdEinheit = mit(new QComboBox(tab), "cxLookupComboBox_StdEinheit");
    StdEinheit->setMaxVisibleItems(15);
    beschriftet(QStringLiteral("Std.-Einheit:"), StdEinheit);
    ++zeile;
    StdZahlungsart = mit(new QComboBox(tab), "cxLookupComboBox_StdZahlungsart");
    beschriftet(QStringLiteral("Std.-Zahlungsbedingung:"), StdZahlungsart);
    ++zeile;
    StdLieferzeit = mit(new QLineEdit(tab), "cxMaskEditStdLieferzeit");
    // The pattern lets through digits and also an empty field; pruefen() is what refuses the empty
    // one.
    StdLieferzeit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), StdLieferzeit));
    beschriftet(QStringLiteral("Std.-Lieferzeit in Tagen:"), StdLieferzeit);
    ++zeile;
    StdLieferbedingung = mit(new QComboBox(tab), "cxLookupComboBox_StdLieferbedingung");
    beschriftet(QStringLiteral("Std.-Lieferbedingung:"), StdLieferbedingung);
    ++zeile;

    // Makes the two rate buttons exclude each other. The price type buttons further down have a
    // parent of their own and so form a separate choice.
    auto* mwstGruppe = new QButtonGroup(tab);
    MwSt1 = mit(new QLineEdit(tab), "cxCurrencyEdit_MwSt1");
    MwSt1Standard = mit(new QRadioButton(QStringLiteral("als Standard verwenden"), tab), "cxRadioButtonMwSt1");
    beschriftet(QStringLiteral("MwSt.-Satz 1:"), MwSt1);
    // The increment happens after the button is placed, so label, rate and button share one row.
    g->addWidget(MwSt1Standard, zeile++, 2);
    MwSt2 = mit(new QLineEdit(tab), "cxCurrencyEdit_MwSt2");
    MwSt2Standard = mit(new QRadioButton(QStringLiteral("als Standard verwenden"), tab), "cxRadioButtonMwSt2");
    beschriftet(QStringLiteral("MwSt.-Satz 2:"), MwSt2);
    g->addWidget(MwSt2Standard, zeile++, 2);
    mwstGruppe->addButton(MwSt1Standard);
    mwstGruppe->addButton(MwSt2Standard);

    auto* preisart = new QGroupBox(QStringLiteral("Preisart"), tab);
    auto* pl = new QHBoxLayout(preisart);
    Nettopreise = mit(new QRadioButton(QStringLiteral("Nettopreise"), preisart), "cxRadioButtonNettopreise");
    Bruttopreise = mit(new QRadioButton(QStringLiteral("Bruttopreise"), preisart), "cxRadioButtonBruttopreise");
    pl->addWidget(Nettopreise);
    pl->addWidget(Bruttopreise);
    g->addWidget(preisart, zeile++, 0, 1, 3);
    SchweizerRundung
        = mit(new QCheckBox(QStringLiteral("Schweizer Rundung aktivieren"), tab), "cxCheckBoxSchweizerRundung");
    g->addWidget(SchweizerRundung, zeile, 0, 1, 2);
    Nachkommastellen = mit(new QSpinBox(tab), "cxSpinEditNachkommastellen");
    // a negative entry turns into 2 without complaint
    Nachkommastellen->setRange(-99, 99);
    // The range has to admit negative numbers, otherwise the spin box would clamp them to its
    // minimum and this handler would never see one. setValue(2) raises the signal a second time,
    // now with 2, which fails the test and ends the chain. A negative value loaded by auslesen()
    // is turned into 2 in the same way.
    QObject::connect(Nachkommastellen, &QSpinBox::valueChanged, Nachkommastellen, [this](int v) {
        if (v < 0)
            Nachkommastellen->setValue(2);
    });
    // Starts at column 2 because the rounding check box fills columns 0 and 1 of this row.
    beschriftet(QStringLiteral("Nachkommastellen"), Nachkommastellen, 2);
    ++zeile;

    auto* mahn = new QGroupBox(QStringLiteral("Mahngebühren"), tab);
    auto* ml = new QGridLayout(mahn);
    // Two levels per row, three columns each for label, fee and currency. For i = 3 that gives row
    // 1 and columns 3, 4 and 5, with the object name ending in 4.
    for (int i = 0; i < 4; ++i) {
        ml->addWidget(new QLabel(QStringLiteral("Mahnstufe %1:").arg(i + 1), mahn), i / 2, (i % 2) * 3);
        Mahngebuehr[size_t(i)] = new QLineEdit(mahn);
        Mahngebuehr[size_t(i)]->setObjectName(QStringLiteral("RzNumericEdit_Mahngebuehr%1").arg(i + 1));
        Mahngebuehr[size_t(i)]->setAlignment(Qt::AlignRight);
        ml->addWidget(Mahngebuehr[size_t(i)], i / 2, (i % 2) * 3 + 1);
        LabelMahngebuehr[size_t(i)] = new QLabel(mahn);
        LabelMahngebuehr[size_t(i)]->setObjectName(QStringLiteral("LabelMahngebuehr%1").arg(i + 1));
        LabelMahngebuehr[size_t(i)]->setMinimumWidth(40);
        ml->addWidget(LabelMahngebuehr[size_t(i)], i / 2, (i % 2) * 3 + 2);
    }
    g->addWidget(mahn, zeile++, 0, 1, 3);
    g->setRowStretch(zeile, 1);
    g->setColumnStretch(1, 1);
    // the labels behind the fees follow the currency code as it is typed
    QObject::connect(Waehrungskuerzel, &QLineEdit::textChanged, tab, [this](const QString& t) {
        for (QLabel* l : LabelMahngebuehr)
            l->setText(t);
    });
    seiteHinzufuegen(SeiteGrund, tab, QStringLiteral("Grundeinstellungen"));
}

void TEinstellungenGruppe::kalenderAufbauen()
{
    auto* tab = mit(new QWidget(Tabs), "RzGroupEinstellungen_Kalender");
    auto* v = new QVBoxLayout(tab);
    auto* farben = new QGroupBox(QStringLiteral(" Farben der Kalendereinträge "), tab);
    auto* fl = new QGridLayout(farben);
    // Three colours per row, two columns each: i = 4 lands in row 1 with its caption in column 2
    // and its button in column 3.
    for (int i = 0; i < 6; ++i) {
        fl->addWidget(new QLabel(QString::fromUtf8(kFarben[size_t(i)].text), farben), i / 3, (i % 3) * 2);
        auto* b = new QPushButton(farben);
        b->setObjectName(QString::fromLatin1(kFarben[size_t(i)].control));
        b->setFixedSize(60, 22);
        fl->addWidget(b, i / 3, (i % 3) * 2 + 1);
        FarbFelder[size_t(i)] = b;
        // i is captured by value, so each button keeps its own index. The colour changes only if
        // the dialog reports a choice; a cancelled dialog leaves both farben_ and the changed flag
        // alone.
        QObject::connect(b, &QPushButton::clicked, b, [this, i] {
            QColor c;
            if (ui::colorBox(ui::toQColor(farben_[size_t(i)]), c, seite_->window()))
                FarbeSetzen(i, ui::fromQColor(c));
        });
    }
    v->addWidget(farben);
    auto* texte = new QGroupBox(QStringLiteral(" Beschriftungen für Kalendereinträge "), tab);
    auto* tl = new QGridLayout(texte);
    // Fills two blocks of five rows. For i = 7 the field sits in row 2, columns 2 and 3, is
    // labelled "8:" and has an object name ending in "08", as the number is padded to two digits.
    for (int i = 0; i < 10; ++i) {
        auto* e = new QLineEdit(texte);
        e->setObjectName(QStringLiteral("cxTextEditKalenderbeschriftung%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        tl->addWidget(new QLabel(QStringLiteral("%1:").arg(i + 1), texte), i % 5, (i / 5) * 2);
        tl->addWidget(e, i % 5, (i / 5) * 2 + 1);
        Beschriftungen[size_t(i)] = e;
    }
    v->addWidget(texte);
    v->addStretch(1);
    seiteHinzufuegen(SeiteKalender, tab, QStringLiteral("Kalender"));
}

std::function<int()>& EinstellungenKundenSuche()
{
    // Slot for a customer search supplied from elsewhere. The static lives inside the function, so
    // it is constructed on first use and can be filled during the start-up of another module. The
    // search returns the chosen customer's id; a value of 0 or less counts as no choice.
    static std::function<int()> f;
    return f;
}
VELMARO_PLATZ_VERZEICHNEN(EinstellungenKundenSuche, bool(EinstellungenKundenSuche()))

std::function<int(int&)>& EinstellungenBankverbindungen()
{
    // Slot for the bank account editor. A result above 0 makes the caller reload its list; through
    // the reference the editor can name the account to be selected afterwards.
    static std::function<int(int&)> f;
    return f;
}
VELMARO_PLATZ_VERZEICHNEN(EinstellungenBankverbindungen, bool(EinstellungenBankverbindungen()))

void TEinstellungenGruppe::bankverbindungenBearbeiten()
{
    // Leaves the box untouched if no editor is registered or if the editor returns 0 or less.
    auto& editor = EinstellungenBankverbindungen();
    if (!editor)
        return;
    int konto = 0;
    if (editor(konto) <= 0)
        return;
    fb::Query* q = dm_.IBOQueryBANKACCOUNTS.get();
    // Taken before the list is rebuilt, because listeFuellen() clears the box and the old
    // selection with it.
    const int vorher = ESRBankverbindungen->currentIndex() >= 0 ? ESRBankverbindungen->currentData().toInt() : -1;
    if (q) {
        // Closing and reopening runs the query again, so that accounts added or changed in the
        // editor appear in the list.
        q->close();
        q->open();
    }
    listeFuellen(ESRBankverbindungen, q);
    // An account named by the editor wins, otherwise the earlier one is restored. If it was 3 and
    // the editor sets konto to 5, entry 5 is selected; if konto stays 0, entry 3 is looked up
    // again. An account that no longer exists leaves the box without a selection.
    ESRBankverbindungen->setCurrentIndex(ESRBankverbindungen->findData(konto > 0 ? konto : vorher));
    ESRBankverbindungen->setEnabled(ESRBankverbindungen->count() > 1);
}

void TEinstellungenGruppe::netzwerkAufbauen()
{
    auto* tab = mit(new QWidget(Tabs), "RzGroupEinstellungen_Netzwerk");
    auto* v = new QVBoxLayout(tab);
    auto* box = new QGroupBox(QStringLiteral(" Anzahl Datensätze in Tabellen "), tab);
    auto* g = new QGridLayout(box);
    OptimierungAktiv = new QRadioButton(QStringLiteral("Optimierung aktiv"), box);
    OptimierungAus = new QRadioButton(QStringLiteral("keine Optimierung - direkt alle Datensätze holen"), box);
    auto* label = new QLabel(QStringLiteral("Anzahl Datensätze:"), box);
    AnzahlDatensaetze = mit(new QSpinBox(box), "RzSpinEdit_AnzahlDatensaetze");
    AnzahlDatensaetze->setRange(0, 9999999);
    g->addWidget(OptimierungAktiv, 0, 0, 1, 2);
    g->addWidget(label, 1, 0);
    g->addWidget(AnzahlDatensaetze, 1, 1);
    g->addWidget(OptimierungAus, 2, 0, 1, 2);
    g->setColumnStretch(2, 1);
    v->addWidget(box);
    Events = mit(new QCheckBox(QStringLiteral("automatische Aktualisierung aktivieren"), tab), "RzCheckBox_Events");
    v->addWidget(Events);
    v->addStretch(1);
    // Couples the count field to the optimisation button. The hint needs an actual click and a
    // visible page, so filling the controls from stored values does not bring it up.
    const auto freigeben = [this, label](bool meldung) {
        const bool an = OptimierungAktiv->isChecked();
        label->setEnabled(an);
        AnzahlDatensaetze->setEnabled(an);
        if (an && meldung && seite_->isVisible())
            HinweisAnzeigen(QStringLiteral("Bei aktiver Optimierung wird der Summenbereich einiger Ansichten erst "
                                           "sichtbar,\r\nwenn alle Datensätze in der Ansicht angezeigt werden!"));
    };
    // clicked comes from the user alone, toggled also from setChecked() in auslesen(). That is why
    // only this connection asks for the hint, while the toggled connection just keeps the enabled
    // state in step.
    QObject::connect(OptimierungAktiv, &QRadioButton::clicked, tab, [freigeben] { freigeben(true); });
    QObject::connect(OptimierungAus, &QRadioButton::clicked, tab, [freigeben] { freigeben(false); });
    QObject::connect(OptimierungAktiv, &QRadioButton::toggled, tab, [freigeben] { freigeben(false); });
    seiteHinzufuegen(SeiteNetzwerk, tab, QStringLiteral("Netzwerk-Einstellungen"));
}

// The one place that sets VorgabeKundeId, check box and address text together. An id counts only
// if a non-blank address can be formatted for it; in all other cases the id becomes 0, the box is
// unticked and the text reads " - ohne - ".
void TEinstellungenGruppe::vorgabeKundeZeigen(int id)
{
    QString anschrift;
    if (id > 0)
        uFormKunden::AnschriftFormatieren(id, 0, QString(), 0, 0, dm_.Transaktion, anschrift);
    VorgabeKundeId = id > 0 && !anschrift.trimmed().isEmpty() ? id : 0;
    // Without the blocker, setChecked() would raise toggled, and its handler would open the
    // customer search again, even while the settings are being loaded.
    const QSignalBlocker still(VorgabeKunde);
    VorgabeKunde->setChecked(VorgabeKundeId > 0);
    VorgabeKundeAnschrift->setText(VorgabeKundeId > 0 ? anschrift.trimmed() : QStringLiteral(" - ohne - "));
}

void TEinstellungenGruppe::esrAufbauen()
{
    auto* tab = mit(new QWidget(Tabs), "RzGroupEinstellungen_ESR");
    auto* g = new QGridLayout(tab);
    ESRAktiv = mit(new QCheckBox(QStringLiteral("ESR-Verfahren aktiv"), tab), "cxCheckBoxESRAktiv");
    g->addWidget(ESRAktiv, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("ESR-Kundennummer:"), tab), 1, 0);
    ESRKundennummer = mit(new QLineEdit(tab), "cxTextEditESRKundennummer");
    g->addWidget(ESRKundennummer, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("ESR-Verfahren:"), tab), 2, 0);
    ESRVerfahren = mit(new QComboBox(tab), "cxImageComboBoxESRVerfahren");
    // The item data, not the caption, is what gets stored as option 110 and looked up again when
    // loading.
    ESRVerfahren->addItem(QStringLiteral("ESR CHF"), QStringLiteral("01"));
    ESRVerfahren->addItem(QStringLiteral("ESR EURO"), QStringLiteral("21"));
    g->addWidget(ESRVerfahren, 2, 1);
    auto* absender = new QGroupBox(QStringLiteral(" ESR-Absender "), tab);
    auto* al = new QGridLayout(absender);
    for (int i = 0; i < 4; ++i) {
        al->addWidget(new QLabel(QStringLiteral("Zeile %1:").arg(i + 1), absender), i, 0);
        ESRAbsender[size_t(i)] = new QLineEdit(absender);
        ESRAbsender[size_t(i)]->setObjectName(QStringLiteral("cxTextEdit_ESRAbsender_Z%1").arg(i + 1));
        al->addWidget(ESRAbsender[size_t(i)], i, 1);
    }
    g->addWidget(absender, 3, 0, 1, 2);
    auto* bank = new QGroupBox(QStringLiteral(" Bank (wenn nicht Postfinanz) "), tab);
    auto* bl = new QGridLayout(bank);
    BESRBankindex = mit(new QLineEdit(bank), "cxTextEditBESRBankindex");
    BESRBankname1 = mit(new QLineEdit(bank), "cxTextEditBESRBankname1");
    BESRBankname2 = mit(new QLineEdit(bank), "cxTextEditBESRBankname2");
    bl->addWidget(new QLabel(QStringLiteral("Bankindex:"), bank), 0, 0);
    bl->addWidget(BESRBankindex, 0, 1);
    bl->addWidget(new QLabel(QStringLiteral("Bankname:"), bank), 1, 0);
    bl->addWidget(BESRBankname1, 1, 1);
    bl->addWidget(new QLabel(QStringLiteral("PLZ u. Ort:"), bank), 2, 0);
    bl->addWidget(BESRBankname2, 2, 1);
    g->addWidget(bank, 4, 0, 1, 2);
    auto* konto = new QGroupBox(QStringLiteral(" ESR-Bankverbindung "), tab);
    auto* kl = new QHBoxLayout(konto);
    ESRBankverbindungen = mit(new QComboBox(konto), "cxLookupComboBox_ESRBankverbindungen");
    kl->addWidget(ESRBankverbindungen, 1);
    ButtonBankverbindungen = new QPushButton(QStringLiteral("&Bankverbindungen..."), konto);
    // Evaluated once while the page is built, so the editor must be registered before this object
    // is created for the button to show.
    ButtonBankverbindungen->setVisible(bool(EinstellungenBankverbindungen()));
    kl->addWidget(ButtonBankverbindungen);
    QObject::connect(ButtonBankverbindungen, &QPushButton::clicked, konto, [this] { bankverbindungenBearbeiten(); });
    g->addWidget(konto, 5, 0, 1, 2);
    auto* pfad = new QGroupBox(QStringLiteral(" Pfad der zu importierenden ESR-Zahlungsdateien "), tab);
    auto* pl = new QHBoxLayout(pfad);
    pl->addWidget(new QLabel(QStringLiteral("Importpfad:"), pfad));
    ESRImportpfad = mit(new QLineEdit(pfad), "cxTextEdit_ESRImportpfad");
    pl->addWidget(ESRImportpfad, 1);
    auto* waehlen = new QPushButton(QStringLiteral("..."), pfad);
    waehlen->setFixedWidth(30);
    pl->addWidget(waehlen);
    QObject::connect(waehlen, &QPushButton::clicked, waehlen, [this] {
        // The dialog starts in the folder currently typed. An empty result leaves the field as it
        // was, so cancelling does not wipe the path.
        const QString ordner = ui::folderName(
            { .caption = QStringLiteral("Wählen Sie den Ordner, aus dem die Dateien importiert werden "
                                        "sollen.\n\rAchten Sie auf identische Einstellungen im Netzwerkbetrieb."),
                .folder = ESRImportpfad->text(),
                .parent = seite_->window() });
        if (!ordner.isEmpty())
            ESRImportpfad->setText(ordner);
    });
    g->addWidget(pfad, 6, 0, 1, 2);
    g->setRowStretch(7, 1);
    g->setColumnStretch(1, 1);
    seiteHinzufuegen(SeiteESR, tab, QStringLiteral("ESR Einstellungen"));
}

void TEinstellungenGruppe::sonstigesAufbauen()
{
    auto* tab = mit(new QWidget(Tabs), "RzGroupEinstellungen_Sonstiges");
    auto* v = new QVBoxLayout(tab);
    auto* vorgabe = new QGroupBox(QStringLiteral(" Vorgabewert Rechnung "), tab);
    GruppeVorgabe = vorgabe;
    auto* vl = new QVBoxLayout(vorgabe);
    VorgabeKunde = new QCheckBox(QStringLiteral("Bei Erstellung einer neuen Rechnung soll automatisch folgender Kunde "
                                                "eingetragen werden:"),
        vorgabe);
    VorgabeKundeAnschrift = new QLabel(QStringLiteral(" - ohne - "), vorgabe);
    vl->addWidget(VorgabeKunde);
    vl->addWidget(VorgabeKundeAnschrift);
    v->addWidget(vorgabe);
    // Ticking the box starts the customer search and unticking passes 0. If no search is
    // registered, -1000 is passed, which like any id of 0 or less makes vorgabeKundeZeigen() take
    // the tick away again.
    QObject::connect(VorgabeKunde, &QCheckBox::toggled, tab, [this](bool an) {
        int id = 0;
        if (an) {
            auto& suche = EinstellungenKundenSuche();
            id = suche ? suche() : -1000;
        }
        vorgabeKundeZeigen(id);
    });
    auto* sms = new QGroupBox(QStringLiteral(" SMS-Versand "), tab);
    GruppeSMS = sms;
    auto* g = new QGridLayout(sms);
    SMSAnbieter = new QComboBox(sms);
    // The first entry carries an empty string as its data; that string is what is stored when no
    // provider is chosen.
    SMSAnbieter->addItem(QStringLiteral("(keiner)"), QString());
    // Name and data are the same text, so the stored provider name can be found again with
    // findData().
    for (const char* name : { TSMSVersand::AnbieterAName, TSMSVersand::AnbieterBName })
        SMSAnbieter->addItem(QString::fromUtf8(name), QString::fromUtf8(name));
    SMSBenutzer = new QLineEdit(sms);
    SMSPasswort = new QLineEdit(sms);
    SMSPasswort->setEchoMode(QLineEdit::Password);
    SMSPasswortGespeichert = new QLabel(sms);
    SMSAbsender = new QLineEdit(sms);
    g->addWidget(new QLabel(QStringLiteral("Anbieter:"), sms), 0, 0);
    g->addWidget(SMSAnbieter, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Benutzer-ID:"), sms), 1, 0);
    g->addWidget(SMSBenutzer, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Passwort:"), sms), 2, 0);
    g->addWidget(SMSPasswort, 2, 1);
    g->addWidget(SMSPasswortGespeichert, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Absender:"), sms), 3, 0);
    g->addWidget(SMSAbsender, 3, 1);
    g->setColumnStretch(1, 1);
    v->addWidget(sms);
    v->addStretch(1);
    seiteHinzufuegen(SeiteSonstiges, tab, QStringLiteral("Sonstiges"));
}

// Entry point for a colour change by the user. It raises the flag that makes kalenderSpeichern()
// write colours; auslesen() sets farben_ directly so that loading does not count as a change.
void TEinstellungenGruppe::FarbeSetzen(int index, int colorref)
{
    farben_[size_t(index)] = colorref;
    farbeZeigen(FarbFelder[size_t(index)], colorref);
    farbeGeaendert_ = true;
}

// Needs Global with its parameter objects in place, as they are used without a test. The sections
// are guarded separately: an exception in the basic settings ends the loading with false, whereas
// one in the calendar, ESR, network or other settings shows its message and the next section is
// still loaded.
bool TEinstellungenGruppe::auslesen()
{
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    try {
        // The lists must be filled before an entry is selected, since refilling them would discard
        // the selection.
        listeFuellen(StdEinheit, dm_.IBOQuerySUP_ARTICLES_UNITS.get());
        listeFuellen(StdZahlungsart, dm_.IBOQuerySUP_PAYCONDITIONS.get());
        listeFuellen(StdLieferbedingung, dm_.IBOQuerySUP_DELCONDITIONS.get());
        Laenderkuerzel->setText(Global->Kunde->Country);
        Waehrungskuerzel->setText(p.Waehrung);
        // Reverses the way grundSpeichern() builds the format: "#,##0.00 CHF" starts with '#' and
        // means the currency stands behind the amount, while "CHF #,##0.00" means it stands in
        // front.
        Preisformat->setCurrentIndex(p.Preisformat.startsWith(QLatin1Char('#')) ? 0 : 1);
        auswaehlen(StdEinheit, p.StandardEinheit);
        auswaehlen(StdZahlungsart, p.StandardZahlungsArt);
        StdLieferzeit->setText(QString::number(p.StandardLieferzeitInTagen));
        auswaehlen(StdLieferbedingung, p.StandardLieferbedingung);
        MwSt1->setText(zahlText(p.MehrwertSteuerSatz1));
        MwSt2->setText(zahlText(p.MehrwertSteuerSatz2));
        (p.StandardMwStSatz == 2 ? MwSt2Standard : MwSt1Standard)->setChecked(true);
        (p.Preisart == 1 ? Bruttopreise : Nettopreise)->setChecked(true);
        SchweizerRundung->setChecked(p.SchweizerRundungVerwenden);
        Nachkommastellen->setValue(p.AnzahlNachkommastellen);
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Auslesen der Grundeinstellungen aufgetreten!"));
        return false;
    }
    const double mahn[4] = { p.KostenMahnstufe1, p.KostenMahnstufe2, p.KostenMahnstufe3, p.KostenMahnstufe4 };
    for (int i = 0; i < 4; ++i)
        Mahngebuehr[size_t(i)]->setText(zahlText(mahn[i], 2));
    try {
        const TKalender& k = *Global->Kalender;
        for (int i = 0; i < 6; ++i) {
            // Reads the TKalender field named in the table, so index i means the same colour here
            // as in kalenderSpeichern().
            farben_[size_t(i)] = k.*kFarben[size_t(i)].wert;
            farbeZeigen(FarbFelder[size_t(i)], farben_[size_t(i)]);
        }
        for (int i = 0; i < 10; ++i)
            Beschriftungen[size_t(i)]->setText(k.EintragBeschriftung[i]);
        // Shown and stored colours agree at this point, so a later save need not touch the
        // calendar rows.
        farbeGeaendert_ = false;
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Auslesen der Kalender-Einstellungen aufgetreten!"));
    }
    try {
        const TESREinstellungen& e = *Global->ESREinstellungen;
        ESRAktiv->setChecked(e.Aktiv);
        ESRKundennummer->setText(e.Konto);
        ESRVerfahren->setCurrentIndex(ESRVerfahren->findData(e.BelegArt));
        const QString zeilen[4] = { e.KontoNameZ1, e.KontoNameZ2, e.KontoNameZ3, e.KontoNameZ4 };
        for (int i = 0; i < 4; ++i)
            ESRAbsender[size_t(i)]->setText(zeilen[i]);
        // A bank index of 0 stands for "none" and is shown as an empty field; esrSpeichern() turns
        // the empty field back into 0.
        BESRBankindex->setText(e.BESRIndex > 0 ? QString::number(e.BESRIndex) : QString());
        BESRBankname1->setText(e.BESRName1);
        BESRBankname2->setText(e.BESRName2);
        ESRImportpfad->setText(e.Importpfad);
        listeFuellen(ESRBankverbindungen, dm_.IBOQueryBANKACCOUNTS.get());
        // A negative id means no account has been stored yet, so the first one is offered if the
        // list has entries. A stored id that is missing from the list gives no selection, which
        // esrPruefen() reports while ESR is active.
        ESRBankverbindungen->setCurrentIndex(e.BankAccountID < 0 ? (ESRBankverbindungen->count() > 0 ? 0 : -1)
                                                                 : ESRBankverbindungen->findData(e.BankAccountID));
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Auslesen der ESR-Einstellungen aufgetreten!"));
    }
    try {
        // A count above 0 means optimisation with that number of records; 0 means all records are
        // fetched at once.
        const int anzahl = GridModusDatensatzAnzahl;
        (anzahl > 0 ? OptimierungAktiv : OptimierungAus)->setChecked(true);
        AnzahlDatensaetze->setValue(std::max(0, anzahl));
        // Needed besides the signal: if OptimierungAktiv was unchecked and stays so, its toggled
        // signal does not fire and the count field would remain enabled.
        AnzahlDatensaetze->setEnabled(anzahl > 0);
        Events->setChecked(Global->Anwendungsparameter->VerwendeEvents);
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Auslesen der Netzwerk-Einstellungen aufgetreten!"));
    }
    try {
        QString kunde;
        DataModuleMain->ErmittleWert_String(dm_.Transaktion, QStringLiteral("OPTIONVALUE"),
            QStringLiteral("SYS_OPTIONS"), QStringLiteral("ID = :ID"), kunde, { { QStringLiteral("ID"), 600 } });
        // Blank or non-numeric text converts to 0, which shows " - ohne - ".
        vorgabeKundeZeigen(kunde.trimmed().toInt());
        const TSMSVersand& sms = *Global->SMSVersand;
        // A provider name that is not in the list gives -1, which is raised to 0 and so selects
        // "(keiner)".
        SMSAnbieter->setCurrentIndex(std::max(0, SMSAnbieter->findData(sms.Anbieter)));
        SMSBenutzer->setText(sms.Benutzer);
        // The stored password is not put into the field. An empty field has a meaning when saving,
        // so text left from an earlier load must not stay here.
        SMSPasswort->clear();
        QString versiegelt;
        DataModuleMain->ErmittleWert_String(dm_.Transaktion, QStringLiteral("OPTIONVALUE"),
            QStringLiteral("SYS_OPTIONS"), QStringLiteral("ID = :ID"), versiegelt, { { QStringLiteral("ID"), 702 } });
        // Tells the user that option 702 has content, without showing any of it.
        SMSPasswortGespeichert->setText(versiegelt.isEmpty() ? QString() : QStringLiteral("(gespeichert)"));
        SMSAbsender->setText(sms.Absender);
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Auslesen der sonstigen Einstellungen aufgetreten!"));
    }
    return true;
}

// Its result is always false, so a check can report and leave with a single return. Group and tab
// are switched first, so that the field is on the visible page when it gets the focus; feld may be
// null if no single field is to blame.
bool TEinstellungenGruppe::fehler(int tab, QWidget* feld, const QString& text)
{
    if (zeigen_)
        zeigen_();
    Tabs->setCurrentWidget(Seiten[size_t(tab)]);
    if (feld)
        feld->setFocus();
    MeldungAnzeigen(text);
    return false;
}

// Stops at the first problem, in the order of the controls on the basic page, then the calendar
// captions and last the ESR page. Nothing is written here.
bool TEinstellungenGruppe::pruefen()
{
    const auto leer = [](const QLineEdit* e) { return e->text().trimmed().isEmpty(); };
    const auto feld = [](const char* name) {
        return QStringLiteral("Das Feld \"%1\" darf nicht leer sein!").arg(QString::fromUtf8(name));
    };
    if (leer(Laenderkuerzel))
        return fehler(tabGrund, Laenderkuerzel, feld("Länderkürzel"));
    if (leer(Waehrungskuerzel))
        return fehler(tabGrund, Waehrungskuerzel, feld("Währungskürzel"));
    if (StdEinheit->currentIndex() < 0)
        return fehler(tabGrund, StdEinheit, feld("Standard-Einheit"));
    if (StdZahlungsart->currentIndex() < 0)
        return fehler(tabGrund, StdZahlungsart, feld("Standard-Zahlungsart"));
    if (leer(StdLieferzeit))
        return fehler(tabGrund, StdLieferzeit, feld("Standard-Lieferzeit in Tagen"));
    if (StdLieferbedingung->currentIndex() < 0)
        return fehler(tabGrund, StdLieferbedingung, feld("Standard-Lieferbedingung"));
    if (leer(MwSt1))
        return fehler(tabGrund, MwSt1, feld("MwSt.-Satz 1"));
    if (leer(MwSt2))
        return fehler(tabGrund, MwSt2, feld("MwSt.-Satz 2"));
    // numbers that could not be stored are refused here, before anything is written
    for (QLineEdit* e : { MwSt1, MwSt2, Mahngebuehr[0], Mahngebuehr[1], Mahngebuehr[2], Mahngebuehr[3] }) {
        // A reminder fee may be left blank and passes whether or not blank text converts, but
        // "abc" is refused. The two tax rates get no such exception; blank ones have already been
        // turned away above.
        bool ok = false;
        TAnwendungsparameter::SatzAusOption(e->text(), &ok);
        if (!ok && !(e != MwSt1 && e != MwSt2 && leer(e)))
            return fehler(tabGrund, e, QStringLiteral("Bitte geben Sie eine gültige Zahl ein!"));
    }
    for (QLineEdit* e : Beschriftungen)
        if (leer(e))
            return fehler(tabKalender, e,
                QStringLiteral("Felder für Beschriftungen der Kalendereinträge dürfen nicht leer sein!\r\n"
                               "Bitte überprüfen Sie Ihre Eingaben."));
    return esrPruefen();
}

// The ESR fields are checked only while the procedure is switched on; otherwise they may stay
// incomplete.
bool TEinstellungenGruppe::esrPruefen()
{
    if (!ESRAktiv->isChecked())
        return true;
    // every condition is evaluated; the last one that holds is shown
    QWidget* feld = nullptr;
    QString text;
    // Overwrites feld and text together, so focus and message belong to the same condition. With
    // an empty customer number, a bank index of "123" and both bank name fields filled in, the
    // first message is replaced by the one about the six digits.
    const auto falls = [&](bool bedingung, QWidget* w, const char* meldung) {
        if (bedingung) {
            feld = w;
            text = QString::fromUtf8(meldung);
        }
    };
    const auto leer = [](const QLineEdit* e) { return e->text().trimmed().isEmpty(); };
    falls(std::all_of(ESRAbsender.begin(), ESRAbsender.end(), leer), ESRAbsender[0],
        "Sie müssen den ESR-Absender eingeben!");
    falls(leer(ESRKundennummer), ESRKundennummer, "Sie müssen die ESR-Kundennummer eingeben!");
    falls(ESRBankverbindungen->currentIndex() < 0, ESRBankverbindungen, "Sie müssen die ESR-Bankverbindung angeben!");
    const QString index = BESRBankindex->text().trimmed();
    // The bank block is optional: its name and place are demanded only once an index has been
    // entered.
    if (!index.isEmpty()) {
        falls(index.size() != 6, BESRBankindex, "Bei angegebenem Bankindex muss dieser 6 Ziffern haben!");
        falls(leer(BESRBankname1), BESRBankname1, "Bei angegebenem Bankindex muss der Bankname angegeben werden!");
        falls(leer(BESRBankname2), BESRBankname2,
            "Bei angegebenem Bankindex müssen PLZ u. Ort der Bank angegeben werden!");
    }
    return text.isEmpty() ? true : fehler(tabESR, feld, text);
}

bool TEinstellungenGruppe::esrSpeichern()
{
    // the in-memory values follow when the settings are reloaded after OK
    bool gut = false;
    // Text that is empty or not a number leaves gut false, and option 121 then receives 0, the
    // value that auslesen() shows as an empty field.
    const int index = BESRBankindex->text().trimmed().toInt(&gut);
    // -1 marks "no account" and matches the negative id for which auslesen() offers the first
    // entry.
    const int konto = ESRBankverbindungen->currentIndex() >= 0 ? ESRBankverbindungen->currentData().toInt() : -1;
    const QString verfahren = ESRVerfahren->currentData().toString();
    // the options go into the working transaction so that "Abbrechen" undoes them
    const std::pair<int, QString> werte[] = {
        { 110, verfahren },
        { 111, ESRKundennummer->text().trimmed() },
        { 112, ESRAbsender[0]->text() },
        { 113, ESRAbsender[1]->text() },
        { 114, ESRAbsender[2]->text() },
        { 115, ESRAbsender[3]->text() },
        { 116, QString::number(konto) },
        { 117, ESRAktiv->isChecked() ? QStringLiteral("-1") : QStringLiteral("0") },
        { 121, QString::number(gut ? index : 0) },
        { 122, BESRBankname1->text() },
        { 123, BESRBankname2->text() },
    };
    // Ends at the first option that cannot be written; speichern() then reports the ESR page.
    for (const auto& [id, wert] : werte)
        if (!optionSchreiben(id, wert))
            return false;
    // The ini file is not part of the database transaction. Coming last, it stays untouched if one
    // of the options was rejected.
    if (!WriteINI(ProgrammEinstellungsDatei(), QStringLiteral("Database ") + QString::number(AktuelleDatenbankNummer),
            QStringLiteral("ESRImportPfad"), ESRImportpfad->text()))
        return false;
    return true;
}

bool TEinstellungenGruppe::netzwerkSpeichern()
{
    // "All records" is stored as 0, there being no separate switch in the file. An active
    // optimisation with a count of 0 is therefore stored in the same form as none.
    const int anzahl = OptimierungAktiv->isChecked() ? AnzahlDatensaetze->value() : 0;
    const QString ini = TPfade::EinstellungsDatei();
    const QString abschnitt = QStringLiteral("Database ") + QString::number(AktuelleDatenbankNummer);
    // The section carries the number of the current database, so each database keeps its own
    // values. If the first write fails, the second is not tried.
    if (!WriteINI(ini, abschnitt, QStringLiteral("OptimizeRecordCount"), QString::number(anzahl))
        || !WriteINI(ini, abschnitt, QStringLiteral("RefreshEvents"),
            Events->isChecked() ? QStringLiteral("1") : QStringLiteral("0")))
        return false;
    // The running program takes over the new values only after both entries have been written, so
    // a failed write leaves memory as it was.
    GridModusDatensatzAnzahl = anzahl;
    Global->Anwendungsparameter->VerwendeEvents = Events->isChecked();
    return true;
}

bool TEinstellungenGruppe::smsSpeichern()
{
    // an empty field keeps the stored password; a typed one is stored sealed
    const QString passwort = SMSPasswort->text();
    int kunde = 0;
    // The customer may have been removed since it was chosen, so the name is read again. With an
    // empty name 0 is stored, which means no default customer.
    if (VorgabeKunde->isChecked() && VorgabeKundeId > 0) {
        QString name;
        DataModuleMain->ErmittleWert_String(dm_.Transaktion, QStringLiteral("NAME1"), QStringLiteral("BAS_CUSTOMERS"),
            QStringLiteral("ID = :ID"), name, { { QStringLiteral("ID"), VorgabeKundeId } });
        kunde = name.isEmpty() ? 0 : VorgabeKundeId;
    }
    // The chain ends at the first failed write. For the password, an empty field counts as success
    // without touching option 702.
    return optionSchreiben(600, QString::number(kunde)) && optionSchreiben(700, SMSAnbieter->currentData().toString())
        && optionSchreiben(701, SMSBenutzer->text().trimmed())
        && (passwort.isEmpty() || optionSchreiben(702, PasswordVerschluesseln(passwort)))
        && optionSchreiben(703, SMSAbsender->text().trimmed());
}

// Every option of these pages is written through here. A registered OptionSchreiben service takes
// precedence over the data module; either way just a result of 1 counts as success.
bool TEinstellungenGruppe::optionSchreiben(int id, const QString& wert)
{
    if (auto& f = KonfigurationFirmendatenDienste().OptionSchreiben)
        return f(dm_.Transaktion, id, wert) == 1;
    return DataModuleMain->SchreibeOptionsWert(dm_.Transaktion, id, wert) == 1;
}

bool TEinstellungenGruppe::grundSpeichern()
{
    // p still holds the values from before the edit and is not changed here; the comparison of the
    // payment terms below depends on that.
    TAnwendungsparameter& p = *Global->Anwendungsparameter;
    const QString waehrung = Waehrungskuerzel->text().trimmed();
    const bool vorne = Preisformat->currentIndex() == 1;
    const int zahlungsart = gewaehlt(StdZahlungsart);
    // The currency code becomes part of the two number formats, with and without decimals. For
    // "CHF" placed in front, option 58 gets "CHF #,##0.00" and option 59 "CHF #,##0"; placed
    // behind, they are "#,##0.00 CHF" and "#,##0 CHF". Each write runs only if the ones before it
    // succeeded.
    bool ok = optionSchreiben(61, Laenderkuerzel->text().trimmed()) && optionSchreiben(54, waehrung)
        && optionSchreiben(58, vorne ? waehrung + QStringLiteral(" #,##0.00") : QStringLiteral("#,##0.00 ") + waehrung)
        && optionSchreiben(59, vorne ? waehrung + QStringLiteral(" #,##0") : QStringLiteral("#,##0 ") + waehrung)
        && optionSchreiben(52, QString::number(gewaehlt(StdEinheit)))
        && optionSchreiben(7, QString::number(zahlungsart));
    // If the default payment terms changed, customers that still have the old default are counted.
    // Without any, no question is asked. Declining leaves those customers as they are and the save
    // goes on; agreeing moves them to the new id within the same transaction, and a failure there
    // stops the remaining writes.
    if (ok && zahlungsart != p.StandardZahlungsArt) {
        const TParameterListe alt { { QStringLiteral("ALT"), p.StandardZahlungsArt } };
        const int kunden = DataModuleMain->ErmittleWert_Integer(dm_.Transaktion, QStringLiteral("count(*)"),
            QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("PAYCONDITIONS = :ALT"), alt);
        // asked in every edition: the customers' terms are not changed behind the user's back
        if (kunden > 0
            && FrageAnzeigen_JaNein(
                   QStringLiteral("Sie haben die Standard-Zahlungsart für Kunden geändert,\n\rallerdings ist derzeit "
                                  "der ursprüngliche Wert bei einigen Ihrer Kunden noch immer eingetragen.\n\r\n\r"
                                  "Soll die Zahlungsart bei diesen Kunden auf '%1' geändert werden?")
                       .arg(StdZahlungsart->currentText()))
                == 6)
            ok = DataModuleMain->SetzeWert(dm_.Transaktion, QStringLiteral("BAS_CUSTOMERS"),
                QStringLiteral("PAYCONDITIONS = :NEU"), QStringLiteral("PAYCONDITIONS = :ALT"),
                { { QStringLiteral("NEU"), zahlungsart }, { QStringLiteral("ALT"), p.StandardZahlungsArt } });
    }
    // Normalises a typed rate by parsing it and formatting it again, then stores a decimal comma
    // as '#': a formatted "7,7" becomes "7#7". gut is not examined, because pruefen() has refused
    // unparsable text before.
    const auto satz = [](const QLineEdit* e) {
        bool gut = false;
        const double v = TAnwendungsparameter::SatzAusOption(e->text(), &gut);
        return zahlText(v).replace(u',', u'#');
    };
    // Starting with ok keeps these options from being written after an earlier failure, including
    // a failed update of the customers.
    ok = ok && optionSchreiben(49, StdLieferzeit->text().trimmed())
        && optionSchreiben(6, QString::number(gewaehlt(StdLieferbedingung))) && optionSchreiben(55, satz(MwSt1))
        && optionSchreiben(56, satz(MwSt2))
        && optionSchreiben(57, MwSt2Standard->isChecked() ? QStringLiteral("VAT2") : QStringLiteral("VAT1"))
        && optionSchreiben(53, Bruttopreise->isChecked() ? QStringLiteral("1") : QStringLiteral("0"))
        && optionSchreiben(60, SchweizerRundung->isChecked() ? QStringLiteral("true") : QStringLiteral("false"))
        && optionSchreiben(62, QString::number(std::max(0, Nachkommastellen->value())));
    // The four fees use the consecutive ids 18 to 21, level 1 being 18. They are stored as typed
    // apart from outer blanks, so a blank fee is stored as empty text.
    for (int i = 0; ok && i < 4; ++i)
        ok = optionSchreiben(18 + i, Mahngebuehr[size_t(i)]->text().trimmed());
    return ok;
}

bool TEinstellungenGruppe::kalenderSpeichern()
{
    // Recolouring touches every existing calendar row of a kind, so it is skipped unless a colour
    // was set since the last load. One changed colour is enough to write all six options and
    // update the rows of all six kinds.
    if (farbeGeaendert_) {
        for (int i = 0; i < 6; ++i) {
            const TFarbFeld& f = kFarben[size_t(i)];
            if (!optionSchreiben(f.option, QString::number(farben_[size_t(i)]))
                || !DataModuleMain->SetzeWert(dm_.Transaktion, QStringLiteral("MOV_CALENDARITEMS"),
                    QStringLiteral("ITEMCOLOR = :FARBE"), QStringLiteral("ITEMKIND = :ITEMKIND"),
                    { { QStringLiteral("FARBE"), farben_[size_t(i)] }, { QStringLiteral("ITEMKIND"), f.art } }))
                return false;
        }
    }
    // The captions go to the ids 100 to 109 in field order and are written on every save, whether
    // changed or not.
    for (int i = 0; i < 10; ++i)
        if (!optionSchreiben(100 + i, Beschriftungen[size_t(i)]->text()))
            return false;
    return true;
}

bool TEinstellungenGruppe::speichern()
{
    // one settings page after the other; a page that fails or throws shows its tab with its
    // message, the later pages stay unsaved
    const struct
    {
        // Pointer to the save step, called on this object in the loop below. A further page needs
        // just one more row in the table.
        bool (TEinstellungenGruppe::*speichern)();
        int tab;
        // Completes the sentence "Fehler beim Speichern der %1", so it has to fit after "der"; it
        // is read as Latin-1 and is kept to plain ASCII.
        const char* teil;
    } teile[] = {
        { &TEinstellungenGruppe::grundSpeichern, tabGrund, "Grundeinstellungen" },
        { &TEinstellungenGruppe::netzwerkSpeichern, tabNetzwerk, "Netzwerk-Einstellungen" },
        { &TEinstellungenGruppe::kalenderSpeichern, tabKalender, "Kalender-Einstellungen" },
        { &TEinstellungenGruppe::esrSpeichern, tabESR, "ESR-Einstellungen" },
        { &TEinstellungenGruppe::smsSpeichern, tabSonstiges, "sonstigen Einstellungen" },
    };
    for (const auto& t : teile) {
        bool ok = false;
        try {
            // A step that returns false and one that throws are treated alike, so the user gets
            // the same message and no exception leaves this method.
            ok = (this->*t.speichern)();
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok)
            return fehler(t.tab, nullptr,
                QStringLiteral("Es ist ein Fehler beim Speichern der %1 aufgetreten!").arg(QLatin1String(t.teil)));
    }
    return true;
}

// Does nothing without the data module, since TEinstellungenGruppe takes it by reference; the
// number ranges are then not installed either. The form receives ownership of the new step through
// the unique_ptr.
void EinstellungsSchritteEinsetzen(TFO_KonfigurationFirmendaten01& form)
{
    if (!FO_KonfigurationFirmendatenDM)
        return;
    form.SchrittSetzen(kgEinstellungen, std::make_unique<TEinstellungenGruppe>(form, *FO_KonfigurationFirmendatenDM));
    NummernkreiseEinsetzen(form);
}
