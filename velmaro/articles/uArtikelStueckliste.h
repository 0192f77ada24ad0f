#pragma once
// The rules of an article's bill of materials and production steps without the form: line
// numbers, the check of a bill-of-materials row (with the cycle check), renumbering after a
// delete, and pasting rows copied from the same or another article.
#include "platform/ui/core/Message.h"

#include <QString>

#include <vector>

namespace fb {
class Transaction;
}

enum class TStuecklistenTabelle { Material, Produktion };

// the largest stored POSID of the article plus 1; 1 when it has no rows
int NeuePosId(fb::Transaction* transaktion, TStuecklistenTabelle tabelle, int artId);

// Outcome of the bill-of-materials row check.
enum class TMaterialFehler { Keiner = 0, KeinMaterial = 1, KeineMenge = 2, Zirkelbezug = 3 };
struct TMaterialPruefung
{
    TMaterialFehler Fehler = TMaterialFehler::Keiner;
    ui::Button Antwort = ui::NoButton; // Abbrechen (discard the row) or Wiederholen (keep it)
    QString Feld; // ARTIDCONT or QUANTITY: where the form puts the cursor after Wiederholen
    bool Ok() const { return Fehler == TMaterialFehler::Keiner; }
};
// Checks a bill-of-materials row of article artId before it is posted: a contained
// article, a quantity above 0, no cycle. A failure asks Abbrechen/Wiederholen.
TMaterialPruefung MaterialZeilePruefen(fb::Transaction* transaktion, int artId, int artIdCont, double menge);

// true when article komponente contains article artikel at any depth (or is it). Follows
// each article once; a nesting deeper than the limit counts as containing it.
bool MaterialZirkelBezug(fb::Transaction* transaktion, int komponente, int artikel);
inline constexpr int MaxZirkelTiefe = 64;

// numbers the article's rows 1, 2, 3, ... in their POSID order
void PositionenNeuNummerieren(fb::Transaction* transaktion, TStuecklistenTabelle tabelle, int artId);

// The rows of the last copy: the form and grid they were copied from and their ids.
struct TZeilenAblage
{
    QString FormName;
    QString GridName;
    std::vector<int> Ids;
};
// Appends a copy of every stored row of the clipboard to article artId, numbered after
// its rows: bill of materials with component, quantity and the three figures (each through
// the row check), production with step, machine, additional information and notes, but
// no duration. A clipboard of another form or grid is refused with a message. The number
// of rows appended; -1 when refused or failed (shown).
int ZeilenEinfuegen(fb::Transaction* transaktion, const TZeilenAblage& ablage, const QString& formName,
    const QString& gridName, TStuecklistenTabelle tabelle, int artId);
