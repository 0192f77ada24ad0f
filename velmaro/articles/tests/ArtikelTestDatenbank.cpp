#include "velmaro/articles/tests/ArtikelTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/uGlobalTeile.h"

namespace artikel_test {

void ArtikelTest::einstellungenAnpassen()
{
    dokumente_ = std::make_unique<testing_support::TempDir>("vdok");
    zeichnungen_ = std::make_unique<testing_support::TempDir>("vzei");
    Global->Pfade->Dokumente = QString::fromStdString(dokumente_->str());
    Global->Pfade->Zeichnungen = QString::fromStdString(zeichnungen_->str()) + QLatin1Char('/');
    Global->Anwendungsparameter->Waehrung = QStringLiteral("€");
}

double ArtikelTest::wert(const QString& select) const
{
    auto c = zweiteVerbindung();
    fb::Statement s(*c);
    s.setSql(select);
    s.execute();
    const double n = !s.hasRow() ? -1 : s.fields(0).isNull() ? -2 : s.fields(0).asDouble();
    c->defaultTransaction().commit();
    return n;
}

QString ArtikelTest::text(const QString& select) const
{
    auto c = zweiteVerbindung();
    fb::Statement s(*c);
    s.setSql(select);
    s.execute();
    const QString t = !s.hasRow() ? QStringLiteral("<none>")
        : s.fields(0).isNull()    ? QStringLiteral("<null>")
                                  : s.fields(0).asString();
    c->defaultTransaction().commit();
    return t;
}

} // namespace artikel_test
