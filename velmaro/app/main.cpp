// The business program velmaro.
#include "velmaro/core/Velmaro.h"

int main(int argc, char** argv)
{
    return VelmaroProgramm(argc, argv);
}
