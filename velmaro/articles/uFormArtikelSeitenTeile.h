/*
 * Stateless helpers that keep the form's pages uniform: column builders for the grids, builders
 * for labels and number fields, and converters between fields, widgets and QVariant. The
 * converters share one convention: a null field or an unreadable number becomes an invalid
 * QVariant, and an invalid or null value passed on to a combo box clears its selection. The
 * connection and the application name come from global objects, so the main data module must exist
 * before the connection is asked for.
 */
#pragma once
// What the pages of the article form share: the connection, field names, messages, grid
// columns and the small widgets of the pages. Only the form's own sources include it.
#include "platform/fb/Query.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/GridColumn.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uGlobal.h"

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QVariant>

namespace artikel_seiten {

inline constexpr int kBildBreite = 500;
inline constexpr int kBildHoehe = 400;
inline constexpr int kDispositionLager = 2;
inline constexpr int kDispositionStueckliste = 3;

inline fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

inline QString f(const char* name)
{
    return QString::fromLatin1(name);
}

// Insert counts as well as Edit, so a freshly appended row that was never posted is also seen as
// pending.
inline bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

inline QString anwendungsname()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang : QString();
}

inline void fehler(const QString& caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
}

inline ui::GridColumn spalte(const char* feld, const QString& titel, int breite, bool bearbeitbar = true)
{
    ui::GridColumn c = ui::gridColumn(QLatin1String(feld), titel, breite);
    c.readOnly = !bearbeitbar;
    return c;
}

// Editable like every column from spalte that leaves out its last argument; only format and
// alignment are added.
inline ui::GridColumn zahlSpalte(const char* feld, const QString& titel, int breite, const QString& format)
{
    ui::GridColumn c = spalte(feld, titel, breite);
    c.displayFormat = format;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// Carries the row's ID without ever showing it; the user can neither edit it nor make the column
// visible.
inline ui::GridColumn idSpalte()
{
    ui::GridColumn id = spalte("ID", {}, 0, false);
    id.visibility = ui::ColumnVisibility::Never;
    return id;
}

inline QLabel* beschriftung(QWidget* parent, const QString& text, QRect g)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(g);
    return l;
}

inline ui::DbNumberEdit* zahlFeld(QWidget* parent, const QString& name, const QString& format)
{
    auto* e = ui::make<ui::DbNumberEdit>(parent, name);
    e->setDisplayFormat(format);
    return e;
}

inline QVariant zahlWert(const ui::DbNumberEdit* e)
{
    bool ok = false;
    const QVariant v = e->value(&ok);
    return ok ? v : QVariant();
}

inline QVariant feldWert(const fb::Field& feld)
{
    return feld.isNull() ? QVariant() : feld.value();
}

// findData gives -1 for a value the list lacks, so an unknown id clears the selection just as an
// invalid value does.
inline void comboWaehlen(QComboBox* box, const QVariant& wert)
{
    box->setCurrentIndex(wert.isValid() && !wert.isNull() ? box->findData(wert) : -1);
}

// the text of the proposal message with its second sentence
inline QString vorschlagsMeldung(const QString& satz)
{
    return QStringLiteral("Zu diesem Artikel existieren Bestellvorschläge, aus denen noch keine Bestellung erzeugt "
                          "wurde.\n\r")
        + satz + QStringLiteral("\n\r\n\rBitte verarbeiten oder löschen Sie erst diese Bestellvorschläge.");
}

} // namespace artikel_seiten
