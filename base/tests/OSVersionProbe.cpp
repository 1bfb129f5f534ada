// Prints the detected system id and name, for the OS version test that runs
// it with a Wine version set for this program alone.
#include "OSVersion.h"

#include <cstdio>

int main()
{
    COSVersion v;
    printf("%d %s\n", v.GetId(), v.GetName());
    return 0;
}
