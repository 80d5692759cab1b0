// The unattended conversion of one file from the command line:
//   -silent input [output style P1 P2 P3 P4 P5 soften frame texture tile]
// It shows no window and needs no display.
#pragma once

#include <QStringList>
#include <QTextStream>

#include "toolkit/context.h"

namespace conversion {

// The StyleIndex of a command-line style number 1..31 (the order of the panel's style list), or -1.
int SilentStyleOrder(int number);

// The output name as written: ".jpg" is appended unless the name ends in exactly ".jpg".
QString SilentOutputName(const QString& path);

// Runs the conversion described by `arguments` (argument 1 is "-silent") with `assets` as the
// embedded pictures. Returns 0 when the output was written, or when none was named and the conversion
// ran; otherwise writes a clear message to `errors`
// and returns a non-zero status: 2 for unusable arguments, 3 when the input cannot be read, 4 when the
// conversion fails, 5 when the output cannot be written.
int RunSilent(const QStringList& arguments, toolkit::AssetSource& assets, QTextStream& errors);

}  // namespace conversion
