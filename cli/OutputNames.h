#pragma once

#include "Settings.h"

namespace cli {

// Refuses output names that would do something other than what they seem to
// ask, with a UsageError before anything is read or written:
//   - an option where a name belongs (-o -q): a file named "-q" is never meant;
//   - a file name with the other command's extension (encode -o out.png);
//   - a name that ends in .png or .rle for an output folder (several inputs
//     with -o one.png), unless that folder already exists;
//   - --mask-output with several inputs, or a mask written onto the image.
void checkOutputNames(const Settings& settings);

}  // namespace cli
