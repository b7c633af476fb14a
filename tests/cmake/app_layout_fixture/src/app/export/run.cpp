#include "app/lut_panel/panel.h"
#include "app/settings.h"
#include "settings.h"
