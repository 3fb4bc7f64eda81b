#include "DesktopFixture.h"
