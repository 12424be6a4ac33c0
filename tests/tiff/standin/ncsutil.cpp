// Stand-in for "NCSUtil4.dll": the library's error texts.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) const char *NCSGetErrorText(int error)
{
    static thread_local char text[64];
    snprintf(text, sizeof text, "stand-in error %d", error);
    return text;
}
