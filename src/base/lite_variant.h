#pragma once

// The lite-variant encoding: its format, writer, reader, and the conversions
// to and from variant trees and text.

#include "base/lite_variant_convert.h"
#include "base/lite_variant_format.h"
#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
