#pragma once
// The customer and supplier master sheets: the partner row with its key figures, the
// contacts and the bank accounts as the pipelines "CUSTOMER_DATA", "CUSTOMER_CONTACTS" and
// "CUSTOMER_BANKINGACCOUNTS", shown by the list preview or, without one, by a preview of
// their own.
#include "platform/report/data/Pipeline.h"

#include <QString>

#include <functional>
#include <memory>

namespace report {
class Template;
}

struct TStammblattDaten
{
    std::shared_ptr<report::RowSetPipeline> Daten, Kontakte, Konten;
};

// the pipelines of customer (art 0) or supplier (art 1) id, read in the main transaction
TStammblattDaten StammblattDatenLesen(int art, int id);
// "ja" or "nein" by vatFree, for customers followed by " (id)" when an id is given
QString StammblattUstText(bool kunde, bool vatFree, const QString& ustId);
// salutation, first name and surname, each where given
QString StammblattKontaktName(const QString& anrede, const QString& vorname, const QString& nachname);

// The template of a sheet: "<Templates>/<liste>/<name>.rtm" of the program's templates when
// it is there, else the sheet this program brings along.
report::Template StammblattVorlage(int art);

struct TStammblattDienste
{
    // the list preview of the lists subsystem (list number, template name, pipelines); returns
    // when the preview is closed. Empty: the sheet shows in a preview window of its own.
    std::function<void(const QString& liste, const QString& vorlage, const report::PipelineSet& pipelines)>
        SeitenvorschauAnzeigen;
};
TStammblattDienste& StammblattDienste();

// A master sheet: the list preview with list number liste and template name where it is
// linked in, else a preview window of its own with the template vorlage makes.
void StammblattAnzeigen(const QString& liste, const QString& name, const std::function<report::Template()>& vorlage,
    const report::PipelineSet& pipelines);

void KundenstammblattSeitenansicht(int id);
void LieferantenstammblattSeitenansicht(int id);
