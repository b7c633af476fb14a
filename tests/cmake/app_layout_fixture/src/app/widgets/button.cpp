#include "app/document/model.h"
