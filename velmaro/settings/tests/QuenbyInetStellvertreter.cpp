// A stand-in for the partner firm's internet library in the tests. Its state lives in the
// folder $QUENBYINET_ZUSTAND: access counts as set up while the file "konfiguriert" exists;
// GetHTTPProxy's second output is $QUENBYINET_ANZAHL (default 1).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool konfiguriert()
{
    const char* z = std::getenv("QUENBYINET_ZUSTAND");
    if (!z)
        return false;
    FILE* f = std::fopen((std::string(z) + "/konfiguriert").c_str(), "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}
} // namespace

extern "C" {
unsigned char Connect()
{
    return 1;
}
unsigned char DisConnect()
{
    return 1;
}
unsigned char CheckConnection()
{
    return 1;
}
unsigned char CheckConfig()
{
    return konfiguriert() ? 1 : 0;
}
unsigned char GetHTTPProxy(char* server, int* anzahl, int* port)
{
    std::strncpy(server, "  proxy.quenby.test  ", 255);
    const char* a = std::getenv("QUENBYINET_ANZAHL");
    *anzahl = a ? std::atoi(a) : 1;
    *port = 3128;
    return 1;
}
unsigned char CheckNewVersion()
{
    return 0;
}
unsigned char DoHTTPGet()
{
    return 0;
}
unsigned char DoHTTPPost()
{
    return 0;
}
unsigned char CreateNewHTTPSession()
{
    return 0;
}
unsigned char ClearHTTPSession()
{
    return 0;
}
unsigned char SetHTTPParams()
{
    return 0;
}
unsigned char DownloadFile()
{
    return 0;
}
#ifndef OHNE_GETFILESIZE
unsigned char GetFileSize()
{
    return 0;
}
#endif
}
