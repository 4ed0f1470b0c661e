#include "a.h"
#include <u.h>
#line 10 "x.qs"
#pragma once
_Pragma("p \"q\"") __LINE__
#if (1 ? 2 : 3) << 2 == 8 && -1 < 0u
ok
#elif 1/0
#endif
#include "self.h"
