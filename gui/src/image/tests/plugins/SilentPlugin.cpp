// A library in the plug-in folder without the entry point: loaded and unloaded again.
extern "C" __attribute__((visibility("default"))) int HalvardSilentMarker()
{
    return 1;
}
