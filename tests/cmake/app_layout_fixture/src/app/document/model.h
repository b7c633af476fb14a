#pragma once

#include "app/input/reader.h"
#include "app/windows/frame.h"
