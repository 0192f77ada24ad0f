#pragma once
// The articles' part of the program's assembly.

// Fills the document engine's quantity formulas and supplier prices, the article list of the
// main window and the drawings of an article.
void ArtikelRegistrieren();
