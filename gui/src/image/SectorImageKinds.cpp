/*
 * Enters the three sector image kinds into the writer, parameter and reader factories and takes
 * them out again. Each factory is looked up on its own, and one that is absent is passed over
 * without an error, so the return value is the only sign of it. A key that is already taken is
 * left alone, which makes a second call add nothing and return 0. The same key picks the matching
 * class in all three factories, so the three blocks must stay in step.
 */
#include "gui/src/image/SectorImageKinds.h"

namespace image {

namespace {

// The longest text has 32 characters and takes 33 of the 34 places with its terminator.
constexpr native::WCHAR kWriterNames[3][34]
    = { u"used sector image", u"forensic sector image", u"forensic sector image from drive" };
constexpr native::WCHAR kParameterName[] = u"sectorimage parameter object";
constexpr native::WCHAR kReaderName[] = u"sectorimage reader object";

// The first group with this GUID decides: if its factory is not an F, the cast gives null and
// later groups are not tried.
template<class F> F* FindFactory(basement::FactoryGroupList* factories, const basement::RegistryGuid& guid)
{
    if (!factories)
        return nullptr;
    for (auto& group : *factories)
        if (group.guid == guid)
            return dynamic_cast<F*>(group.factory);
    return nullptr;
}

// the text is listed only, never written
native::UNICODE_STRING NameOf(const native::WCHAR* text)
{
    native::UNICODE_STRING name;
    // Both lengths count bytes, and only the second includes the terminator: "used sector image"
    // has 17 characters, giving 34 and 36. The text is not copied, so it must outlive the name.
    name.Length = static_cast<uint16_t>(basement::StrLen(text) * 2);
    name.MaximumLength = static_cast<uint16_t>(name.Length + 2);
    name.Buffer = const_cast<native::WCHAR*>(text);
    return name;
}

template<class T, class Impl>
int RegisterOne(basement::CFactory<T, uint16_t>* factory, uint16_t key, native::UNICODE_STRING name)
{
    if (!factory || factory->IsRegistered(key))
        return 0;
    return factory->Register(key, name, &basement::CreateObject<T, Impl>) ? 1 : 0;
}

} // namespace

int RegisterSectorImageKinds(basement::FactoryGroupList* factories, const basement::ResourceDefinitionList* definitions)
{
    int made = 0;
    if (auto* writers = FindFactory<ImageFactory>(factories, basement::kImageRegistryGuid)) {
        native::UNICODE_STRING names[3];
        for (uint16_t key = 1; key <= 3; ++key) {
            names[key - 1] = NameOf(kWriterNames[key - 1]);
            // A resource definition replaces the built-in name; without one the default set above
            // stays.
            if (const basement::CUString* given
                = basement::FindResourceDefinition(definitions, basement::kImageRegistryGuid, key))
                names[key - 1] = given->AsUnicodeString();
        }
        made += RegisterOne<CBaseImage, CUsedSectorImage>(writers, 1, names[0]);
        made += RegisterOne<CBaseImage, CForensicSectorImage>(writers, 2, names[1]);
        made += RegisterOne<CBaseImage, CForensicSectorImageDrive>(writers, 3, names[2]);
    }
    if (auto* parameters = FindFactory<ImageParameterFactory>(factories, basement::kImageParameterRegistryGuid)) {
        const auto name = NameOf(kParameterName);
        made += RegisterOne<CBaseImageParameter, CUsedSectorImageParameter>(parameters, 1, name);
        made += RegisterOne<CBaseImageParameter, CForensicSectorImageParameter>(parameters, 2, name);
        made += RegisterOne<CBaseImageParameter, CForensicSectorImageDriveParameter>(parameters, 3, name);
    }
    if (auto* readers = FindFactory<ImageReaderFactory>(factories, basement::kImageReaderRegistryGuid)) {
        const auto name = NameOf(kReaderName);
        made += RegisterOne<CBaseImageReader, CUsedSectorImageReader>(readers, 1, name);
        made += RegisterOne<CBaseImageReader, CForensicSectorImageReader>(readers, 2, name);
        made += RegisterOne<CBaseImageReader, CForensicSectorDriveImageReader>(readers, 3, name);
    }
    return made;
}

// Goes by key alone, so it also removes an entry that registration found there and left in place.
void UnregisterSectorImageKinds(basement::FactoryGroupList* factories)
{
    for (uint16_t key = 1; key <= 3; ++key) {
        if (auto* f = FindFactory<ImageFactory>(factories, basement::kImageRegistryGuid))
            f->Unregister(key);
        if (auto* f = FindFactory<ImageParameterFactory>(factories, basement::kImageParameterRegistryGuid))
            f->Unregister(key);
        if (auto* f = FindFactory<ImageReaderFactory>(factories, basement::kImageReaderRegistryGuid))
            f->Unregister(key);
    }
}

} // namespace image
