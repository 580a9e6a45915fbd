#pragma once
// A widget's guard against its own children on the way out. Qt deletes a widget's children
// in the base class' destructor, after the widget's own parts are gone, and a child may
// still emit then: a field finishes its edit as it loses focus, a table reports its items.
// Held as a widget's last member, the guard is destroyed before the base class and cuts
// every connection from the widget and the objects below it to the widget, so that no slot
// of a widget that is no longer one is called.

#include <QObject>

namespace vorlamm {

class SlotGuard {
 public:
  explicit SlotGuard(QObject* owner) : owner_(owner) {}
  ~SlotGuard() {
    for (QObject* child : owner_->findChildren<QObject*>())
      QObject::disconnect(child, nullptr, owner_, nullptr);
    QObject::disconnect(owner_, nullptr, owner_, nullptr);
  }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  QObject* owner_;
};

}  // namespace vorlamm
