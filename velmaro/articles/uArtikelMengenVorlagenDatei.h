#pragma once
// The quantity formula templates: a tree of folders and templates (labels, input flags,
// fixed values of the inputs A to E and a formula) kept in "ArtikelMengenVorlagen.tvw" in
// the program folder, with the default tree written when the file is missing.
//
// The file (little-endian): a 12-byte signature carrying the stream version 2, a u32
// number of top-level nodes and each node as a chunk (u32 type, u32 size of what follows).
// A node chunk (1) holds a base chunk (2: child count, row height, state bits, alignment,
// check state and type, reserved; then the child nodes) and a user-data chunk (4: the
// TTreeData, texts as a u32 byte count and Windows-1252 bytes, values as IEEE doubles).
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

inline constexpr const char* ArtikelMengenVorlagenDateiname = "ArtikelMengenVorlagen.tvw";

// One node of the template tree.
struct TTreeData
{
    QString Name;
    QString BezA;
    bool EingabeA = false;
    double WertA = 0;
    QString BezB;
    bool EingabeB = false;
    double WertB = 0;
    QString BezC;
    bool EingabeC = false;
    double WertC = 0;
    QString BezD;
    bool EingabeD = false;
    double WertD = 0;
    QString BezE;
    bool EingabeE = false;
    double WertE = 0;
    QString Formel;

    // a node without any label is a folder, any other a template
    bool IstOrdner() const;
    bool operator==(const TTreeData&) const = default;
};

// A node with its children, in tree order.
struct TVorlagenKnoten
{
    TTreeData Daten;
    std::vector<TVorlagenKnoten> Kinder;

    bool operator==(const TVorlagenKnoten&) const = default;
};
using TVorlagenBaum = std::vector<TVorlagenKnoten>;

// the default tree: "Formel-Vorlagen" with area, length, volume and duration templates
TVorlagenBaum StandardVorlagenBaum();

// the file's bytes for the tree
QByteArray VorlagenBaumKodieren(const TVorlagenBaum& baum);
// the tree of the file's bytes; nullopt for another signature, a version above 2 or a
// damaged or cut-off content
std::optional<TVorlagenBaum> VorlagenBaumDekodieren(const QByteArray& bytes);

// the template file in the program folder
QString ArtikelMengenVorlagenDatei();
// Reads the tree from the file at path; when the file does not exist, the default tree is
// written there first. 1 done; 255 with fehler set when the file cannot be read or is
// damaged (it is then left as it is) or the default tree cannot be written.
int ArtikelMengenVorlagenLaden(const QString& pfad, TVorlagenBaum& baum, QString& fehler);
// Replaces the file at path by the tree; false with fehler set when it cannot be written
// (the old file then stays).
bool ArtikelMengenVorlagenSpeichern(const QString& pfad, const TVorlagenBaum& baum, QString& fehler);
