#pragma once

#include "app/document/model.h"
#include "app/widgets/button.h"
#include "lut/lut.h"
