/*
 * Finds a bank from a city, a name or the start of a code, and checks account numbers. OrtBLZSuche
 * loads the directory and chooses searches by which inputs are filled; waehlen then takes a single
 * hit directly or shows the hits in a modal TFormBLZSuche. The form displays them through
 * TBankListe, whose filter its input fields replace, and hands the chosen row back through
 * Aktuell. PruefeBankverbindung stands apart from this and asks the ktoblzcheck library.
 */
#include "velmaro/banking/bankcodes/uFormBLZSuche.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include <ktoblzcheck.h>

#include <cmath>
#include <memory>

namespace bankcodes {

// The rows of the list window: every entry, of which a filter shows some
class TBankListe : public QAbstractTableModel
{
public:
    TBankListe(std::vector<TBankEintrag> eintraege, bool mitOrt, QObject* parent)
        : QAbstractTableModel(parent)
        , alle_(std::move(eintraege))
        , mitOrt_(mitOrt)
    {
        filtern({});
    }
    // Rebuilds the list of visible rows; an empty function shows every entry. The model reset
    // makes the view lose its current row, so TFormBLZSuche::filtern selects one again afterwards.
    void filtern(const std::function<bool(const TBankEintrag&)>& bedingung)
    {
        beginResetModel();
        sichtbar_.clear();
        for (int i = 0; i < int(alle_.size()); ++i)
            if (!bedingung || bedingung(alle_[size_t(i)]))
                sichtbar_.push_back(i);
        endResetModel();
    }
    // The row is a visible one, mapped through sichtbar_ to its entry; row -1, as from an invalid
    // index, gives nullptr. The pointer leads into alle_, which is not changed after construction,
    // so it outlives a new filter but not the model.
    const TBankEintrag* eintrag(int zeile) const
    {
        return zeile >= 0 && zeile < int(sichtbar_.size()) ? &alle_[size_t(sichtbar_[size_t(zeile)])] : nullptr;
    }
    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(sichtbar_.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : (mitOrt_ ? 3 : 2); }
    QVariant data(const QModelIndex& i, int rolle) const override
    {
        const TBankEintrag* e = eintrag(i.row());
        if (!e || rolle != Qt::DisplayRole)
            return {};
        // Without the city column everything moves up by one: view column 0 becomes case 1, the
        // bank code. headerData shifts in the same way, and both must stay in step.
        switch (i.column() + (mitOrt_ ? 0 : 1)) {
        case 0:
            return e->Ort;
        case 1:
            return QString::number(e->Bankleitzahl);
        default:
            return e->Bankname;
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int rolle) const override
    {
        if (o != Qt::Horizontal || rolle != Qt::DisplayRole)
            return {};
        static const char* const kSpalten[] = { "Stadt", "BLZ", "Bank" };
        return QString::fromLatin1(kSpalten[s + (mitOrt_ ? 0 : 1)]);
    }

private:
    std::vector<TBankEintrag> alle_;
    // Positions in alle_, in ascending order, so filtering keeps the order of the entries and
    // copies none.
    std::vector<int> sichtbar_;
    bool mitOrt_;
};

} // namespace bankcodes

namespace {

// The position carries the meaning: entry 0 is no restriction and entry n stands for group n - 1,
// which gruppe() relies on. A new or moved entry would shift the groups.
const char* const kGruppen[] = { "(alle)", "Landeszentralbanken (IG0)", "Post- und div. Geschäftsbanken (IG1)",
    "Div. Privat- und Geschäftsbanken (IG2)", "Div. Privat- und Geschäftsbanken (IG3)", "Commerzbank (IG 4)",
    "Sparkassen und Landesbanken (IG5)", "Genossenschaftsbanken (IG6)", "Deutsche Bank (IG7)", "Dresdner Bank (IG8)",
    "Genossenschaftsbanken (IG9)" };

const QString kOrtHinweis
    = QStringLiteral("Zu dem von Ihnen eingegebenen Ortsnamen wurden folgende passende Einträge gefunden:");
const QString kCodeHinweis
    = QStringLiteral("Zu dem von Ihnen eingegebenen BLZ wurden folgende passende Einträge gefunden:");

} // namespace

// `art` decides which parts are visible and whether the city column exists. All widgets are
// created in every case, because the handlers and filtern use them without asking for the kind of
// search.
TFormBLZSuche::TFormBLZSuche(Art art, std::vector<bankcodes::TBankEintrag> eintraege, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormBLZSuche"));
    setWindowTitle(art == Art::Bankleitzahl ? QStringLiteral("Bank-Suche") : QStringLiteral("BLZ-Suche"));
    liste_ = new bankcodes::TBankListe(std::move(eintraege), art != Art::Bankleitzahl, this);

    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    LabelHinweis = ui::make<QLabel>(client, QStringLiteral("LabelHinweis"),
        art == Art::Ort                ? kOrtHinweis
            : art == Art::Bankleitzahl ? kCodeHinweis
                                       : QString());
    LabelHinweis->setWordWrap(true);
    LabelHinweis->setVisible(art != Art::Frei);
    spalte->addWidget(LabelHinweis);

    GroupBoxSuchkriterien
        = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxSuchkriterien"), QStringLiteral("Suchkriterien"));
    auto* raster = new QGridLayout(GroupBoxSuchkriterien);
    EditStadt = ui::make<QLineEdit>(GroupBoxSuchkriterien, QStringLiteral("EditStadt"));
    EditBankname = ui::make<QLineEdit>(GroupBoxSuchkriterien, QStringLiteral("EditBankname"));
    EditBLZ = ui::make<QLineEdit>(GroupBoxSuchkriterien, QStringLiteral("EditBLZ"));
    EditBLZ->setMaxLength(8);
    // The pattern also accepts the empty text, so the field can be cleared again.
    EditBLZ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditBLZ));
    ComboBoxInstitutsgruppe = ui::make<QComboBox>(GroupBoxSuchkriterien, QStringLiteral("ComboBoxInstitutsgruppe"));
    for (const char* g : kGruppen)
        ComboBoxInstitutsgruppe->addItem(QString::fromUtf8(g));
    raster->addWidget(new QLabel(QStringLiteral("Stadt:"), GroupBoxSuchkriterien), 0, 0);
    raster->addWidget(EditStadt, 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("Bankname:"), GroupBoxSuchkriterien), 0, 2);
    raster->addWidget(EditBankname, 0, 3);
    raster->addWidget(new QLabel(QStringLiteral("BLZ:"), GroupBoxSuchkriterien), 1, 0);
    raster->addWidget(EditBLZ, 1, 1);
    raster->addWidget(new QLabel(QStringLiteral("Institutsgruppe:"), GroupBoxSuchkriterien), 1, 2);
    raster->addWidget(ComboBoxInstitutsgruppe, 1, 3);
    raster->setColumnStretch(1, 1);
    raster->setColumnStretch(3, 2);
    GroupBoxSuchkriterien->setVisible(art == Art::Frei);
    spalte->addWidget(GroupBoxSuchkriterien);

    GridBLZ = ui::make<QTableView>(client, QStringLiteral("GridBLZ"));
    GridBLZ->setModel(liste_);
    GridBLZ->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridBLZ->setSelectionMode(QAbstractItemView::SingleSelection);
    GridBLZ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridBLZ->verticalHeader()->hide();
    GridBLZ->verticalHeader()->setDefaultSectionSize(20);
    GridBLZ->horizontalHeader()->setStretchLastSection(true);
    // Column 0 is the city only when that column is shown; the bank code is in column 1 then,
    // otherwise in column 0.
    if (art != Art::Bankleitzahl)
        GridBLZ->setColumnWidth(0, 160);
    GridBLZ->setColumnWidth(art != Art::Bankleitzahl ? 1 : 0, 80);
    spalte->addWidget(GridBLZ, 1);
    LabelUebernehmen = ui::make<QLabel>(client, QStringLiteral("LabelUebernehmen"),
        QStringLiteral("Klicken Sie einen Eintrag an und wählen Sie \"Übernehmen\" oder doppelklicken Sie den "
                       "gewünschten Eintrag, um ihn zu übernehmen."));
    LabelUebernehmen->setWordWrap(true);
    spalte->addWidget(LabelUebernehmen);
    resize(620, art == Art::Frei ? 560 : 420);

    // Has to exist before the first call of the form's filtern at the end of this constructor,
    // which enables or disables it.
    ActionUebernehmen = actions().add(QStringLiteral("ActionUebernehmen"), QStringLiteral("&Übernehmen"),
        QKeySequence(Qt::Key_F11), [this] { ActionUebernehmenExecute(); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionUebernehmen, QStringLiteral("ButtonUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // A double click does not go through the action, so its enabled state is checked here.
    connect(GridBLZ, &QTableView::doubleClicked, this, [this] {
        if (ActionUebernehmen->isEnabled())
            ActionUebernehmenExecute();
    });
    // the filter panel: each typed field replaces the filter, an emptied field keeps it
    auto gruppeUnd = [this](std::function<bool(const bankcodes::TBankEintrag&)> b) {
        // Read anew at each change of the text, so the group selected at that moment counts; -1
        // lets every group pass.
        const int g = gruppe();
        return [b, g](const bankcodes::TBankEintrag& e) { return (g < 0 || e.Gruppe == g) && b(e); };
    };
    connect(EditBLZ, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (leeren_ || t.isEmpty())
            return;
        // Compares digits from the left: "123" keeps 12345678. The group is left out on purpose of
        // this condition, as entering the field resets it to "(alle)".
        filtern([t](const bankcodes::TBankEintrag& e) { return QString::number(e.Bankleitzahl).startsWith(t); });
    });
    connect(EditBankname, &QLineEdit::textChanged, this, [this, gruppeUnd](const QString& t) {
        if (leeren_ || t.isEmpty())
            return;
        // The name must begin with the text here, whereas NameEnthaelt of the directory finds it
        // anywhere.
        filtern(
            gruppeUnd([t](const bankcodes::TBankEintrag& e) { return e.Bankname.startsWith(t, Qt::CaseInsensitive); }));
    });
    connect(EditStadt, &QLineEdit::textChanged, this, [this, gruppeUnd](const QString& t) {
        if (leeren_ || t.isEmpty())
            return;
        filtern(gruppeUnd([t](const bankcodes::TBankEintrag& e) { return e.Ort.startsWith(t, Qt::CaseInsensitive); }));
    });
    // names and cities are typed in upper case, as the directory holds them
    for (QLineEdit* e : { EditStadt, EditBankname })
        connect(e, &QLineEdit::textEdited, this, [e](const QString& t) {
            // setText emits textChanged but not textEdited, so this handler does not call itself.
            // It also moves the cursor to the end, hence the restored position, limited in case
            // the upper-case text is shorter.
            const QString gross = rtl::UpperGerman(t);
            if (gross != t) {
                const int pos = e->cursorPosition();
                e->setText(gross);
                e->setCursorPosition(std::min(pos, int(gross.size())));
            }
        });
    // `activated` comes only from a choice by the user, not from setCurrentIndex. The fields are
    // emptied because the group alone now makes the filter.
    connect(ComboBoxInstitutsgruppe, &QComboBox::activated, this, [this] {
        suchfelderLeeren();
        const int g = gruppe();
        if (g < 0)
            filtern({});
        else
            filtern([g](const bankcodes::TBankEintrag& e) { return e.Gruppe == g; });
    });
    // eventFilter needs this to see the focus enter one of the fields.
    for (QLineEdit* e : { EditStadt, EditBankname, EditBLZ })
        e->installEventFilter(this);
    // The model already shows all rows; this call selects the first one and sets the state of
    // ActionUebernehmen.
    filtern({});
}

TFormBLZSuche::~TFormBLZSuche() = default;

// The group digit, or a negative number for no restriction: index 0 gives -1, index 6 gives 5.
int TFormBLZSuche::gruppe() const
{
    return ComboBoxInstitutsgruppe->currentIndex() - 1;
}

void TFormBLZSuche::suchfelderLeeren()
{
    // clear() emits textChanged; the flag makes the handlers return at once, so the rows shown
    // stay as they are.
    leeren_ = true;
    EditStadt->clear();
    EditBankname->clear();
    EditBLZ->clear();
    leeren_ = false;
}

// Every change of the filter in the form goes through here, so that the selected row and the
// button follow the list. With no rows left, Aktuell returns nullptr and ActionUebernehmen is
// disabled.
void TFormBLZSuche::filtern(std::function<bool(const bankcodes::TBankEintrag&)> bedingung)
{
    liste_->filtern(bedingung);
    if (liste_->rowCount() > 0)
        GridBLZ->setCurrentIndex(liste_->index(0, 0));
    ActionUebernehmen->setEnabled(liste_->rowCount() > 0);
}

bool TFormBLZSuche::eventFilter(QObject* o, QEvent* e)
{
    // Entering a field starts a new search and empties all three. For city and name the rows and
    // the chosen group stay until something is typed. The event is still passed on to the base
    // class.
    if (e->type() == QEvent::FocusIn) {
        if (o == EditBLZ) {
            // the code search looks at every group
            suchfelderLeeren();
            // Does not emit `activated`, so the filter has to be lifted by the next call.
            ComboBoxInstitutsgruppe->setCurrentIndex(0);
            filtern({});
        } else if (o == EditStadt || o == EditBankname) {
            suchfelderLeeren();
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

// Null when no row is current. The entry belongs to the form's model, so its values must be copied
// before the form goes.
const bankcodes::TBankEintrag* TFormBLZSuche::Aktuell() const
{
    return liste_->eintrag(GridBLZ->currentIndex().row());
}

int TFormBLZSuche::Zeilen() const
{
    return liste_->rowCount();
}

void TFormBLZSuche::ActionUebernehmenExecute()
{
    if (!Aktuell())
        return;
    setModalResult(mrOk);
}

namespace uFormBLZSuche {

namespace {

// One step of the search: a single hit taken at once, more in the list window
unsigned char waehlen(std::vector<bankcodes::TBankEintrag> treffer, TFormBLZSuche::Art art, bool immerListe,
    int& bankleitzahl, QString& bankname)
{
    // Returns 1 with code and name filled, or 0 with both left as they were.
    if (treffer.empty())
        return 0;
    // A single hit needs no window unless the caller wants the list every time. In the free search
    // nothing was asked for, so a lone entry is not taken by itself and the result is 0.
    if (treffer.size() == 1 && !immerListe) {
        if (art == TFormBLZSuche::Art::Frei)
            return 0;
        bankleitzahl = treffer.front().Bankleitzahl;
        bankname = treffer.front().Bankname;
        return 1;
    }
    // The form takes over the hits; `treffer` must not be used after this.
    TFormBLZSuche form(art, std::move(treffer), ui::mainWindow());
    // OrtBLZSuche runs under a wait cursor; the user gets the normal one while the window is open,
    // and the wait cursor returns for the remaining work.
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    const int ergebnis = ui::execModal(form);
    ui::ScreenCursor::set(ui::ScreenCursor::Wait);
    const bankcodes::TBankEintrag* e = form.Aktuell();
    if (ergebnis != ui::DialogBase::mrOk || !e)
        return 0;
    bankleitzahl = e->Bankleitzahl;
    bankname = e->Bankname;
    return 1;
}

} // namespace

unsigned char OrtBLZSuche(
    const QString& ort, int& bankleitzahl, QString& bankname, bool immerListe, const QString& verzeichnis)
{
    ui::WaitCursor sanduhr;
    // The searches work on copies, and each later condition looks at what the earlier steps left
    // in `code`.
    int code = bankleitzahl;
    QString name = bankname;
    unsigned char ergebnis = 0;
    try {
        // Reads the whole directory on every call and throws when it is missing or unreadable; the
        // handler below shows that message and returns 0.
        const bankcodes::TBankleitzahlVerzeichnis v(verzeichnis);
        using Art = TFormBLZSuche::Art;
        // The city comes first. When it brings no choice, `code` stays unset and the name gets its
        // turn.
        if (code <= 0 && !ort.isEmpty())
            ergebnis = waehlen(v.OrtEnthaelt(ort), Art::Ort, immerListe, code, name);
        if (code <= 0 && !name.isEmpty())
            ergebnis = waehlen(v.NameEnthaelt(name), Art::Ort, immerListe, code, name);
        if (code > 0 && ort.isEmpty())
            ergebnis = waehlen(v.CodeBeginntMit(code), Art::Bankleitzahl, immerListe, code, name);
        // Only with no input at all is the full directory offered, with the filter panel.
        if (code <= 0 && ort.isEmpty() && name.isEmpty())
            ergebnis = waehlen(v.Alle(), Art::Frei, immerListe, code, name);
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return 0;
    }
    // a search ended without a choice leaves the caller's values as they were
    if (ergebnis > 0) {
        bankleitzahl = code;
        bankname = name;
    }
    return ergebnis;
}

} // namespace uFormBLZSuche

// Returns 0 for a valid account number, -4 for a wrong one and -1 when no verdict is possible.
signed char PruefeBankverbindung(int bankleitzahl, double kontonummer)
{
    // NaN compares false with everything and would slip through the range tests, hence isfinite.
    // Below 1e10 means at most ten digits, which a double holds exactly.
    if (bankleitzahl <= 0 || !std::isfinite(kontonummer) || kontonummer < 0 || kontonummer >= 1e10)
        return -1;
    // the bank data are read once, the first time an account is checked
    static const std::unique_ptr<AccountNumberCheck> pruefer = std::make_unique<AccountNumberCheck>();
    const std::string blz = std::to_string(bankleitzahl);
    // Format 'f' with 0 decimals writes plain digits; the default format would turn 1234567 into
    // "1.23457e+06".
    const std::string konto = QString::number(kontonummer, 'f', 0).toStdString();
    switch (pruefer->check(blz, konto)) {
    case AccountNumberCheck::OK:
        return 0;
    case AccountNumberCheck::ERROR:
        return -4;
    // Covers answers without a verdict, such as a bank the library does not know; the account is
    // then not reported as wrong.
    default:
        return -1;
    }
}
