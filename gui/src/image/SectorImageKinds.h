#pragma once
// Registration of the three sector image kinds (used sectors, forensic, forensic from a
// drive) as writers, parameters and readers in the engine's factories.
#include "gui/src/basement/CFactory.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/CSectorImageReader.h"
#include "gui/src/image/format/CSectorImage.h"

namespace image {

using ImageFactory = basement::CFactory<CBaseImage, uint16_t>;
using ImageParameterFactory = basement::CFactory<CBaseImageParameter, uint16_t>;
using ImageReaderFactory = basement::CFactory<CBaseImageReader, uint16_t>;

// Registers keys 1, 2 and 3 in each of the three factories of the list that has no entry
// under that key yet; writers take their display names from the resource definitions.
// Returns the number of registrations made.
int RegisterSectorImageKinds(
    basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions);
void UnregisterSectorImageKinds(basement::FactoryGroupList* factories);

} // namespace image
