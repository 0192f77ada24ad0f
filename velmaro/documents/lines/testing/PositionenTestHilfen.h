#pragma once
// What the tests of the sales and the purchase-order line editors both need: the stored lines
// of a document, a grab of a widget under test-output, the open article-number cell, the
// settings folder and the VAT options.
#include "platform/fb/Statement.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/TestEnv.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/lines/uPositionenTabelle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <filesystem>
#include <vector>

namespace positionen_test_hilfen {

// the columns spalten of the lines of document kopfID in POSID order, as the transaction t
// sees them; a NULL column is an invalid QVariant
inline std::vector<QVariantList> gespeicherteZeilen(
    fb::Transaction& t, const positionen::PositionenTabelle& tabelle, int kopfID, const QStringList& spalten)
{
    fb::Cursor c(t.connection(), &t);
    c.setSql(QStringLiteral("select %1 from %2 where %3 = %4 order by POSID")
                 .arg(spalten.join(QLatin1Char(',')), QString::fromUtf8(tabelle.tabelle),
                     QString::fromUtf8(tabelle.kopfSpalte), QString::number(kopfID)));
    std::vector<QVariantList> ergebnis;
    for (c.open(); !c.eof(); c.next()) {
        QVariantList z;
        for (int i = 0; i < c.fieldCount(); ++i)
            z << (c.fields(i).isNull() ? QVariant() : c.fields(i).value());
        ergebnis.push_back(z);
    }
    c.close();
    return ergebnis;
}

// a grab of w as test-output/<bereich>/<datei>
inline void grabAblegen(QWidget& w, const char* bereich, const char* datei)
{
    const QPixmap bild = w.grab();
    ASSERT_FALSE(bild.isNull());
    EXPECT_TRUE(bild.save(QString::fromStdString(testing_support::TestOutputFile(bereich, datei))));
}

// opens the article-number cell of the grid's first line for typing; its editor, or nullptr
inline QLineEdit* artikelzelleOeffnen(ui::GridView& view)
{
    const QModelIndex zelle = view.viewIndex(0, view.columnIndex(QStringLiteral("ARTNO")));
    view.setCurrentIndex(zelle);
    view.edit(zelle);
    return view.findChild<QLineEdit*>(QStringLiteral("EditArtikelnummer"));
}

// the rates of VAT 1 (19 %) and VAT 2 (7 %), VAT 1 as the lines' standard and the currency
// format, as the line editors read them from the options
inline constexpr const char* kMwstOptionen
    = "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (55, '19,00') matching (ID);"
      "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (56, '7,00') matching (ID);"
      "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (57, 'VAT1') matching (ID);"
      "update or insert into SYS_OPTIONS (ID, OPTIONVALUE) values (58, '#,##0.00 €') matching (ID);";

// makes the folder the program's settings path, where the editors keep their grid layouts
inline void einstellungsordnerSetzen(const std::filesystem::path& ordner)
{
    const QString settings = QString::fromStdString(ordner.string()) + QLatin1Char('/');
    QDir().mkpath(settings);
    Global->Pfade->Settings = settings;
}

// a line editor whose close fails: its box (starting with meldung) tells that the changes were
// dropped and Deaktivieren gives 255; then the first line (select reads its text) is "Zeile 1"
// again and the savepoint punkt can be set again in the document transaction
template<class Editor>
void schliessenVerworfen(
    Editor& editor, TDataModuleVorgaenge& e, const char* meldung, const QString& select, const QString& punkt)
{
    {
        ui::test::MessageScript boxen;
        boxen.expect(QString::fromUtf8(meldung), ui::Ok);
        EXPECT_EQ(editor.Deaktivieren(), 255);
    }
    fb::Statement s(e.Verbindung(), &e.IB_TransactionVorgang);
    s.setSql(select);
    s.execute();
    ASSERT_TRUE(s.hasRow());
    EXPECT_EQ(s.fields(0).asString(), QStringLiteral("Zeile 1"));
    EXPECT_NO_THROW(e.SavepointSetzen(punkt));
    e.IB_TransactionVorgang.rollback();
}

} // namespace positionen_test_hilfen
