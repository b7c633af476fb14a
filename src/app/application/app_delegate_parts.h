#pragma once

// The LUT panel, the dialogs and the further view windows that the
// application plugs into its delegate and its platform services.

#include "app/application/app_delegate.h"

class QtPlatformServices;

// Registers the view windows other than the main one with the platform and
// answers the delegate's parts.
AppDelegateParts DefaultAppDelegateParts(QtPlatformServices& platform);
