#pragma once
// Deleting an article without showing its form.

namespace uFormArtikel {

// Deletes article id after asking (Ja/Nein): the document lines of an article with a
// quantity formula keep their current quantities, the prices, the bill of materials and
// the production steps go (properties, supplier data and purchase proposals follow by the
// database's cascades), then the documents folder and the drawing files. An article that is
// a component of another article's bill of materials is refused, naming those articles.
// 1 deleted, 0 not deleted (refused, answered Nein or failed).
int Loeschen(int id);

} // namespace uFormArtikel
