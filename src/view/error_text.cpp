/*
 * Turns exceptions into the viewer's wording. Each public function first unwraps a nested
 * exception and then picks the wording by the type of the innermost one, so the outer layers'
 * messages are not shown.
 */
#include "view/error_text.h"

#include "base/errors.h"
#include "files/spin_system_editing.h"

namespace vorlamm {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Returns what `reason` makes of the innermost exception of a nested chain.
template <class Reason>
auto innermost(const std::exception& error, Reason reason) -> decltype(reason(error)) {
  // Recursing inside the handler keeps the inner exception alive while its reason is made. A
  // nested exception not derived from std::exception is swallowed, and the exception around it
  // gives the reason.
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& inner) {
    return innermost(inner, reason);
  } catch (...) {
  }
  return reason(error);
}

}  // namespace

QString spinSystemFileReason(const std::exception& error) {
  return innermost(error, [](const std::exception& e) { return text(spinSystemReadReason(e)); });
}

QString modelErrorReason(const std::exception& error) {
  return innermost(error, [](const std::exception& e) { return text(modelFailureReason(e)); });
}

QString errorReason(const std::exception& error) {
  return innermost(error, [](const std::exception& e) {
    if (dynamic_cast<const FloatError*>(&e) != nullptr) return text(modelFailureReason(e));
    // The errors whose own messages are the main window's: the files module says them in English.
    if (dynamic_cast<const IoError*>(&e) != nullptr || dynamic_cast<const RangeError*>(&e) != nullptr ||
        dynamic_cast<const TooManySitesError*>(&e) != nullptr) {
      return text(spinSystemReadReason(e));
    }
    return text(e.what());
  });
}

QString fileErrorReason(const QString& path, const std::exception& error) {
  // Only an innermost IoError gets the path put before it: "a.txt: reason". Any other type is
  // taken to name its file already.
  const bool named =
      innermost(error, [](const std::exception& e) { return dynamic_cast<const IoError*>(&e) == nullptr; });
  return named ? errorReason(error) : path + QStringLiteral(": ") + errorReason(error);
}

QString errorMessage(const std::exception& error) {
  return QString::fromStdString(withFullStop(errorReason(error).toStdString()));
}

}  // namespace vorlamm
