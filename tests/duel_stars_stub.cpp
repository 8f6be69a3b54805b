// Until the starfield is part of the build, the duel's tests run without
// stars. Remove this file once gfx/stars.cpp exists.
#if !__has_include("gfx/stars.cpp")
#include "gfx/stars.h"

void STARS_Draw() {}
void STARS_Move() {}
#endif
