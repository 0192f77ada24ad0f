/*
 * Completes an address from a local SQLite table of countries, postcodes and towns. OrtPLZSuche
 * decides which of the two values to look for, eintraegeLesen fetches the fitting rows, and
 * auswaehlen reduces them to one string, opening the dialog only when there are at least two. The
 * picker's grid is filled in the order of the entries, so its row number is also the index into
 * the vector that auswaehlen holds. Missing file, missing driver, failed query and cancelled
 * choice all end in an empty string.
 */
#include "velmaro/partners/uFormOrtPLZSuche.h"

#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QTableWidget>
#include <QUuid>

namespace {

// Reads the entries of the store for a country, filtered by postcode (exact) and town (in
// lower case, compared by Qt so that umlauts fold as well); empty filters match everything.
std::vector<TPLZEintrag> eintraegeLesen(const QString& land, const QString& plz, const QString& ort)
{
    std::vector<TPLZEintrag> ergebnis;
    const QString datei = PLZDatenbankDatei();
    if (!QFileInfo(datei).isFile() || !QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return ergebnis;
    // Qt keeps connections in a registry by name, and adding a name that already exists replaces
    // the earlier connection. A fresh UUID keeps each call apart from the others.
    const QString name = QStringLiteral("plz-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The database handle and the query live only in this inner block. Both must be gone
        // before removeDatabase below, because Qt warns about a connection still in use and its
        // queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(datei);
        // Opened read-only, a lookup can neither create nor change the store.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // The postcode condition and its bound value depend on the same test, so the
            // placeholders in the text and the values bound always match.
            QString sql = QStringLiteral("select COUNTRY, ZIPCODE, CITY from ZIPCODES where (COUNTRY = :COUNTRY)");
            if (!plz.isEmpty())
                sql += QStringLiteral(" and (ZIPCODE = :ZIPCODE)");
            sql += QStringLiteral(" order by ZIPCODE, CITY");
            q.prepare(sql);
            q.bindValue(QStringLiteral(":COUNTRY"), land);
            if (!plz.isEmpty())
                q.bindValue(QStringLiteral(":ZIPCODE"), plz);
            // The town is compared here and not in SQL, as a whole name: "KÖLN" finds "Köln", but
            // "Köln" does not find "Köln-Porz".
            const QString gesucht = ort.toLower();
            if (q.exec())
                while (q.next()) {
                    TPLZEintrag e { q.value(0).toString(), q.value(1).toString(), q.value(2).toString() };
                    if (gesucht.isEmpty() || e.Ort.toLower() == gesucht)
                        ergebnis.push_back(std::move(e));
                }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ergebnis;
}

// one entry: its value; several: the picker; none or nothing chosen: empty
QString auswaehlen(const std::vector<TPLZEintrag>& eintraege, bool ortGesucht)
{
    if (eintraege.empty())
        return QString();
    if (eintraege.size() == 1)
        return ortGesucht ? eintraege.front().Ort : eintraege.front().Plz;
    TFormOrtPLZSuche form(eintraege, ortGesucht);
    ui::execModal(form);
    // The form is a local object and still exists after the modal loop, so its current row can be
    // read here.
    const int zeile = form.AktuelleZeile();
    // Uebernommen is set only by the take-over action, so closing the picker in another way counts
    // as no choice. The test for a negative row also keeps -1 from becoming a huge index in the
    // size_t cast.
    if (!form.Uebernommen || zeile < 0)
        return QString();
    return ortGesucht ? eintraege[size_t(zeile)].Ort : eintraege[size_t(zeile)].Plz;
}

} // namespace

TFormOrtPLZSuche::TFormOrtPLZSuche(const std::vector<TPLZEintrag>& eintraege, bool ortGesucht, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormOrtPLZSuche"));
    setWindowTitle(ortGesucht ? QStringLiteral("Ort-Suche") : QStringLiteral("PLZ-Suche"));
    QWidget* client = clientArea();
    client->setMinimumSize(460, 300);
    LabelOrt = ui::make<QLabel>(client, QStringLiteral("LabelOrt"),
        QStringLiteral("Zu der von Ihnen eingegebenen Postleitzahl wurden folgende passende Einträge gefunden:"));
    LabelPlz = ui::make<QLabel>(client, QStringLiteral("LabelPlz"),
        QStringLiteral("Zu dem von Ihnen eingegebenen Ort wurden folgende passende Einträge gefunden:"));
    for (QLabel* l : { LabelOrt, LabelPlz }) {
        l->setGeometry(8, 8, 444, 32);
        l->setWordWrap(true);
    }
    // Both labels lie on the same rectangle, so exactly one may be visible. LabelOrt belongs to
    // the search for a town, where the user had entered a postcode.
    LabelOrt->setVisible(ortGesucht);
    LabelPlz->setVisible(!ortGesucht);
    Grid = ui::make<QTableWidget>(client, QStringLiteral("Grid"), int(eintraege.size()), 3);
    Grid->setGeometry(8, 44, 444, 196);
    Grid->setHorizontalHeaderLabels({ QStringLiteral("Land"), QStringLiteral("PLZ"), QStringLiteral("Ort") });
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->horizontalHeader()->setSectionsMovable(false);
    Grid->setColumnWidth(0, 60);
    Grid->setColumnWidth(1, 90);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // Row i must stay entry i, because auswaehlen indexes its vector with the current row. Sorting
    // in the grid would break this link.
    for (int i = 0; i < int(eintraege.size()); ++i) {
        const TPLZEintrag& e = eintraege[size_t(i)];
        Grid->setItem(i, 0, new QTableWidgetItem(e.Land));
        Grid->setItem(i, 1, new QTableWidgetItem(e.Plz));
        Grid->setItem(i, 2, new QTableWidgetItem(e.Ort));
    }
    // With the first row current from the start, F11 takes the first entry without a click.
    if (!eintraege.empty())
        Grid->setCurrentCell(0, 0);
    LabelHinweis = ui::make<QLabel>(client, QStringLiteral("LabelHinweis"),
        QStringLiteral("Wenn Sie einen dieser Einträge übernehmen möchten, können Sie ihn entweder anklicken und "
                       "dann auf \"Übernehmen\" klicken oder ihn in der Liste doppelt anklicken."));
    LabelHinweis->setGeometry(8, 246, 444, 46);
    LabelHinweis->setWordWrap(true);

    ActionUebernehmen = actions().add(
        QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"), QKeySequence(Qt::Key_F11), [this] {
            Uebernommen = true;
            setModalResult(mrOk);
        });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionUebernehmen->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // A double click goes through the action, so it sets Uebernommen just as the button and F11
    // do.
    connect(Grid, &QTableWidget::cellDoubleClicked, ActionUebernehmen, &QAction::trigger);
    EditorFussGestalten(*this);
    addFooterButton(ActionUebernehmen, QStringLiteral("BitBtnUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("BitBtnAbbrechen"));
}

int TFormOrtPLZSuche::AktuelleZeile() const
{
    return Grid->rowCount() > 0 ? Grid->currentRow() : -1;
}

QString PLZDatenbankDatei()
{
    return ProgrammOrdner() + QStringLiteral("zipcodes.sqlite");
}

void OrtPLZSuche(const QString& land, const QString& plz, const QString& ort, QString& ergebnis, int modus)
{
    // Without this test the filters would be empty and the search would offer every entry of the
    // country.
    if (plz.isEmpty() && ort.isEmpty())
        return;
    ui::WaitCursor sanduhr;
    if (!plz.isEmpty() && ort.isEmpty()) {
        ergebnis = auswaehlen(eintraegeLesen(land, plz, QString()), true);
        return;
    }
    if (plz.isEmpty()) {
        ergebnis = auswaehlen(eintraegeLesen(land, QString(), ort), false);
        return;
    }
    // both given: an existing pair keeps the value asked for, else the changed one decides
    if (!eintraegeLesen(land, plz, ort).empty()) {
        // The caller's own text comes back, not the spelling in the store: a typed "köln" that
        // matches "Köln" stays "köln".
        ergebnis = modus == 0 ? ort : plz;
        return;
    }
    // The pair does not exist, so the value that was not changed is ignored. With modus 0,
    // postcode 50667 and town "Bonn", the search uses 50667 alone and its town replaces "Bonn".
    if (modus == 0)
        ergebnis = auswaehlen(eintraegeLesen(land, plz, QString()), true);
    else
        ergebnis = auswaehlen(eintraegeLesen(land, QString(), ort), false);
}
