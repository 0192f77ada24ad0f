/*
 * Shared building blocks of the master-data editors: saving and stamping a row, deciding how a
 * dialog closes, deleting a row with its references, and the look of grids, footers and fields.
 * Saving and closing both run through the same retry after a lost connection. Save errors end in a
 * message and a false result, whereas the delete rethrows its error to the caller.
 */
#include "velmaro/partners/uStammdatenEditoren.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionViewItem>

// Only fills the fields; posting is left to the caller, so the row must already be in edit or
// insert state.
void AenderungsStempelSetzen(fb::Query& q)
{
    q.fieldByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
    q.fieldByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
    q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
}

bool ZeileSpeichern(fb::Query& q)
{
    // A row that is not being edited has nothing to store and counts as saved, so callers can go
    // on.
    if (q.state() != fb::DataSetState::Edit && q.state() != fb::DataSetState::Insert)
        return true;
    try {
        // after a lost connection is taken up again the row is being inserted or edited again
        return BeiVerbindungsverlustWiederholen([&] { return q.post(); });
    } catch (const TSpeichernAbgelehnt& e) {
        // This handler has to stand before the general one: TSpeichernAbgelehnt is itself a
        // std::exception, and its prepared message would otherwise be replaced by the plain error
        // box.
        ui::showMessage(e.Meldung);
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
    }
    return false;
}

bool FrageJaNein(const QString& caption, const QString& text)
{
    return ui::showMessage({ ui::Icon::Question, caption, text, ui::buttons(ui::Yes, ui::No) }) == ui::Yes;
}

void SchliessenEntscheiden(QWidget& form, bool perOk, bool& canClose, const std::function<bool(bool perOk)>& speichern,
    const std::function<void()>& verwerfen)
{
    // a lost connection to the server keeps the editor open with what was typed and asks
    // whether to connect again; where it is taken up again the save runs once more
    const auto sichern = [&](bool perOk) { return BeiVerbindungsverlustWiederholen([&] { return speichern(perOk); }); };
    // After OK no question is asked; the result of the save alone decides, and false keeps the
    // dialog open.
    if (perOk) {
        canClose = sichern(true);
        return;
    }
    switch (ui::closeChoice(form)) {
    case ui::CloseChoice::Save:
        canClose = sichern(false);
        break;
    // Discarding leaves canClose as the caller passed it in, so the caller must come with the
    // value that lets the dialog close.
    case ui::CloseChoice::Discard:
        verwerfen();
        break;
    case ui::CloseChoice::Stay:
        canClose = false;
        break;
    }
}

void FehlerZeigen(const QString& caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
}

void ZeileMitVerweisenLoeschen(
    fb::Transaction* transaktion, const QString& tabelle, int id, const QStringList& ruecksetzungen)
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Transaction eigene(c);
    eigene.setIsolation(fb::Isolation::ReadCommitted);
    eigene.setLockWait(false);
    // Everything below works on t. When the caller brings a transaction, eigene is still
    // constructed but runs no statement.
    fb::Transaction& t = transaktion ? *transaktion : eigene;
    auto ausfuehren = [&](const QString& sql) {
        fb::Statement s(c, &t);
        s.setSql(sql);
        // A reset may use either parameter, both or neither, so each is bound only where the
        // statement has it. For id 42, ID gets the integer 42 and IDTEXT the text "42".
        if (s.hasParam(QStringLiteral("ID")))
            s.paramByName(QStringLiteral("ID")).setInteger(id);
        if (s.hasParam(QStringLiteral("IDTEXT")))
            s.paramByName(QStringLiteral("IDTEXT")).setString(QString::number(id));
        s.execute();
    };
    // Inside the caller's transaction a savepoint limits the undo to this delete and its resets;
    // what the caller changed earlier survives a failure.
    if (transaktion)
        t.savepoint(QStringLiteral("ZEILE_LOESCHEN"));
    try {
        // the table name comes from the editor's fixed description, never from input
        ausfuehren(QStringLiteral("delete from ") + tabelle + QStringLiteral(" where ID = :ID"));
        for (const QString& sql : ruecksetzungen)
            ausfuehren(sql);
        if (transaktion)
            t.releaseSavepoint(QStringLiteral("ZEILE_LOESCHEN"));
        else
            t.commit();
    } catch (...) {
        // An error while undoing is swallowed so that it cannot take the place of the one that
        // caused it.
        try {
            if (transaktion)
                t.rollbackTo(QStringLiteral("ZEILE_LOESCHEN"));
            else if (t.started())
                t.rollback();
        } catch (...) {
            // the server undoes an unfinished transaction when the attachment ends
        }
        // Passes on the original error, not one from the undo above, so the caller learns why the
        // delete failed.
        throw;
    }
}

void EditorBezeichnungsliste(ui::GridView& view, int breite)
{
    ui::GridColumn name;
    name.field = QStringLiteral("LABEL");
    name.caption = QStringLiteral("Bezeichnung");
    name.width = breite;
    view.setColumns({ name });
    EditorRasterGestalten(view);
}

// The type is tested first, because the cast to QKeyEvent is valid only for key events. Modifiers
// are not looked at, so Shift+Delete counts as well.
bool EditorLoeschTaste(QEvent* e)
{
    return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete;
}

void EditorRasterGestalten(ui::GridView& view)
{
    // Row 0 gets the lighter colour, row 1 the darker, and so on by even and odd. Both palette
    // roles get the same colour, so it does not matter which of them the style paints with.
    view.onCellStyle = [](int zeile, QStyleOptionViewItem& o) {
        const QColor farbe = zeile % 2 == 0 ? QColor(247, 247, 239) : QColor(239, 239, 231);
        o.backgroundBrush = farbe;
        o.palette.setColor(QPalette::Base, farbe);
        o.palette.setColor(QPalette::AlternateBase, farbe);
        // the row panel is filled with the alternate colour when the row asks for it
        o.features |= QStyleOptionViewItem::Alternate;
    };
    // Qt's own alternation is off because the callback already chooses the colour of each row.
    view.setAlternatingRowColors(false);
}

void EditorFussGestalten(ui::DialogBase& form)
{
    // The footer parts are looked up by object name, so renaming those widgets would make the
    // search miss them. They are created only when the gradient panel is not found.
    auto* hintergrund = form.footer()->findChild<ui::GradientPanel*>(QStringLiteral("RzBackgroundFrameFooter"));
    auto* bild = form.footer()->findChild<QLabel*>(QStringLiteral("ImageFooter"));
    if (!hintergrund) {
        FussBereichAnlegen(form, hintergrund, bild);
    }
    try {
        FussBereichGestalten(hintergrund, bild);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
}

QLabel* PartnerFormBeschriftung(QWidget* parent, const QString& text, QRect g)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(g);
    return l;
}

// With a null spalte the edit stays unbound and ds is not used; the caller then has to fill and
// read it itself.
QLineEdit* PartnerFormFeld(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g)
{
    auto* e = ui::make<QLineEdit>(parent, name);
    e->setGeometry(g);
    if (spalte)
        ui::bind(e, ds, QString::fromLatin1(spalte));
    return e;
}
