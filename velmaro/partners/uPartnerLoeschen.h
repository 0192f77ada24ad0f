#pragma once
// The deletion of a customer or supplier row shared by both units: question, lock probe,
// one read-committed transaction for the row and its references, folder removal after the
// commit.
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

struct TPartnerLoeschung
{
    QString Tabelle; // BAS_CUSTOMERS or BAS_SUPPLIER
    QString NummernSpalte; // CUSTNO or SUPPNO
    std::function<QString(const QString& nummer, const QString& name)> Ordner;
    QStringList Anweisungen; // run in order, each with :ID
};

// 1 deleted, 0 not: answered No, the row held by another user, missing, or a database error
// (shown; everything rolled back)
int PartnerLoeschen(const TPartnerLoeschung& loeschung, int id, bool fragen);

// The sentence that tells why a delete was refused (the database's own text is never shown)
QString LoeschenAbgelehntText(const std::exception& e);
