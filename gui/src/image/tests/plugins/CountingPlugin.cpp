// An engine plug-in for the tests: registers compression key 9 and notes every call.
#include "gui/src/image/compression/Compression.h"

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void SetFactory(basement::FactoryGroupList* groups)
{
    if (const char* log = std::getenv("HALVARD_TEST_PLUGIN_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fputs("SetFactory\n", f);
            std::fclose(f);
        }
    }
    auto* factory
        = basement::FindGroupFactory<compression::CompressionFactory>(groups, basement::kCompressionRegistryGuid);
    if (factory)
        factory->Register(9, basement::StaticName(u"plug-in compression"), nullptr);
}
