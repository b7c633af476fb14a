#include "app/application/delegate.h"
#include "app/windows/frame.h"
