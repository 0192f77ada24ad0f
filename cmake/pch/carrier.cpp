// Carries the precompiled header the test programs share; never run.
int main()
{
    return 0;
}
