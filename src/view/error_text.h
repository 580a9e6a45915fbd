#pragma once
// The reasons the viewer gives for errors, in its one language, English. Every message of
// the viewer that carries an exception's reason takes it from here: the files module's
// reasons for a spin-system file and a model, and the message of every other error. The
// main window's own texts for the same errors (its error box's) never reach the viewer.

#include <QString>
#include <exception>

namespace vorlamm {

// Returns why a spin-system file cannot be opened, for "FILE: reason".
QString spinSystemFileReason(const std::exception& error);

// Returns why the model cannot be computed or fitted.
QString modelErrorReason(const std::exception& error);

// Returns an error's reason: a file that cannot be opened or a number that is malformed
// (for "FILE: reason"), a failed arithmetic, or the message of an error that names its
// file itself. A nested error gives the innermost one's reason.
QString errorReason(const std::exception& error);

// Returns an error's reason for an error met with the file `path`: "FILE: reason" when the
// error does not name the file itself, as a file that cannot be opened does not.
QString fileErrorReason(const QString& path, const std::exception& error);

// Returns an error's reason as a message of its own: errorReason with a full stop after a
// last character above ".", as the other programs end their error messages.
QString errorMessage(const std::exception& error);

}  // namespace vorlamm
